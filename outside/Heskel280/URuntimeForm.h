#pragma once
#include "Heskel280Export.h"
// Runtime forms: dialogs stored as form text in the database (runtimeforms.rtf_textdfm)
// and shown modally to collect values, such as the connect dialog 10010.
//
// Stored text is written once for every user, so it is read strictly: only the control
// classes of runtime forms (looked up through the class registry), only declared
// properties, only the window's own handlers (OkClick, CancelClick). Anything else, and
// text that cannot be parsed, is refused with an error naming the form and the line, and
// no window is left behind. An edit whose name says it holds a password is always masked;
// no value of the form is ever written to a log.
#include "Komponenten/TavrinCommonVcl.h"
#include "platform/core/Exception.h"
#include "platform/stream/StreamProperties.h"

#include <QString>
#include <QStringList>
#include <memory>

class QPushButton;

class HESKEL280_EXPORT ERuntimeFormError : public Exception
{
    QOR_EXCEPTION(ERuntimeFormError, Exception)
};

class HESKEL280_EXPORT TRuntimeForm : public TQorBaseForm
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QStringList SQL MEMBER SQL)
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)

public:
    explicit TRuntimeForm(QObject* owner = nullptr, QWidget* parent = nullptr);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    int ClientWidth() const { return width(); }
    void SetClientWidth(int w) { resize(w, height()); }
    int ClientHeight() const { return height(); }
    void SetClientHeight(int h) { resize(width(), h); }

    // The statement the form stands for (lines).
    QStringList SQL;
    int RtfId = 0;

    // Handlers stored text may bind.
    Q_INVOKABLE QOR_HANDLER void OkClick(QObject* sender);
    Q_INVOKABLE QOR_HANDLER void CancelClick(QObject* sender);

    // The controls that hold a value, by name.
    QList<QWidget*> ValueControls() const;
    // "name=value" of every value control (Null as empty), in the form's order.
    QStringList Values() const;
    // The value of one control; an unknown name raises.
    QVariant Value(const QString& controlName) const;

    // Applies start values: "CAPTION" (window title), "VisibleControls" (comma list of
    // controls to show) and a value for every other name that names a value control.
    void ApplyStartValues(const QStringList& startValues);

    // Places the OK and Cancel buttons below the designed controls.
    void PlaceButtons();
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

struct HESKEL280_EXPORT TRTFResult
{
    int ModalResult = 2;  // mrCancel
    QStringList Values;   // "name=value" lines of the form's controls (after OK)
    QString Sql;          // the form's statement (after OK)
    bool Ok() const { return ModalResult == 1; }
    QString Value(const QString& name) const;
};

namespace URuntimeForm {

// Builds a runtime form from its text; raises ERuntimeFormError (naming `what` and the
// line) for text that is malformed or asks for anything not allowed.
HESKEL280_EXPORT std::unique_ptr<TRuntimeForm> CreateFromText(const QString& text, const QString& what);
// Reads runtime form rtfId (its text bound as parameter look-up) and builds it.
HESKEL280_EXPORT std::unique_ptr<TRuntimeForm> CreateRTF(int rtfId);
// Shows the built form modally (through the answerer seam); the modal result.
HESKEL280_EXPORT int ShowRTF(TRuntimeForm& form);
// Reads, builds and shows runtime form rtfId with the start values (name=value lines);
// after OK the values and the statement; the window is gone when this returns.
HESKEL280_EXPORT TRTFResult ExecuteRTF(int rtfId, const QStringList& startValues);

// The control classes a runtime form may hold.
HESKEL280_EXPORT QStringList AllowedClasses();

void InitializeUnit();
void FinalizeUnit();

} // namespace URuntimeForm
