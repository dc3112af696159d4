#pragma once
#include "Brevant280Export.h"
// Row styling from marker columns: a query colours and formats its own rows by adding
// result columns named after a fixed grammar ("QorRed", "ak_nr_QorGreen_2", "QorBold",
// "QorFormat", ...). While a grid view paints a cell, the marker columns that apply to
// the cell (row-wide ones and those prefixed with the cell's field name) are read in
// column order and set the cell's brush colour, font colour, font name, size and style.
//
// The column handler keeps the per-load state (whether styling is on) and hands it in;
// an error switches styling off until the columns are set up again and shows its message
// once, after the paint.
#include "Komponenten/TavrinUtils.Colors.h"

#include <QVariant>
#include <functional>

class QObject;
class TGridBandedView;
struct TGridCellDrawInfo;

class BREVANT280_EXPORT TQorRowStyle
{
public:
    // Called after the marker styling; may change the cell and the result.
    using TRowEvent = std::function<void(QObject* sender, TGridCellDrawInfo& cell, bool& handled)>;

    // The column names the handler hides: the control columns and the marker columns.
    static bool IsControlColumn(const QString& fieldName);
    static bool IsMarkerColumn(const QString& fieldName);

    // Styles one painted cell of the view; the result says the cell's colours are settled
    // (the view then skips its own contrast correction). `enableColor` is the handler's
    // working switch: off, nothing is styled; an error turns it off.
    static bool RowStyle(TGridBandedView& view, TGridCellDrawInfo& cell, bool& enableColor, bool grayOutOnExit,
                         const TRowEvent& onRowStyle = {}, QObject* sender = nullptr);

    // A colour value of a "QorColor" column or format item: "#RGB", "#RRGGBB" (characters
    // beyond the seventh ignored), a colour name, or a number (blue in the high byte).
    // Null or an empty text gives clNone. `addQorPrefix`: a name without "Qor" and not
    // starting with "cl" is looked up with the prefix. Raises EConvertError for a text
    // that is no colour.
    static TColor ColorValue(const QVariant& value, bool addQorPrefix, bool* forcesWindowText = nullptr);
    // The colour of a colour word or format colour name ("Red", "QorRed", "clRed"); sets
    // forcesWindowText when it is the info background, whose text keeps the window colour.
    static TColor NamedColor(const QString& name, bool addQorPrefix, bool* forcesWindowText = nullptr);
    // A third of the way to white, per channel.
    static TColor Lighten(TColor color);

    // Boolean texts as the UI library reads them: "True"/"False" in any case, numbers
    // (not 0 is True); anything else gives the default.
    static bool StrToBoolDef(const QString& text, bool defaultValue);
    // Boolean of a column value: Null is False, numbers not 0, texts as above.
    static bool VarToBool(const QVariant& value);

    // The view whose last painted cell got settled colours from row styling (nullptr after
    // a cell that did not).
    static TGridBandedView* LastGridView;
};
