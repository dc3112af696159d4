#pragma once
#include "Brevant280Export.h"
// The spreadsheet export of a grid: the visible columns (in their shown order, captions as
// the header line) and every record the filter lets pass, under its group rows with all
// groups expanded, whatever the view shows expanded. Values stay exact: a number goes in
// as a number only when the spreadsheet keeps it exactly (at most 15 significant digits
// that read back as the same value), otherwise as its text; dates and times as date
// numbers when the spreadsheet's calendar holds them, otherwise as text.
#include <QString>

class QWidget;
class TGridBandedView;

namespace QorGridExport {

// Writes the view to the .xlsx file (the name's extension becomes .xlsx); answers the name
// written. Raises with the file name when the file cannot be written and with the cell
// when a text is longer than a spreadsheet cell holds (nothing is cut off).
BREVANT280_EXPORT QString ExportViewToXlsx(const TGridBandedView& view, const QString& fileName);

// The grid control's export: only when the current user may export from this grid (the
// user rights' GUI action "export" for the form's class and the grid's name; a refusal
// raises the access error), then ExportViewToXlsx.
BREVANT280_EXPORT QString ExportGridToExcel(const QWidget& grid, const TGridBandedView& view, const QString& fileName);

// Whether a decimal (in its text form) goes into a spreadsheet as a number without change:
// at most 15 significant digits and a double that reads back as the same decimal. Gives
// that double.
BREVANT280_EXPORT bool FitsSpreadsheetNumber(const QString& decimalText, double* value);

} // namespace QorGridExport
