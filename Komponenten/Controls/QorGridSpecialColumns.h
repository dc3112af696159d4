#pragma once
#include "Brevant280Export.h"
// The special columns of the system's grid view, recognised by field name when the
// columns are set up:
// - typed record parameters (definitions in RecNoGroup, values in RecNoKeyword): the
//   value and range columns get an editor, a display text and, for ranges, a colour by
//   each row's parameter type; an exclusive enumeration shows the entry's text and writes
//   a chosen entry at once;
// - percent-done columns ("*_proz_fertig") painted as coloured progress bars;
// - icon-status columns (a fixed table of field names, images and backgrounds);
// - the print-settings column ("ps_settings") with one image per set flag;
// - the order-type columns ("az_type", "a1z_type") with their fixed choices.
#include "Komponenten/TavrinUtils.Colors.h"
#include "platform/grid/GridItems.h"

#include <QObject>
#include <QPointer>
#include <array>
#include <map>
#include <memory>

class QPainter;
class TField;
class TGridBandedView;
class TImageList;
class TPrintSettings;
class TQorGridView;
class TRecNoGroup;
class TServSQL2;
struct TGridCellDrawInfo;

// One row of the icon-status table.
struct BREVANT280_EXPORT TIconStatus
{
    const char* ColumnName; // one or more field names separated by ";"
    int ImageIndex;         // into the hot image list
    bool IconByValue;       // the value that shows the icon
    TColor BrushColor;      // cell background while the icon shows; clDefault: none
};
using TIconStatusArray = std::array<TIconStatus, 12>;
BREVANT280_EXPORT const TIconStatusArray& IconStatusTable();

// The typed-parameter editors of one view, owned by their own repository.
struct BREVANT280_EXPORT TRecNoEditors
{
    TGridEditRepository EditRepository;
    const TGridEditorDescription* EnumLoockupEdit = nullptr;
    const TGridEditorDescription* BooleanEdit = nullptr;
    const TGridEditorDescription* TriStateBooleanEdit = nullptr;
    const TGridEditorDescription* IntegerEdit = nullptr;
    const TGridEditorDescription* DateEdit = nullptr;
    const TGridEditorDescription* TextEdit = nullptr;
    const TGridEditorDescription* TimeEdit = nullptr;
    const TGridEditorDescription* NumericEdit = nullptr;
    const TGridEditorDescription* MemoEdit = nullptr;
    const TGridEditorDescription* HexEdit = nullptr;

    // Fills the repository; the numeric mask takes the locale's decimal separator.
    void Create(const QLocale& locale);
};

// The special-column state of one view (a child of the view).
class BREVANT280_EXPORT TQorGridSpecialColumns : public QObject
{
    Q_OBJECT

public:
    explicit TQorGridSpecialColumns(TQorGridView& view);
    ~TQorGridSpecialColumns() override;

    // The special-column state of a view, created on first use.
    static TQorGridSpecialColumns& Of(TQorGridView& view);

    void InitRecnoParamColumns(TGridColumn& column);
    void InitFieldProzFertigColumn(TGridColumn& column);
    void InitAbZuTypeColumn(TGridColumn& column);
    void InitPrintSettingsColumn(TGridColumn* column);
    void InitIconStatusColumn(TGridColumn& column);

    static bool IsIconStatusColumn(const QString& columnName);
    static int GetIconStatusIndex(const QString& columnName);
    static int GetIconStatusImageIndex(const QString& columnName);

    // --- typed parameters
    // The parameter-name field of the view's dataset ("reg_pname", "r_reg_pname" or "").
    QString ParamNameField() const;
    // The parameter type of a record ("" without one).
    QString ParamType(int recordIndex) const;
    // 1: exclusive, 0: not exclusive, -1: the definition does not say (or none found).
    int ParamExclusive(const QString& pname) const;
    // The editor a cell of a value or range column gets (nullptr: the column's own).
    const TGridEditorDescription* ParamEditor(const TGridColumn& column, int recordIndex) const;
    QString ParamDisplayText(const TGridColumn& column, int recordIndex, const QString& text);
    // The conversions between a parameter field's value and its text, typed by the
    // field's own record.
    QString FieldGetText(const TField& field);
    void FieldSetText(TField& field, const QString& text);
    // The entries of an exclusive enumeration for the editor of a record (owned by the view).
    TServSQL2* OpenEnumList(int recordIndex);
    // The look-up's close-up: writes the chosen entry's code at once (no Cancel undoes it).
    void StoreEnumChoice(int recordIndex, const QString& regeCode);
    // Range columns editable by the focused record's type.
    void UpdateRangeEditing();
    // The last text that did not convert, and how many conversions failed so far.
    QString LastValStr() const { return m_lastValStr; }
    int LastValErrorPos() const { return m_lastValErrorPos; }

    // --- percent done: the per-cell editors made so far
    const TGridEditorDescription* ProzFertigEditor(const TGridColumn& column, int recordIndex);
    int ProzFertigEditorCount() const { return int(m_cellEditors.size()); }

    const TRecNoEditors& RecNoEditors() const { return m_editors; }
    TPrintSettings& PrintSettings() const { return *m_printSettings; }

    // The hot image list of the package data module (icons of status and print columns).
    static QPointer<TImageList> FImageListHot;
    // The shared parameter-definition object, owned by the database layer's data module.
    static TRecNoGroup& RecNoGroup();

    static constexpr TColor kLightRed = 0xA6B6F7;
    static constexpr TColor kLightGreen = 0x83CF8A;
    static constexpr TColor kLightYellow = 0x80FFFF;

private:
    QVariant RowValue(int recordIndex, const QString& fieldName) const;
    bool HasColumnField(const QString& fieldName) const;
    QString TypeOfDefinition(const QString& pname, bool* found) const;
    void NoteConversionError(const QString& text);
    void ChainViewEvents();
    void RunStep(const char* step, const std::function<void()>& work);
    void DrawProgress(TGridCellDrawInfo& cell);
    void DrawIconStatus(TGridCellDrawInfo& cell, int row);
    void DrawPrintSettings(TGridCellDrawInfo& cell);

    TQorGridView& m_view;
    TRecNoEditors m_editors;
    std::map<std::pair<int, int>, TGridEditorDescription> m_cellEditors;
    std::unique_ptr<TPrintSettings> m_printSettings;
    QString m_lastValStr;
    int m_lastValErrorPos = 0;
    bool m_eventsChained = false;
};
