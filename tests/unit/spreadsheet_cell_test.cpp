#include "text/spreadsheet_cell.h"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

// A value a spreadsheet would take for a formula, also behind marks of its
// own, gets one more mark; taking the mark off gives the value back.
TEST(SpreadsheetCell, FormulaValuesAreMarkedAndComeBack) {
  const struct {
    const char* value;
    const char* cell;
  } cases[] = {
      {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
      {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
      {"\t=1", "'\t=1"},
      {"\r=1", "'\r=1"},
      {"--", "'--"},
      {"-", "-"},  // a lone minus is no formula: the event log's absent value
      {"'=1", "''=1"},
      {"''@x", "'''@x"},
      {"'-", "''-"},
      {"'Tis", "'Tis"},
      {"'", "'"},
      {"''", "''"},
      {" =1", " =1"},
      {"a=b", "a=b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithTextMark(c.value), c.cell) << c.value;
    EXPECT_EQ(WithoutTextMark(c.cell), c.value) << c.cell;
  }
}

}  // namespace
}  // namespace vellumo
