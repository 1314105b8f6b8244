// Which record a page is anchored at, for `pos` values of every shape.
#include <gtest/gtest.h>

#include <string>

#include "cgi/query.h"
#include "actions/view.h"

namespace vellumo {
namespace {

struct PositionCase {
  std::string query;
  int recordCount;
  int loaded;  // the position as the settings left it
  int expected;
};

TEST(ResolvePosition, EveryShapeOfPos) {
  const PositionCase cases[] = {
      {"pos=last", 20, 3, 20},
      {"pos=LAST", 20, 3, 20},
      {"pos=LaSt", 0, 3, 0},
      {"pos=First", 20, 3, 1},
      {"pos=FIRST", 0, 3, 1},
      {"pos=7", 20, 3, 7},
      {"pos=+7", 20, 3, 7},
      {"pos=%207", 20, 3, 1},  // the value is read as received, not decoded
      {"pos=  12abc", 20, 3, 12},
      {"pos=0", 20, 3, 1},
      {"pos=-5", 20, 3, 1},
      {"pos=abc", 20, 3, 1},
      {"pos=999", 20, 3, 20},
      {"pos=999", 0, 3, 0},  // an empty book: the page starts it at 1
      {"pos=99999999999999999999", 20, 3, 20},
      {"pos=-99999999999999999999", 20, 3, 1},
      {"pos=lastly", 20, 3, 1},
      {"pos=", 20, 3, 3},
      {"pos", 20, 3, 3},
      {"book=Family", 20, 3, 3},
      {"POS=5&pos=9", 20, 3, 5},
  };
  for (const PositionCase& c : cases) {
    const CgiRequest request = MakeCgiRequest({{"QUERY_STRING", c.query}}, nullptr);
    Output out;
    RequestContext ctx(request, out);
    ctx.recordCount = c.recordCount;
    ctx.position = c.loaded;
    ResolvePosition(ctx);
    EXPECT_EQ(ctx.position, c.expected) << c.query << " of " << c.recordCount;
  }
}

}  // namespace
}  // namespace vellumo
