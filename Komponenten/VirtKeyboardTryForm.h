#pragma once
#include "Brevant280Export.h"
// A small window to try a keyboard layout of the table of layouts: a line edit and a memo
// that the database keyboard serves, the keyboard shown below them. The host opens it from
// its menu bar and for its --keyboard option.
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class TQorKeyboard;

class BREVANT280_EXPORT TVirtKeyboardTryForm : public QWidget
{
    Q_OBJECT

public:
    // Loads the layout by name; raises the layout's load error, and an error when the
    // table has no such layout.
    explicit TVirtKeyboardTryForm(const QString& layoutName, QWidget* parent = nullptr);

    TQorKeyboard* Keyboard() const { return m_keyboard; }
    QLineEdit* LineEdit() const { return m_line; }
    QPlainTextEdit* Memo() const { return m_memo; }

private:
    TQorKeyboard* m_keyboard = nullptr;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_memo = nullptr;
};
