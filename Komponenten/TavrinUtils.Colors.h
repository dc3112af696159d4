#pragma once
#include "Brevant280Export.h"
// Colour, file-type and filled-state routines shared by the controls: contrast tests that
// keep cell text readable, the system's colour names, an image format from a stream's
// first bytes, a text search in a list, computer and user names, and whether the
// data-bound edits of a page hold data.
#include "platform/ui/Graphics.h"

#include <QStringList>

class QIODevice;
class QWidget;
class TDataSource;

enum TQorFileFormat { ffNone, ffBMP, ffTIFF, ffPNG, ffJPG };

enum TQorComponentFilledState {
    filled_unchecked,
    filled_checked_grayed,
    filled_checked,
    filled_checked_highlight,
};

// A data-bound edit that takes part in the filled-state test of its page.
class IQorFilledStateEdit
{
public:
    virtual ~IQorFilledStateEdit() = default;
    virtual TDataSource* FilledStateDataSource() const = 0;
    virtual QString FilledStateFieldName() const = 0;
    // True: left out of the test.
    virtual bool IgnoreOnFilledComponentPage() const { return false; }
};

// A grid that tells its page whether it shows rows.
class IQorFilledStateGrid
{
public:
    virtual ~IQorFilledStateGrid() = default;
    virtual TDataSource* FilledStateDataSource() const = 0;
    // Rows the view shows after its filter.
    virtual int FilteredRecordCount() const = 0;
    virtual bool FilterActive() const = 0;
};

Q_DECLARE_INTERFACE(IQorFilledStateEdit, "{0E5B8B2C-2F0A-4E7B-9B1D-3C7A5E9F4A12}")
Q_DECLARE_INTERFACE(IQorFilledStateGrid, "{7A2D4C61-91B3-4F0E-8C55-2B6E1D0F3A97}")

namespace TavrinUtils {

BREVANT280_EXPORT TQorFileFormat PhysicalGetFileType(QIODevice* stream);

// Luminance 0..99 of a colour (system colours resolved).
BREVANT280_EXPORT int ColorLuminance(TColor color);
BREVANT280_EXPORT bool IsColorLight(TColor color, bool percent50 = false);
BREVANT280_EXPORT bool IsColorDark(TColor color);
BREVANT280_EXPORT TColor CheckContrastTextColor(TColor backColor, TColor fontColor, bool rowIsSelected, bool cellHasFocus,
                              bool gridIsFocused);
// The contrast ratio of two colours (1 to 21), from their relative luminance.
BREVANT280_EXPORT double ContrastRatio(TColor a, TColor b);

// The system's colour names first ("QorRed"), then the standard names and numbers.
BREVANT280_EXPORT TColor StringToQorColor(const QString& s);
BREVANT280_EXPORT QString QorColorToString(TColor color);

BREVANT280_EXPORT int PosInStrings(const QString& subText, const QStringList& text);
BREVANT280_EXPORT QString GetComputerName();
// The operating-system user of the process.
BREVANT280_EXPORT QString GetUserName();

BREVANT280_EXPORT TQorComponentFilledState IsFilledEditOnComponent_State(QWidget* component);
BREVANT280_EXPORT TQorComponentFilledState IsFilledEditOnComponent_State(QWidget* component, QString& debugString, bool outsideDebug);
BREVANT280_EXPORT bool IsFilledEditOnComponent(QWidget* component);
BREVANT280_EXPORT bool IsFilledEditOnComponent(QWidget* component, QString& debugString, bool outsideDebug);

} // namespace TavrinUtils
