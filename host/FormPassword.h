#pragma once
// The password prompt of the login: the login described, the reason for asking again, a
// hidden edit and German OK/Abbrechen buttons. It runs through the dialog answerer like
// every other dialog; an unattended run never asks.
#include "host/HostLogin.h"

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;

class TFormPassword : public QDialog
{
    Q_OBJECT

public:
    explicit TFormPassword(const QString& prompt, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return m_edit; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

    // The password for the login, or a null string when the user cancels (or nobody can
    // be asked). An empty answer is an empty, not a null, string.
    static QString Ask(const THostLogin& login, const QString& reason);

private:
    QLineEdit* m_edit;
    QDialogButtonBox* m_buttons;
};
