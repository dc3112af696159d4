#pragma once
#include "QorPlatformDataExport.h"
// Fields: typed access to one column (or one calculated value) of a dataset's current
// record, with null state and the conversions the system's code relies on.
//
// A field reads and writes through its dataset, which decides by its state where the
// value lives (the stored row while browsing, the edit buffer while editing or
// inserting, the row under test while filtering or calculating). A null QVariant is
// SQL NULL. Conversions that cannot succeed raise EConvertError.
#include "platform/core/Decimal.h"
#include "platform/core/TimeOfDay.h"
#include "platform/core/Timestamp.h"
#include "platform/data/DataTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;

// Describes one column of a dataset's rows.
struct TFieldDef
{
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    int Precision = 0;
};

class QORPLATFORMDATA_EXPORT TFieldDefs
{
public:
    TFieldDef& Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    void Clear() { m_defs.clear(); }
    int Count() const { return int(m_defs.size()); }
    const TFieldDef& operator[](int i) const { return m_defs[size_t(i)]; }
    TFieldDef& operator[](int i) { return m_defs[size_t(i)]; }
    // Position of the definition with that name (case-insensitive), -1 when absent.
    int IndexOf(const QString& name) const;
    const TFieldDef* Find(const QString& name) const;
    QList<TFieldType> Types() const;

private:
    std::vector<TFieldDef> m_defs;
};

class QORPLATFORMDATA_EXPORT TField
{
public:
    using TFieldNotifyEvent = std::function<void(TField&)>;

    TField(TFieldType type, const QString& fieldName = {}, int size = 0);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const QString& FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name) { m_fieldName = name; }
    TFieldType DataType() const { return m_dataType; }
    int Size() const { return m_size; }
    void SetSize(int size) { m_size = size; }
    TFieldKind FieldKind() const { return m_kind; }
    void SetFieldKind(TFieldKind kind) { m_kind = kind; }
    bool Calculated() const { return m_kind == fkCalculated || m_kind == fkInternalCalc; }
    void SetCalculated(bool on) { m_kind = on ? fkCalculated : fkData; }

    // The label shown in grids; the field name unless set.
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString& label) { m_displayLabel = label; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool on) { m_visible = on; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    bool Required() const { return m_required; }
    void SetRequired(bool on) { m_required = on; }
    int DisplayWidth() const { return m_displayWidth > 0 ? m_displayWidth : (m_size > 0 ? m_size : 10); }
    void SetDisplayWidth(int width) { m_displayWidth = width; }

    // Position in the dataset's field list.
    int Index() const;
    // 1-based column of the stored row; 0 for calculated fields and before opening.
    int FieldNo() const { return m_column + 1; }
    TDataSet* DataSet() const { return m_dataSet; }

    QVariant Value() const;
    void SetValue(const QVariant& value);
    bool IsNull() const { return Value().isNull(); }
    void Clear() { SetValue(QVariant()); }
    // The value of the stored row while editing (the value before the edit began).
    QVariant OldValue() const;

    virtual QString AsString() const;
    virtual void SetAsString(const QString& text);
    virtual int AsInteger() const;
    void SetAsInteger(int value) { SetValue(value); }
    virtual qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value) { SetValue(qlonglong(value)); }
    virtual double AsFloat() const;
    void SetAsFloat(double value) { SetValue(value); }
    // The exact value of a decimal field (others converted); zero for NULL.
    virtual TDecimal AsDecimal() const;
    void SetAsDecimal(const TDecimal& value) { SetValue(QVariant::fromValue(value)); }
    virtual bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(value); }
    // Milliseconds; raises for a value a QDateTime cannot hold (an infinity).
    virtual QDateTime AsDateTime() const;
    // Exact value of a timestamp field (microseconds, BC, infinities).
    TTimestamp AsTimestamp() const;
    void SetAsTimestamp(const TTimestamp& value) { SetValue(QVariant::fromValue(value)); }
    // Exact value of a time field (microseconds, 24:00:00, offset of a timetz).
    TTimeOfDay AsTimeOfDay() const;
    void SetAsTimeOfDay(const TTimeOfDay& value) { SetValue(QVariant::fromValue(value)); }
    void SetAsDateTime(const QDateTime& value) { SetValue(value); }
    virtual QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray& value) { SetValue(value); }
    QVariant AsVariant() const { return Value(); }
    void SetAsVariant(const QVariant& value) { SetValue(value); }

    // The text a grid shows; empty for NULL.
    virtual QString DisplayText() const { return AsString(); }

    // Called after a new value is in place (OnChange) and before it is accepted
    // (OnValidate sees the new value; raising there restores the old one).
    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;

    // Creates a field of the class that suits the type.
    static std::unique_ptr<TField> Create(TFieldType type, const QString& name, int size = 0);

protected:
    [[noreturn]] void RaiseConvert(const QString& target) const;

private:
    friend class TDataSet;
    TDataSet* m_dataSet = nullptr;
    QString m_fieldName;
    QString m_displayLabel;
    TFieldType m_dataType;
    TFieldKind m_kind = fkData;
    int m_size = 0;
    int m_displayWidth = 0;
    int m_column = -1;    // column in the stored row, -1 for calculated fields
    int m_calcSlot = -1;  // slot in the dataset's calculated values
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_required = false;
    bool m_persistent = false; // added by code, survives Close
};

class TStringField : public TField
{
public:
    explicit TStringField(const QString& name = {}, int size = 20, TFieldType type = ftString)
        : TField(type, name, size) {}
};
class TWideStringField : public TStringField
{
public:
    explicit TWideStringField(const QString& name = {}, int size = 20) : TStringField(name, size, ftWideString) {}
};
class TGuidField : public TStringField
{
public:
    explicit TGuidField(const QString& name = {}) : TStringField(name, 38, ftGuid) {}
};
class TNumericField : public TField
{
public:
    using TField::TField;
};
class TIntegerField : public TNumericField
{
public:
    explicit TIntegerField(const QString& name = {}, TFieldType type = ftInteger) : TNumericField(type, name) {}
};
class TSmallintField : public TIntegerField
{
public:
    explicit TSmallintField(const QString& name = {}) : TIntegerField(name, ftSmallint) {}
};
class TAutoIncField : public TIntegerField
{
public:
    explicit TAutoIncField(const QString& name = {}) : TIntegerField(name, ftAutoInc) {}
};
class TLargeintField : public TNumericField
{
public:
    explicit TLargeintField(const QString& name = {}) : TNumericField(ftLargeint, name) {}
};
class QORPLATFORMDATA_EXPORT TFloatField : public TNumericField
{
public:
    explicit TFloatField(const QString& name = {}, TFieldType type = ftFloat) : TNumericField(type, name) {}
    int AsInteger() const override;
    qint64 AsLargeInt() const override;
};
class TCurrencyField : public TFloatField
{
public:
    explicit TCurrencyField(const QString& name = {}) : TFloatField(name, ftCurrency) {}
};
class TBCDField : public TFloatField
{
public:
    explicit TBCDField(const QString& name = {}, TFieldType type = ftBCD) : TFloatField(name, type) {}
    // Exact, without a detour through double.
    int AsInteger() const override;
    qint64 AsLargeInt() const override;
};
class TFMTBCDField : public TBCDField
{
public:
    explicit TFMTBCDField(const QString& name = {}) : TBCDField(name, ftFMTBCD) {}
};
class TBooleanField : public TField
{
public:
    explicit TBooleanField(const QString& name = {}) : TField(ftBoolean, name) {}
};
class TDateTimeField : public TField
{
public:
    explicit TDateTimeField(const QString& name = {}, TFieldType type = ftDateTime) : TField(type, name) {}
};
class TSQLTimeStampField : public TDateTimeField
{
public:
    explicit TSQLTimeStampField(const QString& name = {}) : TDateTimeField(name, ftTimeStamp) {}
};
class TDateField : public TDateTimeField
{
public:
    explicit TDateField(const QString& name = {}) : TDateTimeField(name, ftDate) {}
};
class TTimeField : public TDateTimeField
{
public:
    explicit TTimeField(const QString& name = {}) : TDateTimeField(name, ftTime) {}
};
class TBlobField : public TField
{
public:
    explicit TBlobField(const QString& name = {}, TFieldType type = ftBlob) : TField(type, name) {}
};
class TMemoField : public TBlobField
{
public:
    explicit TMemoField(const QString& name = {}, TFieldType type = ftMemo) : TBlobField(name, type) {}
};
class TWideMemoField : public TMemoField
{
public:
    explicit TWideMemoField(const QString& name = {}) : TMemoField(name, ftWideMemo) {}
};
class TBytesField : public TField
{
public:
    explicit TBytesField(const QString& name = {}, TFieldType type = ftBytes) : TField(type, name) {}
};
class TVariantField : public TField
{
public:
    explicit TVariantField(const QString& name = {}) : TField(ftVariant, name) {}
};

// The fields of a dataset in their order.
class QORPLATFORMDATA_EXPORT TFields
{
public:
    int Count() const { return int(m_fields.size()); }
    TField* operator[](int i) const { return m_fields[size_t(i)]; }
    TField* Field(int i) const { return m_fields[size_t(i)]; }
    TField* FindField(const QString& name) const;
    int IndexOf(const TField* field) const;
    auto begin() const { return m_fields.begin(); }
    auto end() const { return m_fields.end(); }

private:
    friend class TDataSet;
    std::vector<TField*> m_fields;
};
