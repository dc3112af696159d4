/*
 * Builds a modal editor window around a Scintilla widget and uses it to change text that lives
 * elsewhere. A field or control is first reduced to a caption, a text, a read-only flag and a
 * function that writes back; Run loads a fresh form with these and shows it, and the source is
 * written only after OK. Inside the form, RunSql sends the text to the server and maps an error
 * position back into the editor, while the find dialog and F3 share FindNext and the search it
 * remembers.
 */
#include "outside/Pomrel280/UFormEditSQL.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBControls.Memo.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Gorvath280/QorDB.h"
#include "platform/core/Exception.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/db/PgError.h"
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridItems.h"
#include "platform/widgets/FindDialog.h"
#include "rtl/UQorRtl.Dialogs.h"

#include "Komponenten/QsciHeaders.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

Hook<void(const QString& text, bool isFile, QObject* menuForDisable)> TFormEditSQL::OpenInPgAdmin;
Hook<void(const QString& sql)> TFormEditSQL::OpenInSqlExec;

TFormEditSQL::TFormEditSQL(QObject* owner, QWidget* parent)
    : TQorBaseForm(owner, parent)
{
    setObjectName(QStringLiteral("FormEditSQL"));
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);

    m_editor = new QsciScintilla(this);
    m_editor->setObjectName(QStringLiteral("Editor"));
    m_editor->setUtf8(true);
    m_editor->setMarginLineNumbers(0, true);
    m_editor->setMarginWidth(0, QStringLiteral("00000"));
    m_editor->setAutoIndent(true);
    m_editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(m_editor, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lbStatus"));
    m_status->setTextFormat(Qt::PlainText); // server messages are data, never markup
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    m_btRun = button("btRun", QStringLiteral("Ausführen"));
    auto* btFind = button("btFind", QStringLiteral("Suchen"));
    m_btPgAdmin = button("btOpenInPgAdmin", QStringLiteral("In pgAdmin öffnen"));
    m_btSqlExec = button("btOpenInSqlExec", QStringLiteral("In SQL-Abfragen öffnen"));
    buttons->addStretch(1);
    m_btOk = button("btn1", QStringLiteral("OK"));
    m_btCancel = button("btn2", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons);

    m_btRun->setVisible(false);
    connect(m_btRun, &QPushButton::clicked, this, [this] { RunSql(); });
    connect(btFind, &QPushButton::clicked, this, [this] { ShowFind(); });
    // The hooks run code of another package: an error there is shown, never passed
    // through Qt's frames.
    connect(m_btPgAdmin, &QPushButton::clicked, this, [this] {
        try {
            // The hook is asked again at the click, because it may have been cleared after the
            // button was last shown.
            if (const auto open = OpenInPgAdmin.Get())
                (*open)(SqlText(), false, m_btPgAdmin);
        } catch (const std::exception& e) {
            m_status->setText(QString::fromUtf8(e.what()));
        }
    });
    connect(m_btSqlExec, &QPushButton::clicked, this, [this] {
        try {
            if (const auto open = OpenInSqlExec.Get())
                (*open)(SqlText());
        } catch (const std::exception& e) {
            m_status->setText(QString::fromUtf8(e.what()));
        }
    });
    connect(m_btOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(m_btCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { ShowFind(); });
    auto* again = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(again, &QShortcut::activated, this, [this] {
        // F3 searches down even after an upward search, because FindNext does not remember the
        // direction.
        if (!m_lastFind.isEmpty())
            FindNext(m_lastFind, m_lastMatchCase, m_lastWholeWord, true);
    });

    SetLanguage(QString());
    UpdateOpenButtons();
}

TFormEditSQL::~TFormEditSQL() = default;

QString TFormEditSQL::SqlText() const
{
    return m_editor->text();
}

void TFormEditSQL::SetSqlText(const QString& text)
{
    m_editor->setText(text);
    m_editor->setModified(false);
}

void TFormEditSQL::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_editor->setReadOnly(readOnly);
    m_btOk->setVisible(!readOnly);
    m_btCancel->setText(readOnly ? QStringLiteral("Schließen") : QStringLiteral("Abbrechen"));
}

// Keeps the language as given but picks the lexer by a trimmed upper-case copy: " pas " highlights
// as Pascal while Language() still returns it with its spaces. An unknown name such as "TXT"
// leaves the lexer null, which setLexer takes as plain text.
void TFormEditSQL::SetLanguage(const QString& language)
{
    m_language = language;
    const QString l = language.trimmed().toUpper();
    QsciLexer* lexer = nullptr;
    if (l.isEmpty() || l == QLatin1String("SQL"))
        lexer = new QsciLexerSQL(m_editor);
    else if (l == QLatin1String("PAS") || l == QLatin1String("DFM"))
        lexer = new QsciLexerPascal(m_editor);
    else if (l == QLatin1String("PY"))
        lexer = new QsciLexerPython(m_editor);
    else if (l == QLatin1String("XML"))
        lexer = new QsciLexerXML(m_editor);
    else if (l == QLatin1String("INI"))
        lexer = new QsciLexerProperties(m_editor);
    // The previous lexer is fetched before the switch and deleted after it. It is a child of the
    // editor, so without the delete it would stay alive until the editor goes. On the first call
    // it is null, and deleting null does nothing.
    QsciLexer* old = m_editor->lexer();
    if (lexer)
        lexer->setFont(m_editor->font());
    m_editor->setLexer(lexer);
    delete old;
}

QString TFormEditSQL::LexerLanguage() const
{
    const QsciLexer* lexer = m_editor->lexer();
    return lexer ? QString::fromLatin1(lexer->language()) : QString();
}

TQorConnection* TFormEditSQL::Connection() const
{
    return m_connection.data();
}

void TFormEditSQL::SetConnection(TQorConnection* connection)
{
    m_connection = connection;
    m_btRun->setVisible(connection != nullptr);
}

// Measures to the start of the selection, whichever end the caret is at, because RunSql needs the
// place where the text it sends begins. Scintilla gives a byte position, which is turned into
// characters: just behind a leading "ä" the position is 2 and the result is 1.
int TFormEditSQL::caretCharOffset() const
{
    const long pos = m_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    return int(m_editor->SendScintilla(QsciScintillaBase::SCI_COUNTCHARACTERS, 0UL, pos));
}

void TFormEditSQL::selectCharRange(int from, int length)
{
    // Scintilla counts bytes of UTF-8; the server and the callers count characters.
    const long start = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVE, 0UL, long(from));
    // The length is walked from start in characters as well; adding it to a byte position would
    // stop short over umlauts. A length of 0 makes both ends equal and leaves just a caret.
    const long end = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVE, static_cast<unsigned long>(start),
                                             long(length));
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(start), end);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
}

bool TFormEditSQL::RunSql()
{
    // Cleared first, so the early returns and a successful run leave no offset from an older
    // failure.
    m_errorOffset = -1;
    // The connection is held in a QPointer, so one destroyed while the editor is open also ends up
    // here.
    if (!m_connection) {
        m_status->setText(QStringLiteral("Keine Verbindung zum Ausführen"));
        return false;
    }
    const bool selection = m_editor->hasSelectedText();
    const QString sql = selection ? m_editor->selectedText() : SqlText();
    // Server positions count from the start of the text that was sent, so running a selection
    // needs the offset of its first character.
    const int base = selection ? caretCharOffset() : 0;
    // Only this test uses the trimmed text. The SQL is sent as it stands, since cutting leading
    // blanks would shift the error position.
    if (sql.trimmed().isEmpty()) {
        m_status->setText(QStringLiteral("Kein SQL zum Ausführen"));
        return false;
    }
    try {
        // Connecting happens on demand and inside the try, so a failed connect shows in the status
        // line like a failed statement.
        if (!m_connection->Connected())
            m_connection->Connect();
        const qint64 rows = m_connection->GetQorDatabase().ExecSql(sql);
        m_status->setText(QStringLiteral("Ausgeführt: %1 Zeile(n) betroffen").arg(rows));
        return true;
    } catch (const EPgError& e) {
        // This handler stands before the general one because std::exception offers neither a
        // position nor an SQLSTATE. An empty server message falls back to what().
        QString text = e.Info().message.isEmpty() ? QString::fromUtf8(e.what()) : e.Info().message;
        if (e.Position() > 0) {
            // The position is one-based: if the selection starts at character 20 and the server
            // reports 5, the offset is 20 + 5 - 1 = 24. The status line still says 5, counted
            // within the text that was sent.
            m_errorOffset = base + e.Position() - 1;
            text += QStringLiteral("  (Position %1)").arg(e.Position());
            // This collapses a selection to a caret, so another run without selecting again sends
            // the whole text.
            selectCharRange(m_errorOffset, 0);
            m_editor->setFocus();
        }
        if (!e.Info().sqlState.isEmpty())
            text = e.Info().sqlState + QStringLiteral(": ") + text;
        m_status->setText(text);
    } catch (const std::exception& e) {
        m_status->setText(QString::fromUtf8(e.what()));
    }
    return false;
}

QString TFormEditSQL::StatusText() const
{
    return m_status->text();
}

bool TFormEditSQL::FindNext(const QString& text, bool matchCase, bool wholeWord, bool down)
{
    // An empty search text is refused before the remembered search is overwritten, so F3 keeps the
    // last usable one.
    if (text.isEmpty())
        return false;
    m_lastFind = text;
    m_lastMatchCase = matchCase;
    m_lastWholeWord = wholeWord;
    if (!down && m_editor->hasSelectedText()) {
        // Searching up starts before the current match, not inside it.
        int line = 0, index = 0, lineTo = 0, indexTo = 0;
        m_editor->getSelection(&line, &index, &lineTo, &indexTo);
        m_editor->setCursorPosition(line, index);
    }
    // The two false arguments turn off regular expressions and wrapping: the text is taken
    // literally, and the search stops at the end of the document, or at its start when going up.
    return m_editor->findFirst(text, false, matchCase, wholeWord, false, down);
}

TFindDialog* TFormEditSQL::ShowFind()
{
    if (!m_find) {
        m_find = new TFindDialog(this);
        m_find->setObjectName(QStringLiteral("FindDialog"));
        m_find->OnFind = [this](TFindDialog* d) {
            const TFindDialog::TOptions o = d->Options();
            FindNext(d->FindText(), o & TFindDialog::frMatchCase, o & TFindDialog::frWholeWord, o & TFindDialog::frDown);
        };
    }
    // A selection within one line is offered as the search text; one with a line break leaves the
    // dialog's text alone.
    if (m_editor->hasSelectedText() && !m_editor->selectedText().contains(u'\n'))
        m_find->SetFindText(m_editor->selectedText());
    const QPoint at = mapToGlobal(QPoint(40, 40));
    m_find->SetLeft(at.x());
    m_find->SetTop(at.y());
    m_find->Execute(this);
    return m_find;
}

void TFormEditSQL::UpdateOpenButtons()
{
    m_btPgAdmin->setVisible(bool(OpenInPgAdmin));
    m_btSqlExec->setVisible(bool(OpenInSqlExec));
}

void TFormEditSQL::DoShow()
{
    UpdateOpenButtons();
    TQorBaseForm::DoShow();
}

namespace UFormEditSQL {

namespace {

// Shows the editor modally (through the answerer seam) and returns its modal result.
int Run(TFormEditSQL& form, const QString& caption, const QString& text, bool readOnly, const QString& language,
        TQorConnection* connection)
{
    form.setWindowTitle(caption);
    form.SetLanguage(language);
    form.SetSqlText(text);
    form.SetReadOnly(readOnly);
    form.SetConnection(connection);
    form.UpdateOpenButtons();
    TShownDialog record;
    record.Kind = TShownDialogKind::Input;
    record.Caption = caption;
    record.Text = text;
    record.DefaultResult = readOnly ? int(mrCancel) : int(mrOk);
    if (!readOnly)
        record.Buttons.append({QStringLiteral("OK"), mrOk, false, {}});
    record.Buttons.append({readOnly ? QStringLiteral("Schließen") : QStringLiteral("Abbrechen"), mrCancel, false, {}});
    const int result = UQorDialogAnswerer::Execute(form, record, [&form] { return form.ShowModal(); });
    // A dialog that ends without a choice counts as cancelled, so the callers leave the source
    // alone.
    return result == mrNone ? int(mrCancel) : result;
}

std::unique_ptr<TFormEditSQL> NewForm()
{
    // Created without an owner and held by the unique_ptr. Callers keep the form beyond Run
    // because they read SqlText() after the dialog has closed.
    return std::unique_ptr<TFormEditSQL>(TForm::Create<TFormEditSQL>(nullptr));
}

// The value a field object stands for: read it, write it back.
struct TTarget
{
    QString Caption;
    QString Text;
    bool ReadOnly = false;
    // Holds a raw pointer to the field or control, which must therefore live until the dialog has
    // closed and the text is written.
    std::function<void(const QString&)> Write;
};

TTarget FieldTarget(TField* field)
{
    TTarget t;
    t.Caption = field->FieldName();
    t.Text = field->AsString();
    TDataSet* ds = field->DataSet();
    t.ReadOnly = field->ReadOnly() || (ds && !ds->CanModify());
    t.Write = [field](const QString& text) {
        // The dataset enters edit state only at the write, so a cancelled dialog leaves it as it
        // was. A row already being edited or inserted is not started again, and the changed row is
        // not posted here.
        TDataSet* ds = field->DataSet();
        if (ds && ds->State() != dsEdit && ds->State() != dsInsert)
            ds->Edit();
        field->SetAsString(text);
    };
    return t;
}

TTarget ResolveTarget(QObject* sqlField)
{
    if (!sqlField)
        throw Exception(QStringLiteral("EditSql: kein Feld angegeben"));
    // Data-aware controls are tested first so that the value travels through the field and its
    // dataset. One without a field falls through to the tests further down.
    if (auto* memo = qobject_cast<TQorDBMemo*>(sqlField); memo && memo->Field())
        return FieldTarget(memo->Field());
    if (auto* edit = qobject_cast<TQorDBEdit*>(sqlField); edit && edit->Field())
        return FieldTarget(edit->Field());
    if (auto* view = qobject_cast<TGridBandedView*>(sqlField)) {
        const int column = view->FocusedColumn();
        TDataSet* ds = view->DataSource() ? view->DataSource()->DataSet() : nullptr;
        // With 3 columns only the indexes 0 to 2 pass. A missing data source, dataset, column or
        // field all end in the exception below.
        TField* field = (ds && column >= 0 && column < view->ColumnCount())
                            ? ds->FindField(view->Column(column).FieldName)
                            : nullptr;
        if (!field)
            throw Exception(QStringLiteral("EditSql: die Ansicht \"%1\" hat keine fokussierte Feldspalte")
                                .arg(view->objectName()));
        return FieldTarget(field);
    }
    TTarget t;
    t.Caption = sqlField->objectName();
    if (auto* sci = qobject_cast<QsciScintilla*>(sqlField)) {
        t.Text = sci->text();
        t.ReadOnly = sci->isReadOnly();
        t.Write = [sci](const QString& text) { sci->setText(text); };
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(sqlField)) {
        t.Text = plain->toPlainText();
        t.ReadOnly = plain->isReadOnly();
        t.Write = [plain](const QString& text) { plain->setPlainText(text); };
    } else if (auto* rich = qobject_cast<QTextEdit*>(sqlField)) {
        // Read and written as plain text, so formatting in the control is gone after OK.
        t.Text = rich->toPlainText();
        t.ReadOnly = rich->isReadOnly();
        t.Write = [rich](const QString& text) { rich->setPlainText(text); };
    } else if (auto* line = qobject_cast<QLineEdit*>(sqlField)) {
        t.Text = line->text();
        t.ReadOnly = line->isReadOnly();
        t.Write = [line](const QString& text) { line->setText(text); };
    } else {
        throw Exception(QStringLiteral("EditSql: \"%1\" (%2) hat keinen Text zum Bearbeiten")
                            .arg(sqlField->objectName(), QString::fromLatin1(sqlField->metaObject()->className())));
    }
    return t;
}

bool EditTarget(const TTarget& target, bool readOnly, const QString& language, TQorConnection* connection)
{
    const bool ro = readOnly || target.ReadOnly;
    auto form = NewForm();
    // The read-only flag is tested beside the result, so a read-only target stays unwritten even
    // if the dialog comes back with mrOk.
    if (Run(*form, target.Caption, target.Text, ro, language, connection) != mrOk || ro)
        return false;
    // Runs after OK even when the text is unchanged, so a browsing dataset still goes into edit
    // state.
    target.Write(form->SqlText());
    return true;
}

} // namespace

bool EditSql(QObject* sqlField, bool readOnly, const QString& language, TQorConnection* connection)
{
    return EditTarget(ResolveTarget(sqlField), readOnly, language, connection);
}

bool EditSql(TField* field, bool readOnly, const QString& language, TQorConnection* connection)
{
    if (!field)
        throw Exception(QStringLiteral("EditSql: kein Feld angegeben"));
    return EditTarget(FieldTarget(field), readOnly, language, connection);
}

QString EditSql(const QString& caption, const QString& sqlText, bool readOnly, const QString& language,
                TQorConnection* connection)
{
    auto form = NewForm();
    // Cancel, read-only and OK without a change give the same text, so callers cannot tell them
    // apart.
    if (Run(*form, caption, sqlText, readOnly, language, connection) != mrOk || readOnly)
        return sqlText;
    return form->SqlText();
}

void InitializeUnit()
{
    // The hook signatures carry no connection, so the default null applies and editors opened
    // through them show no run button.
    RtlDialog::FEditSql = [](QObject* sqlField, bool readOnly, const QString& language) {
        return EditSql(sqlField, readOnly, language);
    };
    RtlDialog::FEditSql2 = [](const QString& caption, const QString& sqlText, bool readOnly, const QString& language) {
        return EditSql(caption, sqlText, readOnly, language);
    };
}

void FinalizeUnit()
{
    // The lambdas belong to this package, so the hooks must not outlive it.
    RtlDialog::FEditSql = nullptr;
    RtlDialog::FEditSql2 = nullptr;
}

} // namespace UFormEditSQL
