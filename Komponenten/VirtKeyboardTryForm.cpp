#include "Komponenten/VirtKeyboardTryForm.h"

#include "Komponenten/QorKeyboard.h"
#include "Komponenten/VirtKeyErrors.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TVirtKeyboardTryForm::TVirtKeyboardTryForm(const QString& layoutName, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormVirtKeyboardTry"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Bildschirmtastatur - %1").arg(layoutName));

    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("Die Tasten schreiben in das Feld mit dem Fokus."), this);
    hint->setTextFormat(Qt::PlainText);
    m_line = new QLineEdit(this);
    m_line->setObjectName(QStringLiteral("EditLine"));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("EditMemo"));
    m_memo->setFixedHeight(90);
    m_keyboard = new TQorKeyboard(this);
    // The panel stays below the edits instead of moving under each one, and stays visible
    // while the focus goes from one edit to the other.
    m_keyboard->SetOptions(m_keyboard->Options() & ~TVirtKeyOptions(koPositionAtControl | koControlVisible));
    layout->addWidget(hint);
    layout->addWidget(m_line);
    layout->addWidget(m_memo);
    layout->addWidget(m_keyboard, 0, Qt::AlignLeft);
    layout->addStretch(1);

    m_keyboard->SetLayoutName(layoutName);
    if (m_keyboard->KeyCount() == 0)
        throw EVirtKeyError(QStringLiteral("Das Tastatur-Layout \"%1\" gibt es nicht oder es hat keine Tasten")
                                .arg(VirtKeyErrorText::Excerpt(layoutName)));
    m_keyboard->setFixedSize(m_keyboard->size()); // the layout gives the panel the size of its keys
    m_keyboard->RegisterControl(m_line);
    m_keyboard->RegisterControl(m_memo);
    m_keyboard->show();
    m_line->setFocus();
}
