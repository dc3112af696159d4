/*
 * Edits the three rights flags of one menu entry in a modal dialog. The constructor reads the row
 * and fills the check boxes, Execute shows the dialog, and Save writes the boxes back after OK.
 * Nothing is written before that, so a cancelled dialog leaves the row as it was.
 */
#include "host/FormMenuRights.h"

#include "outside/Gorvath280/QorDB.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/PlainText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

TFormMenuRights::TFormMenuRights(TQorDatabase& db, int menuId, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
    , m_menuId(menuId)
{
    setObjectName(QStringLiteral("FormMenuRights"));
    // The caption is the translated text if mm_textno is above 0, otherwise mm_text. nullif turns
    // an empty translation into NULL so that coalesce moves on: text number 12 with an empty
    // translation shows mm_text, and a row with neither shows an empty caption.
    const TPgResult r = db.Select(
        QStringLiteral("SELECT coalesce(nullif(CASE WHEN coalesce(mm_textno, 0) > 0 THEN lang_text(mm_textno) END, ''), "
                       "mm_text, ''), mm_checkrights, mm_inheritedrights, mm_readonly FROM mainmenu WHERE mm_id = :id"),
        {menuId});
    if (r.RowCount() == 0)
        throw Exception(QStringLiteral("Den Menüpunkt %1 gibt es nicht").arg(menuId));
    setWindowTitle(QStringLiteral("Berechtigungen: %1").arg(r.Value(0, 0).toString()));

    auto* layout = new QVBoxLayout(this);
    m_caption = r.Value(0, 0).toString();
    layout->addWidget(PlainText::NewLabel(QStringLiteral("Menüpunkt %1: %2").arg(menuId).arg(m_caption), this));
    m_checkRights = new QCheckBox(QStringLiteral("Rechte prüfen"), this);
    m_inheritedRights = new QCheckBox(QStringLiteral("Rechte vom übergeordneten Menüpunkt erben"), this);
    m_readOnly = new QCheckBox(QStringLiteral("Nur lesen"), this);
    // A flag that is NULL in the table shows as unchecked, and saving then stores false.
    m_checkRights->setChecked(r.Value(0, 1).toBool());
    m_inheritedRights->setChecked(r.Value(0, 2).toBool());
    m_readOnly->setChecked(r.Value(0, 3).toBool());
    layout->addWidget(m_checkRights);
    layout->addWidget(m_inheritedRights);
    layout->addWidget(m_readOnly);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(MessageDialog::ButtonCaption(mbOK), QDialogButtonBox::AcceptRole);
    buttons->addButton(MessageDialog::ButtonCaption(mbCancel), QDialogButtonBox::RejectRole);
    // Kept so that Execute can describe the buttons in the dialog record.
    m_buttons = buttons;
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TFormMenuRights::Save()
{
    // All three flags are written, changed or not, so a change made elsewhere while the dialog was
    // open is overwritten.
    m_db.ExecSql(QStringLiteral("UPDATE mainmenu SET mm_checkrights = :check, mm_inheritedrights = :inherited, "
                                "mm_readonly = :readonly WHERE mm_id = :id"),
                 {m_checkRights->isChecked(), m_inheritedRights->isChecked(), m_readOnly->isChecked(), m_menuId});
}

bool TFormMenuRights::Execute(TQorDatabase& db, int menuId, QWidget* parent)
{
    // Built before the unattended check, so an unknown menu id raises in an unattended run too.
    TFormMenuRights dialog(db, menuId, parent);
    if (QorApplication::Unattended()) {
        TavrinUtils::LogUnattended(QStringLiteral("Berechtigungen des Menüpunkts %1 nicht bearbeitet").arg(menuId), false);
        return false;
    }
    TShownDialog record;
    record.Kind = TShownDialogKind::Input;
    record.Caption = dialog.windowTitle();
    record.Text = QStringLiteral("Menüpunkt %1: %2").arg(menuId).arg(dialog.m_caption);
    record.DefaultResult = mrOk;
    UQorDialogAnswerer::NameButtons(*dialog.m_buttons, record);
    if (UQorDialogAnswerer::ExecuteDialog(dialog, record) != mrOk)
        return false;
    dialog.Save();
    return true;
}
