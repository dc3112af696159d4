#include "host/FormMenuRights.h"

#include "outside/Gorvath280/QorDB.h"
#include "platform/core/Exception.h"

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
    const TPgResult r = db.Select(
        QStringLiteral("SELECT coalesce(nullif(CASE WHEN coalesce(mm_textno, 0) > 0 THEN lang_text(mm_textno) END, ''), "
                       "mm_text, ''), mm_checkrights, mm_inheritedrights, mm_readonly FROM mainmenu WHERE mm_id = :id"),
        {menuId});
    if (r.RowCount() == 0)
        throw Exception(QStringLiteral("Den Menüpunkt %1 gibt es nicht").arg(menuId));
    setWindowTitle(QStringLiteral("Berechtigungen: %1").arg(r.Value(0, 0).toString()));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Menüpunkt %1: %2").arg(menuId).arg(r.Value(0, 0).toString()), this));
    m_checkRights = new QCheckBox(QStringLiteral("Rechte prüfen"), this);
    m_inheritedRights = new QCheckBox(QStringLiteral("Rechte vom übergeordneten Menüpunkt erben"), this);
    m_readOnly = new QCheckBox(QStringLiteral("Nur lesen"), this);
    m_checkRights->setChecked(r.Value(0, 1).toBool());
    m_inheritedRights->setChecked(r.Value(0, 2).toBool());
    m_readOnly->setChecked(r.Value(0, 3).toBool());
    layout->addWidget(m_checkRights);
    layout->addWidget(m_inheritedRights);
    layout->addWidget(m_readOnly);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TFormMenuRights::Save()
{
    m_db.ExecSql(QStringLiteral("UPDATE mainmenu SET mm_checkrights = :check, mm_inheritedrights = :inherited, "
                                "mm_readonly = :readonly WHERE mm_id = :id"),
                 {m_checkRights->isChecked(), m_inheritedRights->isChecked(), m_readOnly->isChecked(), m_menuId});
}

void TFormMenuRights::Execute(TQorDatabase& db, int menuId, QWidget* parent)
{
    TFormMenuRights dialog(db, menuId, parent);
    if (dialog.exec() == QDialog::Accepted)
        dialog.Save();
}
