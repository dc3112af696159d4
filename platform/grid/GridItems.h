#pragma once
#include "QorPlatformGridExport.h"
// The items of a banded grid view: bands, columns with their editor descriptions, and the
// registry of editor kinds by class name. A column names its editor by kind and properties
// only; the editor kit builds the widgets, the view falls back to simple in-place editors.
#include "platform/grid/GridDataController.h"

#include <QString>
#include <QVariantMap>
#include <functional>

enum class TGridSortOrder { None, Ascending, Descending };

class TGridBandedView;
struct TGridCellDrawInfo;
struct TGridEditorDescription;

// How a column edits its values. Kind names the editor ("text", "mask", "date", "time",
// "check", "lookup", "memo", "button", "timespan", "spin", "blob", ...); the properties
// carry its settings (buttons, handlers by name, drop-down, char case, mask, formats).
struct QORPLATFORMGRID_EXPORT TGridEditorDescription
{
    QString Kind = QStringLiteral("text");
    bool ReadOnly = false;
    bool ImmediatePost = false;
    QVariantMap Properties;
    bool operator==(const TGridEditorDescription&) const = default;
};

struct QORPLATFORMGRID_EXPORT TGridBand
{
    QString Name;
    QString Caption;
    int Width = 0;        // 0: as wide as its columns
    bool Visible = true;
    int Position = 0;     // order among the bands
};

struct QORPLATFORMGRID_EXPORT TGridColumn
{
    QString Name;         // the item's name (stores match by it)
    QString FieldName;
    QString Caption;      // empty: the field's display label
    QString Hint;
    QString AlternateCaption;            // the caption in the customisation list (empty: Caption)
    bool VisibleForCustomization = true; // listed in the customisation list
    bool Editable = true;                // in-place editing allowed for this column
    int ShowEditButtons = 0;             // 0 as the view says, 1 never, 2 always
    int ImageIndex = -1;
    int Width = 100;
    int MinWidth = 20;
    bool Visible = true;
    bool Focusable = true;
    bool Sortable = true;
    bool Groupable = true;
    bool Filterable = true;
    int BandIndex = 0;    // index into the view's bands
    int RowIndex = 0;     // the column row inside its band
    int ColIndex = 0;     // the order inside that row
    TGridSortOrder SortOrder = TGridSortOrder::None;
    int SortIndex = -1;
    int GroupIndex = -1;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QString StyleName;    // a named content style of the view
    QString HeaderStyleName; // a named style of the view for the header (text colour, background, font)
    TGridEditorDescription Editor;

    // The column's own handlers, asked before the view's: painting (done ends it), the
    // text shown for a value, and the editor of one record (nullptr: the next in line).
    std::function<void(TGridBandedView&, TGridCellDrawInfo&, bool& done)> OnCustomDrawCell;
    std::function<void(TGridBandedView&, const TGridColumn&, int recordIndex, const QVariant& value, QString& text)> OnGetDisplayText;
    std::function<const TGridEditorDescription*(TGridBandedView&, const TGridColumn&, int recordIndex)> OnGetProperties;
};

// Editor descriptions by the class name of their properties ("TcxTextEditProperties" ...):
// one registry per process, so stored forms and code name editors the same way.
class QORPLATFORMGRID_EXPORT TGridEditPropertiesRegistry
{
public:
    using TFactory = std::function<TGridEditorDescription()>;
    static void Register(const QString& className, TFactory factory);
    // Raises EGridError for a class name nobody registered.
    static TGridEditorDescription Create(const QString& className);
    static bool IsRegistered(const QString& className);
};

// Named editor descriptions shared by columns and cells (the view's edit repository).
class QORPLATFORMGRID_EXPORT TGridEditRepository
{
public:
    TGridEditorDescription& Add(const QString& name, const TGridEditorDescription& description);
    const TGridEditorDescription* Find(const QString& name) const;
    void Remove(const QString& name) { m_items.remove(name); }
    int Count() const { return int(m_items.size()); }

private:
    QHash<QString, TGridEditorDescription> m_items;
};

// The editor description a field type gets when nobody chose one.
QORPLATFORMGRID_EXPORT TGridEditorDescription DefaultEditorFor(TFieldType type);
