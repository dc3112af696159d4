#pragma once
#include "Heskel280Export.h"
// F2 look-ups: the dialog a user opens with F2 on an input field to pick a row. The
// statement comes from the look-up definition of the field (table f2poss, by the form's
// module name, the control's name and an optional position), or from a standard look-up
// (table f2standard, by number). Its :name parameters are bound from the named values the
// caller passes, then from the values of the form's controls of that name, else NULL:
// nothing a user typed ever becomes SQL text. OK writes the chosen row's columns into the
// controls the definition maps (table f2rck); Cancel writes nothing.
#include "Komponenten/TavrinCommonVcl.h"
#include "platform/core/Exception.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantHash>
#include <functional>

class QPushButton;
class TDataSource;
class TGridBandedView;
class TQorQuery2;

class HESKEL280_EXPORT EF2Error : public Exception
{
    QOR_EXCEPTION(EF2Error, Exception)
};

class HESKEL280_EXPORT TF2Form : public TQorBaseForm
{
    Q_OBJECT

public:
    explicit TF2Form(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TF2Form() override;

    TQorQuery2* Query() const { return m_query; }
    TGridBandedView* Grid() const { return m_grid; }
    // The current row by lower-case column name (empty when there is none).
    QVariantHash CurrentRow() const;
    // The selected rows in display order, as CurrentRow (the current row when none is selected).
    QList<QVariantHash> SelectedRows() const;

    // Filled by MakeF2: where the look-up came from.
    QString ModulName;
    QString ComponentName;
    QString Pos;
    int F2Id = 0;

private:
    TQorQuery2* m_query = nullptr;
    TDataSource* m_source = nullptr;
    TGridBandedView* m_grid = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

struct HESKEL280_EXPORT TF2Result
{
    int ModalResult = 2;       // mrCancel
    QVariantHash Row;          // the chosen row by lower-case column name (after OK)
    QList<QVariantHash> Rows;  // with MultiSelect: every selected row (after OK)
    QStringList Written;       // the controls OK wrote, by name
    bool Ok() const { return ModalResult == 1; }
    QVariant Value(const QString& column) const { return Row.value(column.toLower()); }
};

namespace UF2Form {

using TF2Callback = std::function<void(const TF2Result& result)>;

struct TF2Request
{
    QString Pos;              // position among several look-ups of one control
    QString StandardNr;       // a standard look-up by number instead of the control's definition
    QStringList NamedValues;  // "name=value" lines bound before the form's values
    TF2Callback Callback;     // runs after OK, once the mapped controls are written
    bool MultiSelect = false; // several rows can be selected; the result's Rows holds them
};

// The module name a form's look-ups are stored under: its own module name when it has one,
// else its class name.
HESKEL280_EXPORT QString ModulNameOf(const QObject* form);

// Opens the look-up for `component` on `form` modally (through the answerer seam) and
// returns the outcome; the window is gone when this returns. A missing definition raises
// EF2Error naming the module and the component (or the standard number).
HESKEL280_EXPORT TF2Result MakeF2(QWidget* form, QObject* component, const TF2Request& request = {});

} // namespace UF2Form
