#pragma once
#include "Brevant280Export.h"
// The tab control that grids use to show their stored filters as tabs: per-tab
// name=value data, the per-user option whether the filter tabs are shown, and the group
// and item names the filters and that option are stored under.
#include "platform/widgets/TabBar.h"

#include <QList>
#include <QPair>
#include <functional>
#include <memory>

class BREVANT280_EXPORT TQorTabControl : public TTabBar
{
    Q_OBJECT

public:
    explicit TQorTabControl(QWidget* parent = nullptr);
    ~TQorTabControl() override;

    // The key of a tab's value: "<idx>_<name>" for a tab that exists and a name; the
    // empty key otherwise (all invalid look-ups share it).
    QString DataKey(int idx, const QString& name) const;
    QString GetData(int idx, const QString& name) const;
    // Stores the value under the key; an empty value removes it.
    void SetData(int idx, const QString& name, const QString& value);
    // The first tab whose value under name equals value exactly; -1 when none.
    int GetTabIndexByData(const QString& name, const QString& value) const;
    bool HasDataList() const { return m_data != nullptr; }

    // The group of the stored options: the owning form's module name (or class name).
    QString FilterTab_SaveGroup(QObject* responsible) const;
    // The item of the stored options: the owner path, relative to the form.
    QString FilterTab_SaveName() const;
    // Reads the option "TabFilterShow" of the current user (default False) into isActive.
    bool Visibility_Load(QObject* responsible);
    // True: stores the option once; False: deletes it.
    void Visibility_Save(QObject* responsible, bool state);
    static inline const QString OptionName = QStringLiteral("TabFilterShow");

    bool isActive = false;
    QString ModulName;
    // The grid's filter-tab code silences its own handlers with these while rebuilding.
    bool onChangeEvent_Active = true;
    bool onVisibleChangeEvent_Active = true;
    std::function<void(QObject* sender)> OnVisibleChange;

protected:
    virtual void DoVisibleChange();
    bool event(QEvent* e) override;

private:
    using TDataList = QList<QPair<QString, QString>>;
    std::unique_ptr<TDataList> m_data;
};
