/*
 * Adds, detects and removes the single-quote mark that keeps a spreadsheet from taking a CSV cell
 * for a formula.
 */
#include "text/spreadsheet_cell.h"

namespace vellumo {
namespace {

constexpr std::string_view kFormulaStarts("=+-@\t\r", 6);
constexpr char kTextMark = '\'';
constexpr std::string_view kLoneMinus = "-";

}  // namespace

bool NeedsTextMark(std::string_view value) {
  if (value == kLoneMinus) return false;
  // Leading quotes are skipped, so "'=1" needs a mark too and marks stack without loss.
  const std::size_t first = value.find_first_not_of(kTextMark);
  return first != std::string_view::npos &&
         kFormulaStarts.find(value[first]) != std::string_view::npos;
}

std::string WithTextMark(std::string_view value) {
  std::string cell;
  if (NeedsTextMark(value)) cell += kTextMark;
  cell += value;
  return cell;
}

std::string QuotedCell(std::string_view value) {
  std::string field;
  field.reserve(value.size() + 3);
  field += '"';
  if (NeedsTextMark(value)) field += kTextMark;
  for (char c : value) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

std::string_view WithoutTextMark(std::string_view cell) {
  // Only a quote that the rest still needs is a mark: "''=1" gives "'=1", while "'Tis" stays as it
  // is.
  if (cell.empty() || cell.front() != kTextMark || !NeedsTextMark(cell.substr(1))) return cell;
  return cell.substr(1);
}

}  // namespace vellumo
