#pragma once
// The rights flags of one main-menu entry (`mm_checkrights`, `mm_inheritedrights`,
// `mm_readonly`), edited in a small dialog. The main-menu editor reaches it through the
// host's export EditMenuBerech.
#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class TQorDatabase;

class TFormMenuRights : public QDialog
{
    Q_OBJECT

public:
    // Reads the entry's flags; raises when the entry does not exist.
    TFormMenuRights(TQorDatabase& db, int menuId, QWidget* parent = nullptr);

    QCheckBox* CheckRights() const { return m_checkRights; }
    QCheckBox* InheritedRights() const { return m_inheritedRights; }
    QCheckBox* ReadOnly() const { return m_readOnly; }

    // Writes the flags back to the entry.
    void Save();

    // Opens the dialog for the entry (through the dialog answerer) and saves on OK; true
    // when saved. An unattended run does not open it.
    static bool Execute(TQorDatabase& db, int menuId, QWidget* parent = nullptr);

private:
    TQorDatabase& m_db;
    int m_menuId;
    QCheckBox* m_checkRights;
    QCheckBox* m_inheritedRights;
    QCheckBox* m_readOnly;
    QString m_caption;
    QDialogButtonBox* m_buttons = nullptr;
};
