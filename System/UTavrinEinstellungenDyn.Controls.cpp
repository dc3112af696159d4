/*
 * Implements the controls of a settings dialog whose look and behaviour are set through named Qt
 * properties. The two edit classes each create a TEditExProperties child that passes length,
 * read-only and password settings on to the line edit. Colours set on a control arrive in
 * ApplyColor, and a button's click runs whatever its link and statement texts ask for.
 */
#include "System/UTavrinEinstellungenDyn.Controls.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "System/UTavrinEinstellungenDyn.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Heskel280/UFrameDBNav.h"
#include "platform/core/Exception.h"
#include "platform/ui/EventBoundary.h"

#include <QLineEdit>
#include <QPalette>

void ApplyColor(QWidget* widget, TColor color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Base, Graphics::ToQColor(color));
    pal.setColor(QPalette::Button, Graphics::ToQColor(color));
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

// The edit is also the QObject parent, so this object is deleted with it and m_edit needs no null
// check.
TEditExProperties::TEditExProperties(QLineEdit* edit)
    : QObject(edit)
    , m_edit(edit)
{
    setObjectName(QStringLiteral("Properties"));
}

int TEditExProperties::MaxLength() const { return m_edit->maxLength(); }
// Zero or less means no limit of its own: 20 stays 20, while 0 becomes 32767, Qt's default,
// because a maximum of 0 would block all input.
void TEditExProperties::SetMaxLength(int value) { m_edit->setMaxLength(value > 0 ? value : 32767); }
bool TEditExProperties::ReadOnly() const { return m_edit->isReadOnly(); }
void TEditExProperties::SetReadOnly(bool value) { m_edit->setReadOnly(value); }
void TEditExProperties::SetPasswordChar(QChar value)
{
    m_passwordChar = value;
    // Only null or non-null matters here; the mask drawn comes from the widget style, not from the
    // stored character.
    m_edit->setEchoMode(value.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

TQorEditEx::TQorEditEx(QWidget* parent)
    : TQorEdit(parent)
    , m_properties(new TEditExProperties(this))
{
}

TQorDBEditEx::TQorDBEditEx(QWidget* parent)
    : TQorDBEdit(parent)
    , m_properties(new TEditExProperties(this))
{
}

TQorPickEditEx::TQorPickEditEx(QWidget* parent)
    : TQorPickEdit(parent)
{
}

TQorCheckBoxEx::TQorCheckBoxEx(QWidget* parent)
    : TQorCheckBox(parent)
{
}

TQorRecnoEnumComboBoxEx::TQorRecnoEnumComboBoxEx(QWidget* parent)
    : TQorRecnoEnumComboBox(parent)
{
}

TQorButtonEx::TQorButtonEx(QWidget* parent)
    : TQorButton(parent)
{
    ConnectGuarded(this, &QPushButton::clicked, this, [this] { DoClick(); });
}

void TQorButtonEx::SetGlyphIndex(int index)
{
    FGlyphIndex = index;
}

// The three actions are not exclusive: each non-empty text runs, in this order, and an exception
// in one skips the rest.
void TQorButtonEx::DoClick()
{
    if (!FLinkModul.isEmpty()) {
        // The link comes from synchronised data: only a window the main menu offers starts.
        const int entries = DM1->GetQorDatabase().LoadInt(
            QStringLiteral("SELECT count(*) FROM mainmenu WHERE lower(mm_formclassname) = lower(:c)"), {FLinkModul});
        if (entries == 0)
            throw Exception(QStringLiteral("Kein Hauptmenü-Eintrag startet die Formularklasse \"%1\".").arg(FLinkModul));
        if (!QorDBControls::DoStartModuleByClass)
            throw Exception(QStringLiteral("Module können hier nicht gestartet werden (\"%1\").").arg(FLinkModul));
        QorDBControls::DoStartModuleByClass(FLinkModul, {}, nullptr, nullptr);
    }
    if (!FLinkHelp.isEmpty())
        TFormEinstellungenDyn::OpenHelpKeyword(FLinkHelp);
    if (!FStandardSQL.isEmpty()) {
        TQorDatabase& db = DM1->GetQorDatabase();
        db.ExecSql(db.StandardSQL_Get(FStandardSQL, ssoErrorIfEmpty));
    }
}

TQorDBGridEx::TQorDBGridEx(QWidget* parent)
    : TQorDBGrid2(parent)
{
}

QObject* TQorDBGridEx::DBNavObject() const
{
    // QPointer turns null once the navigator is destroyed, so callers must expect nullptr.
    return DBNav.data();
}
