#pragma once
#include "QorPlatformGridExport.h"
// The one factory of in-place cell editors for grids and tree lists. An editor is chosen by
// the field's type and the editor kind the column names (its subtype: "date", "lookup",
// "calc" ...): a creator registered for that type and kind wins over one registered for the
// kind alone. Kinds without a creator and the kind "text" get the declared default, the
// view's plain line edit; a kind nobody knows is said in one log line naming the column.
#include "platform/data/DataTypes.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;
class TField;
class TGridCellEditor;
struct TGridEditorDescription;

// The editor kinds, one text each; stored descriptions and the properties classes of
// stored forms name them by these texts.
namespace GridEditorKind {
inline const QString Text = QStringLiteral("text");
inline const QString Mask = QStringLiteral("mask");
inline const QString Button = QStringLiteral("button");
inline const QString Date = QStringLiteral("date");
inline const QString Time = QStringLiteral("time");
inline const QString TimeSpan = QStringLiteral("timespan");
inline const QString Check = QStringLiteral("check");
inline const QString Lookup = QStringLiteral("lookup");
inline const QString Combo = QStringLiteral("combo");
inline const QString Calc = QStringLiteral("calc");
inline const QString Memo = QStringLiteral("memo");
inline const QString Blob = QStringLiteral("blob");
inline const QString Image = QStringLiteral("image");
inline const QString Progress = QStringLiteral("progress");
inline const QString Spin = QStringLiteral("spin");
// The declared default: the plain line edit, filled with the value's exact text.
inline const QString Default = Text;
} // namespace GridEditorKind

// What a creator gets: the description, the cell's field (may be null), the widget parent,
// and the owner's handlers for the description's buttons (by index) and the memo window.
struct QORPLATFORMGRID_EXPORT TGridCellEditorRequest
{
    const TGridEditorDescription& Editor;
    TField* Field = nullptr;
    QWidget* Parent = nullptr;
    QString ColumnName; // for the log line of a kind nobody knows
    std::function<void(int)> Click;
    std::function<void()> MemoWindow;
    std::function<void(const QString&)> Log; // the owner's log (a kind nobody knows)
};

class QORPLATFORMGRID_EXPORT TGridCellEditorFactory
{
public:
    using TCreate = std::function<std::unique_ptr<TGridCellEditor>(const TGridCellEditorRequest&)>;

    // For every field type when type is ftUnknown. A later registration of the same key
    // replaces the earlier one.
    static void Register(const QString& kind, TCreate create, TFieldType type = ftUnknown);
    static bool IsRegistered(const QString& kind, TFieldType type = ftUnknown);
    // Null means the declared default (the view's plain line edit). A kind that is neither
    // registered nor one of the known kinds is logged with the column's name.
    static std::unique_ptr<TGridCellEditor> Create(const TGridCellEditorRequest& request);
    // The kind a field type gets when nobody chose one, and whether it is read only.
    static QString DefaultKind(TFieldType type);
    static bool DefaultReadOnly(TFieldType type);
};
