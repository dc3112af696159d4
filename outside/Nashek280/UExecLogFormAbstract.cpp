/*
 * Builds the tabs of the log window with two read-only text views, and keeps recent control lines
 * in a static ring that does not depend on a window. PutActiveLine overwrites the slot at
 * ActivePos and moves on, so in a full ring that slot holds the oldest line, and ActiveListInOrder
 * starts there.
 */
#include "outside/Nashek280/UExecLogFormAbstract.h"

#include "outside/Nashek280/UMainMenuAbstract.h"

#include <QRegularExpression>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

Hook<void(const QString& line)> TExecLogFormAbstract::ActiveListAdd;
QString TExecLogFormAbstract::ActiveList[TExecLogFormAbstract::ActiveListSize];
int TExecLogFormAbstract::ActivePos = 0;
bool TExecLogFormAbstract::LogActiveControls = false;
bool TExecLogFormAbstract::LogApplicationEvents = false;

TExecLogFormAbstract::TExecLogFormAbstract(QObject* owner)
    : TQorBaseForm(owner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
    const auto page = [this](const char* name, const QString& caption) {
        auto* w = new QWidget(PageControl1);
        w->setObjectName(QLatin1String(name));
        PageControl1->addTab(w, caption);
        return w;
    };
    const auto richEdit = [](QWidget* page, const char* name) {
        auto* edit = new QTextEdit(page);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        edit->setAcceptRichText(false);
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(edit);
        return edit;
    };
    tsTextLog = page("tsTextLog", QStringLiteral("TAVRIN Log [P]"));
    Z48Log = richEdit(tsTextLog, "Z48Log");
    Z48Log->setLineWrapMode(QTextEdit::NoWrap);
    tsSQLLog = page("tsSQLLog", QStringLiteral("SQL Log [L]"));
    edLog = richEdit(tsSQLLog, "edLog");
    tsControls = page("tsControls", QStringLiteral("Controls [O]"));
    tiAutoload = new QTimer(this);
    tiAutoload->setObjectName(QStringLiteral("tiAutoload"));
    // Only the interval is set here; the timer does not fire until something starts it.
    tiAutoload->setInterval(2000);
}

TExecLogFormAbstract::~TExecLogFormAbstract() = default;

// The entry is cleared only when it names this window, so another log window registered meanwhile
// stays known.
void TExecLogFormAbstract::DoDestroy()
{
    // The main form forgets the window that goes.
    if (HauptFormAbstract* main = HauptFormAbstract::Instance(); main && main->LogForm() == this)
        main->SetLogForm(nullptr);
    TQorBaseForm::DoDestroy();
}

void TExecLogFormAbstract::PutActiveLine(const QString& line)
{
    ActiveList[ActivePos] = line;
    ActivePos = (ActivePos + 1) % ActiveListSize;
}

void TExecLogFormAbstract::ClearActiveList()
{
    // The texts are emptied as well as the position, because ActiveListInOrder recognises unused
    // slots by their empty text.
    for (QString& line : ActiveList)
        line.clear();
    ActivePos = 0;
}

QStringList TExecLogFormAbstract::ActiveListInOrder()
{
    QStringList lines;
    for (int i = 0; i < ActiveListSize; ++i) {
        const QString& line = ActiveList[(ActivePos + i) % ActiveListSize];
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

void TExecLogFormAbstract::HighlightText(QTextEdit* edit, int startPos, const QString& keyword, const QColor& colour,
                                         bool markRow, bool wholeWord)
{
    if (!edit || keyword.isEmpty())
        return;
    // Escaped so that the keyword is taken literally: "a.b" does not find "axb".
    QString pattern = QRegularExpression::escape(keyword);
    if (wholeWord)
        pattern = QStringLiteral("\\b") + pattern + QStringLiteral("\\b");
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    QTextCharFormat format;
    format.setForeground(colour);
    QTextCursor found(edit->document());
    found.setPosition(qMax(0, startPos));
    while (true) {
        // The search goes on from the end of the selection in found, so each round moves past the
        // previous match.
        found = edit->document()->find(expression, found);
        if (found.isNull())
            break;
        // Stretching the selection to the end of the line also skips later matches there, which
        // are coloured already: in "a key b key" all from the first "key" on is coloured.
        if (markRow)
            found.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        found.mergeCharFormat(format);
    }
}
