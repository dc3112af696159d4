#pragma once
#include "Gorvath280Export.h"
// The system data module of the database layer: cached system tables (the item cache)
// and component options by group, item and user.
//
// A cached table is read whole on first use and kept until RefreshCache names it or
// CacheUpdate drops everything. Look-ups compare text without regard to case; NULL
// matches NULL. One current row per table is kept for CacheSearch/CacheGet.
#include "outside/Gorvath280/ItemListQueryCache.h"
#include "outside/Gorvath280/UQorRtl.Events.h"
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <vector>

class TQorQuery2;

class GORVATH280_EXPORT TQorDM_Gorvath : public QObject
{
    Q_OBJECT

public:
    explicit TQorDM_Gorvath(QObject* parent = nullptr);
    ~TQorDM_Gorvath() override;

    // Item cache. `fields` is a ";" list of column names; `values` one value per field.
    bool CacheSearch(const QString& table, const QString& fields, const QVariantList& values);
    // A column of the row the last successful CacheSearch of that table found; null without one.
    QVariant CacheGet(const QString& table, const QString& field);
    // CacheSearch followed by CacheGet of `resultField`; null when nothing matches.
    QVariant CacheLookup(const QString& table, const QString& fields, const QVariantList& values,
                         const QString& resultField);
    // Every row whose column `field` matches `value` (as CacheSearch compares), in the
    // table's order, each by lower-case column name. The current row stays as it was.
    QList<QVariantHash> CacheRows(const QString& table, const QString& field, const QVariant& value);
    // Drops the named tables (";" list) so the next use reads them again.
    void RefreshCache(const QString& tables);
    // Drops every cached table.
    void CacheUpdate();

    // The cached stored layouts of grids and tree lists (QorDM_Gorvath.GridLayout.cpp):
    // table gridlayout joined with the item list (il_group, il_item), the rows for
    // everybody and those of employee `miNr`, rows for everybody first. Locate it without
    // regard to case (NULL matches NULL); edit, insert, post, delete and cancel write the
    // table by gl_id, and a new row gets gl_item from il_group/il_item when it is posted.
    // Read on first use, again after RefreshCache names "gridlayout", after CacheUpdate
    // and when another employee number is asked for.
    TQorQuery2& GridLayout(int miNr);
    static const QString GridLayoutItemType; // "GridLayout"

    // The cached stored grid filters (QorDM_Gorvath.GridFilter.cpp): table gridfilter
    // joined with the item list (il_group, il_item), the global rows and those of employee
    // `miNr`; within one form and save name every global row comes before the private
    // ones. Edit, insert, post, delete and cancel write the table by gf_id; a new row gets
    // gf_item from il_group/il_item and its gf_id from the table when it is posted. Read on
    // first use, again after RefreshCache names "gridfilter", after CacheUpdate and when
    // another employee number is asked for.
    TQorQuery2& GridFilter(int miNr);
    static const QString GridFilterItemType; // "GridFilter"

    // Component options. `miNr` is the employee number the option belongs to (0: for
    // everybody). With `fallbackToAll` a missing user option reads the one for everybody.
    QString GetCompOption(const QString& group, const QString& item, const QString& name,
                          const QString& defaultValue, int miNr = 0, bool fallbackToAll = false);
    bool GetCompOptionB(const QString& group, const QString& item, const QString& name,
                        bool defaultValue, int miNr = 0, bool fallbackToAll = false);
    void SetCompOption(const QString& group, const QString& item, const QString& name,
                       const QString& value, int miNr = 0);
    void SetCompOption(const QString& group, const QString& item, const QString& name, bool value, int miNr = 0);
    void DeleteCompOption(const QString& group, const QString& item, const QString& name, int miNr = 0);
    // The option names stored for (group, item) and the employee number, sorted.
    QStringList FindCompOptions(const QString& group, const QString& item, int miNr = 0);

    // Keyboard shortcuts (table keyboard_shortcuts): the text a key with a shift state
    // (Shift 1, Alt 2, Ctrl 4) inserts into an edit. Read on first use: rows not deleted,
    // for ShortcutCustomer or for all, the customer's row winning. Found false: none.
    QString ShortcutText(int keyCode, int keyState, bool* found);
    // Drops the shortcuts so the next use reads them again.
    void RefreshShortcuts();
    // The customer whose shortcuts win over those for all (empty: only those for all).
    static QString ShortcutCustomer;

    // Administrator mode changed (listeners refresh what they show). The flags: IsAdminOn
    // or IsAdminOn2 when it is on, IsAdminOff when it is off. Switching the mode sends
    // IsAdminOn or IsAdminOff.
    TQorEvent OnIsAdmin;
    static constexpr TQorEventFlags IsAdminOn = qefFlag1;
    static constexpr TQorEventFlags IsAdminOn2 = qefFlag2;
    static constexpr TQorEventFlags IsAdminOff = qefFlag3;

private:
    struct Table {
        QStringList columns; // lower case
        std::vector<QVariantList> rows;
        int current = -1;
    };
    Table& load(const QString& table);

    QMutex m_lock;
    QHash<quint32, QString> m_shortcuts; // (code << 8) | state
    bool m_shortcutsLoaded = false;
    QHash<QString, Table> m_tables; // lower-case table name

    static TItemListQueryShape GridLayoutShape();
    static TItemListQueryShape GridFilterShape();
    TItemListQueryCache m_gridLayout{GridLayoutShape()};
    TItemListQueryCache m_gridFilter{GridFilterShape()};
};

// The session's system data module; created on first use as a child of DM1.
GORVATH280_EXPORT TQorDM_Gorvath* QorDM_Gorvath();
