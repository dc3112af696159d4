/*
 * Builds a search window that stays open beside its owner and reports each search request through
 * a callback. The controls themselves hold the search text, direction and check states; the stored
 * options supply their initial state and the hide and disable bits. Execute may be called
 * repeatedly on the same object, since closing only hides it.
 */
#include "platform/widgets/FindDialog.h"

#include "platform/ui/EventBoundary.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Suchen"));
    setModal(false);
    auto* label = new QLabel(QStringLiteral("Suchen &nach:"), this);
    m_text = new QLineEdit(this);
    label->setBuddy(m_text);
    m_wholeWord = new QCheckBox(QStringLiteral("Nur &ganzes Wort"), this);
    m_matchCase = new QCheckBox(QStringLiteral("Groß-/&Kleinschreibung"), this);
    m_direction = new QGroupBox(QStringLiteral("Richtung"), this);
    m_up = new QRadioButton(QStringLiteral("&Aufwärts"), m_direction);
    m_down = new QRadioButton(QStringLiteral("A&bwärts"), m_direction);
    auto* dirLayout = new QHBoxLayout(m_direction);
    dirLayout->addWidget(m_up);
    dirLayout->addWidget(m_down);
    m_findNext = new QPushButton(QStringLiteral("&Weitersuchen"), this);
    m_findNext->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_text, 0, 1);
    grid->addWidget(m_findNext, 0, 2);
    auto* checks = new QVBoxLayout;
    checks->addWidget(m_wholeWord);
    checks->addWidget(m_matchCase);
    grid->addLayout(checks, 1, 0);
    grid->addWidget(m_direction, 1, 1);
    grid->addWidget(cancel, 1, 2, Qt::AlignTop);

    connect(m_findNext, &QPushButton::clicked, this, [this] { Find(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CloseDialog(); });
    connect(m_text, &QLineEdit::textChanged, this, [this] { m_findNext->setEnabled(!m_text->text().isEmpty()); });
    // The edit starts empty and has sent no textChanged yet, so the button's first state is set by
    // hand.
    m_findNext->setEnabled(false);
    applyOptions();
}

QString TFindDialog::FindText() const
{
    return m_text->text();
}

void TFindDialog::SetFindText(const QString& text)
{
    m_text->setText(text);
}

TFindDialog::TOptions TFindDialog::Options() const
{
    // The three bits the user can change are dropped from the stored set and read back from the
    // controls; the hide and disable bits pass through. With 0x041 stored, choosing up and ticking
    // whole word gives 0x044.
    TOptions o = m_options & ~(frDown | frMatchCase | frWholeWord);
    if (m_down->isChecked())
        o |= frDown;
    if (m_matchCase->isChecked())
        o |= frMatchCase;
    if (m_wholeWord->isChecked())
        o |= frWholeWord;
    return o;
}

void TFindDialog::SetOptions(TOptions options)
{
    m_options = options;
    applyOptions();
}

void TFindDialog::applyOptions()
{
    m_down->setChecked(m_options & frDown);
    // Both radio buttons are set because they exclude each other: Qt ignores unchecking the one
    // that is checked, so switching to up works only by checking m_up.
    m_up->setChecked(!(m_options & frDown));
    m_matchCase->setChecked(m_options & frMatchCase);
    m_wholeWord->setChecked(m_options & frWholeWord);
    m_matchCase->setVisible(!(m_options & frHideMatchCase));
    m_wholeWord->setVisible(!(m_options & frHideWholeWord));
    m_direction->setVisible(!(m_options & frHideUpDown));
    m_matchCase->setEnabled(!(m_options & frDisableMatchCase));
    m_wholeWord->setEnabled(!(m_options & frDisableWholeWord));
    m_direction->setEnabled(!(m_options & frDisableUpDown));
}

void TFindDialog::Execute(QWidget* parentWindow)
{
    QWidget* window = parentWindow ? parentWindow->window() : nullptr;
    // Reparenting hides a widget, so it is done only when the owner window really changes, and
    // before show. The tool flag is passed again because setParent replaces the window flags.
    if (parentWidget() != window)
        setParent(window, Qt::Tool);
    move(m_left, m_top);
    show();
    raise();
    m_text->setFocus();
    m_text->selectAll();
}

void TFindDialog::CloseDialog()
{
    hide();
}

void TFindDialog::Find()
{
    // The handler runs inside the boundary so that an error it throws does not travel through Qt's
    // signal code.
    if (OnFind)
        EventBoundary::Run([this] { OnFind(this); });
}
