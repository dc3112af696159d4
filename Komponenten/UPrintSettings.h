#pragma once
#include "Brevant280Export.h"
// Print flags of records (page break, subtotal, position text, price of the main
// position), stored per record by database functions. Attached to a business dataset, the
// component extends its query so that every row carries its flags in the fields ps_dbrid
// and ps_settings; the context menu offers them as check items, the grid paints them.
#include "outside/Fendril280/UTavrinClasses.h"
#include "platform/ui/Component.h"

#include <QPointer>
#include <QString>
#include <QtPlugin>
#include <array>
#include <functional>

class TDataSet;
class TField;


enum TPrintSetting { psPageBreak, psSubTotal, psPosTxt, psPriceMainPos };
constexpr int PrintSettingCount = 4;

// A set of print flags.
class TPrintSettingsSet
{
public:
    TPrintSettingsSet() = default;
    TPrintSettingsSet(std::initializer_list<TPrintSetting> flags)
    {
        for (TPrintSetting f : flags)
            Include(f);
    }
    bool Contains(TPrintSetting flag) const { return (m_bits >> int(flag)) & 1u; }
    void Include(TPrintSetting flag) { m_bits |= 1u << int(flag); }
    void Exclude(TPrintSetting flag) { m_bits &= ~(1u << int(flag)); }
    bool operator==(const TPrintSettingsSet&) const = default;

private:
    unsigned m_bits = 0;
};

class IPrintSettingsDataSet
{
public:
    virtual ~IPrintSettingsDataSet() = default;
    virtual TDataSet* GetDataSet() const = 0;
};
Q_DECLARE_INTERFACE(IPrintSettingsDataSet, "{5FE73C33-DF6B-43AA-9DCA-095969C934D4}")

class BREVANT280_EXPORT TPrintSettings : public TComponent, public IPrintSettingsDataSet
{
    Q_OBJECT
    Q_INTERFACES(IPrintSettingsDataSet)
    Q_PROPERTY(QString _TableNameField READ _TableNameField WRITE Set_TableNameField)

public:
    struct TItem {
        QString Caption;
        int ImageIndex = -1;
    };
    using TOnChange = std::function<void(QObject* sender, const QString& table, const QString& dbrid, const QString& value)>;

    explicit TPrintSettings(QObject* owner = nullptr);
    ~TPrintSettings() override;

    void AddItem(TPrintSetting item, const QString& caption, int imageIndex);
    QString GetItemCaption(TPrintSetting setting) const { return m_items[setting].Caption; }
    int GetImageIndex(TPrintSetting setting) const { return m_items[setting].ImageIndex; }
    static QString GetFieldName() { return QStringLiteral("ps_settings"); }
    static int GetPrintSettingsCount() { return PrintSettingCount; }
    static int GetElemCountInSet(const TPrintSettingsSet& settings);
    static QString PrintSettingName(TPrintSetting setting);
    // Stored form: the flag names joined by "," in enumeration order.
    static QString PrintSettingsToDBString(const TPrintSettingsSet& settings);
    // Every flag whose name occurs in the text (case ignored).
    static TPrintSettingsSet DBStringToPrintSettings(const QString& text);

    // The business dataset whose query is extended; nullptr detaches.
    TQorClass2* _QorClass2() const { return m_qorClass2.data(); }
    void Set_QorClass2(TQorClass2* dataset);
    QString _TableNameField() const { return m_tableField; }
    void Set_TableNameField(const QString& field) { m_tableField = field; }
    TOnChange OnChange;

    TDataSet* GetDataSet() const override;
    // Stores (or with remove takes away) the flags of one record.
    void SetPrintSetting(const QString& dbrid, const QString& value, bool remove);

    // The one-text rewrite: each top-level select list (every UNION arm) gets the flag
    // columns of its FROM item (the alias when it has one). Nested selects stay as they
    // are. An arm without a usable FROM item is left unchanged and named in `log`.
    static QString ExtendSql(const QString& sql, QStringList* log = nullptr);
    static QString FunctionName() { return QStringLiteral("recnokeyword__print_setting__get"); }

    // The fields the flags arrive in (nullptr while the result has not been opened).
    TField* ps_dbrid() const;
    TField* ps_settings() const;
    QString SqlTable() const { return m_sqlTable; }

private:
    void attach(TQorClass2* dataset);
    void detach();

    std::array<TItem, PrintSettingCount> m_items;
    QPointer<TQorClass2> m_qorClass2;
    QString m_sqlTable;
    QString m_altSql;       // one-text form before the extension
    QString m_altSqlSelect; // select part before the extension
    bool m_oneText = false;
    bool m_extended = false;
    QString m_tableField;
};
