/*
 * Edits and a grid that put the controller's interfaces on plain Qt widgets. In the key edit, Qt's
 * focus and text signals run through DoEnter, DoExit and DoChange to whichever controller the link
 * holds, and do nothing while it holds none. The other two only hand back what their constructors
 * were given.
 */
#pragma once
// Small stand-ins for the edit controls: a key edit that forwards its focus and text
// changes to its form controller as the edit controls do, a data-bound edit and a grid
// that answer the filled-state test.
#include "Komponenten/TavrinUtils.Colors.h"
#include "Komponenten/Z48Control.h"
#include "platform/ui/EventBoundary.h"

#include <QLineEdit>
#include <QWidget>

class TTestKeyEdit : public QLineEdit, public ITavrinControl
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)

public:
    explicit TTestKeyEdit(QWidget* parent = nullptr, const QString& name = {})
        : QLineEdit(parent)
        , m_link(this)
    {
        setObjectName(name);
        // textChanged is also emitted for setText, so text set by a test reaches the controller
        // just like typing.
        connect(this, &QLineEdit::textChanged, this, [this] {
            // Exceptions must not travel through Qt's signal and event delivery, so they are
            // stopped at this boundary.
            EventBoundary::Run([this] {
                if (m_link.Get())
                    m_link.Get()->DoChange(this);
            });
        });
    }

    void KeyDown(quint16& key, Qt::KeyboardModifiers) override { lastKey = key; }
    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void DoEnter() override { EventBoundary::Run([this] { if (m_link.Get()) m_link.Get()->DoEnter(this); }); }
    void DoExit() override { EventBoundary::Run([this] { if (m_link.Get()) m_link.Get()->DoExit(this); }); }
    void LoadLastValue() override {}
    void SaveLastValue() override {}
    bool isModifiedByUser() override { return false; }

    int enters = 0;
    quint16 lastKey = 0;

protected:
    void focusInEvent(QFocusEvent* e) override
    {
        QLineEdit::focusInEvent(e);
        // Set before DoEnter, because the controller may move the focus on from there, and the
        // focus-out that follows must count as an exit.
        m_inside = true;
        ++enters;
        DoEnter();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QLineEdit::focusOutEvent(e);
        // A focus-out without a focus-in (the focus was sent back before it arrived) is no exit.
        if (!m_inside)
            return;
        // Cleared before DoExit, which may bring the focus back here and so set it again.
        m_inside = false;
        DoExit();
    }

private:
    TZ48ControlLink m_link;
    bool m_inside = false;
};

// The source is kept as a plain pointer and not deleted here, so the creator has to keep it alive.
class TTestDBEdit : public QLineEdit, public IQorFilledStateEdit
{
    Q_OBJECT
    Q_INTERFACES(IQorFilledStateEdit)

public:
    TTestDBEdit(QWidget* parent, TDataSource* source, const QString& field, bool ignore = false)
        : QLineEdit(parent), m_source(source), m_field(field), m_ignore(ignore)
    {
    }
    TDataSource* FilledStateDataSource() const override { return m_source; }
    QString FilledStateFieldName() const override { return m_field; }
    bool IgnoreOnFilledComponentPage() const override { return m_ignore; }

private:
    TDataSource* m_source;
    QString m_field;
    bool m_ignore;
};

// The record count and filter state are fixed at construction; nothing is counted from the source.
class TTestFilledGrid : public QWidget, public IQorFilledStateGrid
{
    Q_OBJECT
    Q_INTERFACES(IQorFilledStateGrid)

public:
    TTestFilledGrid(QWidget* parent, TDataSource* source, int shown, bool filterActive)
        : QWidget(parent), m_source(source), m_shown(shown), m_filter(filterActive)
    {
    }
    TDataSource* FilledStateDataSource() const override { return m_source; }
    int FilteredRecordCount() const override { return m_shown; }
    bool FilterActive() const override { return m_filter; }

private:
    TDataSource* m_source;
    int m_shown;
    bool m_filter;
};
