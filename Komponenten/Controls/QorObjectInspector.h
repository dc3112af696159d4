#pragma once
#include "Brevant280Export.h"
// The inspector in which users edit the objects of a dashboard page at run time: a
// property grid with editors chosen for the system's own properties. Picture indexes get a
// picture drop-down, SQL properties of layout frames open the system's SQL editor,
// data-source properties offer the queries of the other frames on the same page, and
// field-name properties offer the field names of the frame.
#include "platform/widgets/PropertyGrid.h"

#include <QPointer>
#include <QStringList>

// The picture drop-down.
class BREVANT280_EXPORT TQorImageComboBoxProperties : public TImageComboBoxProperties
{
public:
    // With a picture list of at least one picture: one item per index from -1 to the last
    // picture, described "  Index: <n>".
    void UpdateItemsFromImages();
};

// Text with an edit button.
class BREVANT280_EXPORT TQorSQLEditProperties : public TButtonEditProperties
{
};

class BREVANT280_EXPORT TQorObjectInspector : public TPropertyGrid
{
    Q_OBJECT

public:
    // Layout-frame classes, compared by class name without case.
    static const QStringList CKnownFrameClasses;
    static bool IsKnownFrameClass(const QObject* object);

    explicit TQorObjectInspector(QWidget* parent = nullptr);

    // The dashboard whose pages are edited: without the write right on it (group
    // "TDashboardModul") SQL opens read-only.
    QString DashboardName;

    void ScrollToLastProperty();
    // The row whose path equals pname, letter case ignored; nothing when there is none.
    void ScrollToProperty(const QString& pname);

    // The edit button of an SQL row.
    void EditSqlProperty(int row);

    // The full name of a query: its owners' names each followed by ".", up to and
    // including the first owner named "DashboardPages", or to the top of the owner chain.
    static QString FullQueryName(const QObject* query);

Q_SIGNALS:
    void OnAfterSetInspectedObject(QObject* sender, QObject* object);

protected:
    std::unique_ptr<TEditProperties> CreateEditProperties(int row) override;
    void PrepareEditProperties(int row, TEditProperties& properties) override;
    void DataChanged() override;

private:
    void prepareCombo(const TPropertyRow& row, TComboBoxProperties& combo);
    QPointer<QObject> m_lastInspected;
};
