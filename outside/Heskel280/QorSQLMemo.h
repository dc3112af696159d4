#pragma once
#include "Heskel280Export.h"
// The shared SQL memo: an editor with SQL highlighting, line numbers and brace matching.
// Positions are counted in characters of the text (the editor itself counts bytes of
// UTF-8), so callers can select and append as they do in a plain memo.
#include "Komponenten/QsciHeaders.h"

#include <QStringList>

class HESKEL280_EXPORT TQorSQLMemo : public QsciScintilla
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)

public:
    explicit TQorSQLMemo(QWidget* parent = nullptr);

    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }
    QStringList Lines() const;
    void AppendLines(const QStringList& lines);

    int SelStart() const;
    int SelLength() const;
    QString SelText() const { return selectedText(); }
    // Selects `length` characters from `start` (clamped to the text) and shows them.
    void SetSelection(int start, int length);
    // Length of the text in characters.
    int TextLength() const;

    // Selects the next match after the caret; false when there is none.
    bool FindNext(const QString& text, bool matchCase, bool wholeWord);

    static void RegisterClasses();
    static void UnregisterClasses();

private:
    long toBytes(int chars) const;
    int toChars(long bytes) const;
};
