#pragma once
#include "Pomrel280Export.h"
// The modal SQL editor: edits a text, the value of a field, the text of an edit control or
// the focused cell of a grid view, with syntax highlighting (SQL by default) and a find
// dialog. Given a connection, the editor can run its text there and shows the rows the
// run touched or the server's error with the caret at the error's position.
//
// Two class-level hooks let another package open the text in the external database tool
// and in the SQL console; their buttons are shown only while the hook is set.
#include "Komponenten/TavrinCommonVcl.h"
#include "platform/core/Hook.h"

#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;
class QsciScintilla;
class TFindDialog;
class TQorConnection;
class TField;

class POMREL280_EXPORT TFormEditSQL : public TQorBaseForm
{
    Q_OBJECT

public:
    explicit TFormEditSQL(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TFormEditSQL() override;

    // Opens the text in the external database tool: (text, the text is a file name, the
    // menu item or button to disable while the tool starts).
    static Hook<void(const QString& text, bool isFile, QObject* menuForDisable)> OpenInPgAdmin;
    // Opens the text in the SQL console.
    static Hook<void(const QString& sql)> OpenInSqlExec;

    QsciScintilla* Editor() const { return m_editor; }
    QString SqlText() const;
    void SetSqlText(const QString& text);

    bool ReadOnly() const { return m_readOnly; }
    // A read-only editor offers no OK: it can only be closed.
    void SetReadOnly(bool readOnly);

    // "" and "SQL": SQL; "PAS" and "DFM": Pascal; "PY": Python; "XML"; "INI"; anything
    // else: plain text.
    QString Language() const { return m_language; }
    void SetLanguage(const QString& language);
    // The highlighter's language name ("SQL", "Pascal", ...); empty for plain text.
    QString LexerLanguage() const;

    // The connection the editor's own run uses; none hides the run button.
    TQorConnection* Connection() const;
    void SetConnection(TQorConnection* connection);

    // Runs the selection, or the whole text without one, on the connection. True when the
    // server accepted it; the status line then shows the rows touched. On a server error
    // the status line shows the message and the caret stands at the error's position.
    bool RunSql();
    // The status line's text after the last run.
    QString StatusText() const;
    // Character offset into the editor's text where the last run failed; -1 when none.
    int ErrorOffset() const { return m_errorOffset; }

    // Selects the next match after the caret (or before it when searching up); false when
    // there is none (the caret stays).
    bool FindNext(const QString& text, bool matchCase, bool wholeWord, bool down = true);
    // Opens the find dialog (Ctrl+F); F3 repeats the last search.
    TFindDialog* ShowFind();

    // Shows or hides the two "open in" buttons by their hooks (also done on every show).
    void UpdateOpenButtons();

protected:
    void DoShow() override;

private:
    void selectCharRange(int from, int length);
    int caretCharOffset() const;

    QsciScintilla* m_editor = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_btOk = nullptr;
    QPushButton* m_btCancel = nullptr;
    QPushButton* m_btRun = nullptr;
    QPushButton* m_btPgAdmin = nullptr;
    QPushButton* m_btSqlExec = nullptr;
    TFindDialog* m_find = nullptr;
    QString m_lastFind;
    bool m_lastMatchCase = false;
    bool m_lastWholeWord = false;
    bool m_readOnly = false;
    QString m_language;
    QPointer<TQorConnection> m_connection;
    int m_errorOffset = -1;
};

namespace UFormEditSQL {

// Edits the value behind an object: a data-aware edit or memo (its field), a grid view
// (the field of its focused column in the current row), a plain edit or text control, an
// SQL editor widget. True when the user confirmed with OK and the value was written; a
// read-only editor writes nothing and answers false. Another object raises.
POMREL280_EXPORT bool EditSql(QObject* sqlField, bool readOnly, const QString& language,
                              TQorConnection* connection = nullptr);
// The same on a field of a dataset (the dataset goes into edit state when it must).
POMREL280_EXPORT bool EditSql(TField* field, bool readOnly, const QString& language,
                              TQorConnection* connection = nullptr);
// Edits a text under a caption: the edited text after OK, the given text otherwise.
POMREL280_EXPORT QString EditSql(const QString& caption, const QString& sqlText, bool readOnly,
                                 const QString& language, TQorConnection* connection = nullptr);

// Fills and clears RtlDialog::FEditSql and FEditSql2.
POMREL280_EXPORT void InitializeUnit();
POMREL280_EXPORT void FinalizeUnit();

} // namespace UFormEditSQL
