#pragma once
// Pick edits (an editable list whose items come from translated texts or from an SQL query
// narrowed while the user types) and look-up edits (a row of a list data source).
#include "Brevant280Export.h"
#include "Komponenten/Z48Control.h"
#include "platform/widgets/FieldDataLink.h"
#include "platform/widgets/KitControls.h"

#include <QStringList>

class TQorQuery2;

class BREVANT280_EXPORT TQorCustomPickEdit : public TPickCombo, public ITavrinControl
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)
    Q_PROPERTY(QString SQL READ SQL WRITE SetSQL)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)

public:
    // The guarded focus: a failure names the hidden or disabled parent.
    void SetFocus();
    explicit TQorCustomPickEdit(QWidget* parent = nullptr);
    ~TQorCustomPickEdit() override;

    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void KeyDown(quint16& key, Qt::KeyboardModifiers shift) override;
    void DoEnter() override;
    void DoExit() override;
    bool isModifiedByUser() override { return currentText() != m_textAtEnter; }

    QString SQL() const { return m_sql; }
    void SetSQL(const QString& sql) { m_sql = sql; }
    QStringList Items() const;
    void SetItems(const QStringList& items);
    // The list query, named like the edit followed by "_MySql".
    TQorQuery2* ListQuery() const { return m_query; }
    // Runs the narrowing of the list as a key-up does (0xFFFF: the drop-down).
    void ListKeyUp(int key);
    // How many times the list query ran (the narrowing runs it per key-up).
    int QueryRuns() const { return m_runs; }
    // The LIKE pattern the list narrows by: the typed text, matched as typed (backslash, % and _
    // escaped), followed by "%".
    static QString LikePrefix(const QString& typed);

    std::function<void(QObject*)> OnChange;

protected:
    virtual bool TwoColumnItems() const { return false; }
    void prepareQuery();
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

    QString m_textAtEnter;

private:
    TZ48ControlLink m_link;
    TQorQuery2* m_query;
    QString m_sql;
    bool m_inside = false;
    int m_runs = 0;
};

class BREVANT280_EXPORT TQorPickEdit : public TQorCustomPickEdit
{
    Q_OBJECT
    Q_PROPERTY(QStringList xttItems READ xttItems WRITE SetXttItems)
    Q_PROPERTY(bool xttItemsIsSQL READ xttItemsIsSQL WRITE SetXttItemsIsSQL)

public:
    explicit TQorPickEdit(QWidget* parent = nullptr);
    QStringList xttItems() const { return m_xtt; }
    void SetXttItems(const QStringList& lines) { m_xtt = lines; }
    bool xttItemsIsSQL() const { return m_xttIsSql; }
    void SetXttItemsIsSQL(bool value);
    // After the form was read: the items from the texts or the SQL of xttItems.
    void Loaded();
    bool Loading = false;
    void LoadLastValue() override;
    void SaveLastValue() override;
    void DoEnter() override;

protected:
    bool TwoColumnItems() const override { return true; }

private:
    void loadXttItems();
    QStringList m_xtt;
    bool m_xttIsSql = false;
    bool m_upperCase = false;
};

class BREVANT280_EXPORT TQorDBPickEdit : public TQorCustomPickEdit
{
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)

public:
    explicit TQorDBPickEdit(QWidget* parent = nullptr);
    ~TQorDBPickEdit() override;
    TDataSource* DataSource() const { return m_dataLink.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_dataLink.FieldName(); }
    void SetDataField(const QString& name) { m_dataLink.SetFieldName(name); }
    TField* Field() const { return m_dataLink.Field(); }
    void LoadLastValue() override;
    void SaveLastValue() override;
    // Writes the text into the field when it differs.
    void PostText();

private:
    void showField();
    TFieldDataLink m_dataLink{this};
    bool m_showing = false;
};
