#pragma once
// The record navigator of the module forms: the navigator bar over a data source, with a
// head and a foot business dataset handled beside the main one, moving in a grid's view
// (grid mode), the question before input is discarded, and refreshing only the current
// record with Ctrl held.
#include "Brevant280Export.h"
#include "Komponenten/Z48Control.h"
#include "platform/data/DataSource.h"
#include "platform/widgets/KitControls.h"

#include <QPointer>
#include <memory>

class TQorClass;

// What the navigator needs of a grid's active view in grid mode; the grid implements it.
class IQorNavigatorView
{
public:
    virtual ~IQorNavigatorView() = default;
    virtual void NavigateFirst() = 0;
    virtual void NavigatePrior() = 0;
    virtual void NavigateNext() = 0;
    virtual void NavigateLast() = 0;
    virtual bool NavigateAtStart() const = 0;
    virtual bool NavigateAtEnd() const = 0;
};
Q_DECLARE_INTERFACE(IQorNavigatorView, "{0E9A5B43-2C71-4D8E-9F16-3B7A4C2D5E80}")

enum TNavigationsMode { nmDatasource, nmGrid };

class BREVANT280_EXPORT TQorDBNavigator : public TNavigatorBar
{
    Q_OBJECT
    Q_PROPERTY(TZ48Control* Z48Control MEMBER m_z48)
    Q_PROPERTY(QObject* QorDBGrid READ QorDBGrid WRITE SetQorDBGrid)
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(int NavigationsMode READ NavigationsModeInt WRITE SetNavigationsModeInt)

public:
    explicit TQorDBNavigator(QWidget* parent = nullptr);
    ~TQorDBNavigator() override;

    TDataSource* DataSource() const { return m_source; }
    // Keeps the business dataset's navigator reference on this navigator.
    void SetDataSource(TDataSource* source);
    TQorClass* DataSourceH() const { return m_head; }
    void SetDataSourceH(TQorClass* value);
    TQorClass* DataSourceF() const { return m_foot; }
    void SetDataSourceF(TQorClass* value);
    QObject* QorDBGrid() const { return m_grid; }
    void SetQorDBGrid(QObject* grid) { m_grid = grid; }
    TNavigationsMode NavigationsMode() const { return m_mode; }
    void SetNavigationsMode(TNavigationsMode mode) { m_mode = mode; }
    int NavigationsModeInt() const { return int(m_mode); }
    void SetNavigationsModeInt(int mode) { m_mode = TNavigationsMode(mode); }
    // After the form was read: the designed mode stays.
    void Loaded() {}

    TNavigateBtn LastPressedButton() const { return m_lastPressed; }
    TNavigateBtn LastSuccessfulButton() const { return m_lastSuccessful; }
    void SetLastSuccessfulButton(TNavigateBtn value);
    void EnableLoadSave();
    void DisableLoadSave();
    void EnableRefresh();

    QToolButton* BtnInsert() const { return Button(nbInsert); }
    QToolButton* BtnEdit() const { return Button(nbEdit); }
    QToolButton* BtnSave() const { return Button(nbPost); }
    QToolButton* BtnDelete() const { return Button(nbDelete); }
    QToolButton* BtnFirst() const { return Button(nbFirst); }
    QToolButton* BtnPrior() const { return Button(nbPrior); }
    QToolButton* BtnNext() const { return Button(nbNext); }
    QToolButton* BtnLast() const { return Button(nbLast); }
    QToolButton* BtnRefresh() const { return Button(nbRefresh); }
    QToolButton* BtnCancel() const { return Button(nbCancel); }

    // A button click (raises with ".BtnClick" in the call path; the button's signal runs it
    // inside the event boundary).
    void BtnClick(TNavigateBtn button, Qt::KeyboardModifiers modifiers = {});

private:
    class TNavLink;
    bool mainBusinessEditing() const;
    void libraryClick(TNavigateBtn button);
    void updateButtons();
    void editingChanged(bool head, bool editing);

    QPointer<TDataSource> m_source;
    QPointer<TQorClass> m_head;
    QPointer<TQorClass> m_foot;
    std::unique_ptr<TNavLink> m_headLink;
    std::unique_ptr<TNavLink> m_footLink;
    std::unique_ptr<TNavLink> m_mainLink;
    QPointer<QObject> m_grid;
    QPointer<TZ48Control> m_z48;
    TNavigationsMode m_mode = nmGrid;
    TNavigateBtn m_lastPressed = nbFirst;
    TNavigateBtn m_lastSuccessful = nbFirst;
};
