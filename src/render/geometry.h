#pragma once
// The widths every record table and form shares. The label column is always
// kLabelCellWidth wide; the value column takes the rest of the book's
// TableWidth, and the message box of the form is sized from it.

namespace vellumo {

constexpr int kLabelCellWidth = 100;

constexpr int InputCellWidth(int tableWidth) { return tableWidth - kLabelCellWidth; }
// TableWidth x 11 / 120, cut toward zero: 55 columns for the default 600.
constexpr int TextAreaColumns(int tableWidth) { return tableWidth * 11 / 120; }

}  // namespace vellumo
