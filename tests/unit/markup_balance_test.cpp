// The page markup checker of the golden tests (tests/harness/markup_balance.h):
// each fault a browser would mend on its own is found, with its line, and a
// page that closes what it opens passes.
#include "markup_balance.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct BalanceCase {
  std::string_view page;
  std::string_view fault;  // empty: balanced
};

constexpr BalanceCase kCases[] = {
    {"<html lang=\"en\"><body><p>Hi<br>there<input type=\"text\"></p></body></html>", ""},
    // Void elements, comments, the document type and the text elements.
    {"<!DOCTYPE html>\n<!-- <b> --><meta charset=\"x\"><title>a < b</title>"
     "<textarea name=\"t\"><i>typed</TEXTAREA><hr>", ""},
    // A '>' inside a quoted value does not end the tag; a lone '<' is text.
    {"<a href=\"x?a>b\" title='c>d'>1 < 2</a>", ""},
    {"<div class=menu><small>x</small></div>", ""},
    {"<center><b>Database locked<p>", "<b> of line 1 is never closed"},
    // A <p> ends where HTML ends it: at a block, or at its parent's end.
    {"<div>Offline<p><small>(<a href=\"x\">admin</a>)</small><br></div><p>a<div>b</div>", ""},
    {"<div>a<p><b>b</div>", "</div> at line 1 closes <b> of line 1"},
    {"<small>\n<div>x</small></div>", "</small> at line 2 closes <div> of line 2"},
    {"<p>x</p></p>", "</p> at line 1 closes nothing"},
    {"<br></br>", "</br> at line 1 ends a void element"},
    {"<select><option>a<option>b</select>", "</select> at line 1 closes <option> of line 1"},
    {"<textarea>never closed", "<textarea> at line 1 is never closed"},
    {"<a href=\"x", "a tag that never ends at line 1"},
};

TEST(MarkupBalance, FindsEveryElementLeftOpenOrClosedOutOfTurn) {
  for (const BalanceCase& c : kCases) {
    EXPECT_EQ(vtest::UnbalancedMarkup(c.page), c.fault) << c.page;
  }
}

}  // namespace
