#pragma once
#include "QorPlatformGridExport.h"
// The filter widgets of a grid, all working on the data controller's filter criteria:
// the drop-down of a column header (its values to check, blanks, non-blanks, custom), the
// filter box under the rows (the filter's text, on/off, clear, the last filters) and the
// filter builder dialog (conditions in and/or/not groups). Texts from the data are shown
// as plain text.
#include "platform/core/Hook.h"
#include "platform/grid/GridColumnFilter.h"

#include <QDialog>
#include <QFrame>
#include <QHash>
#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TGridDataController;

namespace GridFilterDialogs {
// How a filter dialog is run. The application routes it through its dialog answerer
// (tests answer it there); without a route it is not shown and counts as cancelled, so
// nothing ever waits.
using TExecute = Hook<int(QDialog& dialog)>;
extern QORPLATFORMGRID_EXPORT TExecute ExecuteHook;
QORPLATFORMGRID_EXPORT int Execute(QDialog& dialog);
} // namespace GridFilterDialogs

// The drop-down list of a column header: "(All)", "(Custom...)", "(Blanks)",
// "(Non blanks)" and the column's values, checked as the filter picks them. Checking a
// value filters at once; "(All)" removes the column's conditions.
class QORPLATFORMGRID_EXPORT TGridFilterDropDown : public QFrame
{
    Q_OBJECT

public:
    enum TSpecialRow { srAll, srCustom, srBlanks, srNonBlanks, srCount };

    TGridFilterDropDown(TGridDataController& controller, const QString& fieldName, QWidget* parent = nullptr);
    QListWidget* List() const { return m_list; }
    const QString& FieldName() const { return m_fieldName; }
    int ValueCount() const { return int(m_values.Values.size()); }
    // Toggles the row's check as a click does (special rows act at once and close).
    void ActivateRow(int row);
    // Called by "(Custom...)": the view opens its filter builder.
    std::function<void()> OnCustomize;

private:
    void Fill();

    TGridDataController& m_controller;
    QString m_fieldName;
    TGridFilterValueList m_values;
    QListWidget* m_list = nullptr;
};

// The filter box: shows the active filter's text (or why it cannot be used), switches it
// on and off, clears it, offers the last ten filters and the builder.
class QORPLATFORMGRID_EXPORT TGridFilterBox : public QFrame
{
    Q_OBJECT

public:
    explicit TGridFilterBox(TGridDataController& controller, QWidget* parent = nullptr);
    // Re-reads the filter (the view calls it whenever its rows change).
    void UpdateFromFilter();
    // The box is worth showing: there is a filter, switched on or off.
    bool HasContent() const;
    QString Text() const;
    // Applies the i-th filter of the history (0 = the most recent).
    void ApplyHistory(int i);
    QMenu* HistoryMenu() const { return m_historyMenu; }
    std::function<void()> OnCustomize;
    bool CustomizeButton = true;

private:
    void FillHistoryMenu();

    TGridDataController& m_controller;
    QCheckBox* m_active = nullptr;
    QLabel* m_text = nullptr;
    QToolButton* m_clear = nullptr;
    QToolButton* m_history = nullptr;
    QToolButton* m_customize = nullptr;
    QMenu* m_historyMenu = nullptr;
};

// The filter builder: the criteria as a tree of groups (and, or, not and, not or) and
// conditions (column, operator, value). Values are typed as the column's field reads
// them; between takes two values and in list several, separated by ";". A condition the
// user did not touch keeps its exact values.
class QORPLATFORMGRID_EXPORT TGridFilterBuilder : public QDialog
{
    Q_OBJECT

public:
    TGridFilterBuilder(const TGridDataController& controller, QWidget* parent = nullptr);
    void SetCriteria(const TGridFilterCriteria& criteria);
    // Raises EGridFilterError naming the condition whose value cannot be read.
    TGridFilterCriteria Criteria() const;
    QTreeWidget* Tree() const { return m_tree; }
    // Adds to the selected group (the root when none is selected).
    QTreeWidgetItem* AddCondition();
    QTreeWidgetItem* AddGroup();
    void RemoveSelected();
    // The editors of a row (null when the row has none of that kind).
    class QComboBox* FieldCombo(QTreeWidgetItem* item) const;
    class QComboBox* OperatorCombo(QTreeWidgetItem* item) const;
    class QLineEdit* ValueEdit(QTreeWidgetItem* item) const;
    class QComboBox* GroupCombo(QTreeWidgetItem* item) const;

    // Runs the builder on the controller's filter; true when the user applied a new one.
    static bool Execute(TGridDataController& controller, QWidget* parent = nullptr);

    void accept() override;

private:
    struct TOriginal
    {
        TGridFilterItem Item;
        QString ValueText;
    };
    QTreeWidgetItem* AddGroupItem(QTreeWidgetItem* parent, TGridFilterBoolOperator op);
    QTreeWidgetItem* AddConditionItem(QTreeWidgetItem* parent, const TGridFilterItem& item);
    void FitColumns();
    void LoadGroup(QTreeWidgetItem* parent, const TGridFilterGroup& group);
    void ReadGroup(const QTreeWidgetItem* item, TGridFilterGroup& group) const;
    TGridFilterItem ReadCondition(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* TargetGroup() const;
    QString ValueText(const TGridFilterItem& item) const;

    const TGridDataController& m_controller;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_error = nullptr;
    bool m_active = true;
    QHash<const QTreeWidgetItem*, TOriginal> m_originals;
};
