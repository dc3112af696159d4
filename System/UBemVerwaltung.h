#pragma once
// Remark texts (belarzu): prepared text blocks per module (form class), group
// ("main" or "main.sub") and language, browsed as modules, their groups and the texts of
// the chosen group, in the window TFormBelArzu.
#include "outside/Heskel280/UModulForm.h"

#include <QString>
#include <QVariant>

class QLineEdit;
class QPlainTextEdit;
class TQorGridView;
class TServSQL2;

namespace UBemVerwaltung {

// The statements of the four datasets.
QString ModuleStatement();
QString GroupStatement();
QString TextStatement();
QString LanguageStatement();
// zu_gruppe from the two part edits: the trimmed main group, then "." and the trimmed
// subgroup when that is not empty. Null when both are empty.
QVariant ComposeGroup(const QString& mainGroup, const QString& subGroup);
// A group part as an ILIKE pattern that matches only itself ("%" and "_" in a name are
// no wildcards).
QString LiteralPattern(const QString& part);

} // namespace UBemVerwaltung

class TFormBelArzu : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormBelArzu(QObject* owner);
    ~TFormBelArzu() override;

    TServSQL2* ServSQLModule = nullptr;
    TServSQL2* ServSQLGruppe = nullptr;
    TServSQL2* SqlBelarzu = nullptr;
    TServSQL2* ServSQL__Sprach = nullptr;
    TQorGridView* gridModule = nullptr;
    TQorGridView* gridGruppe = nullptr;
    TQorGridView* GridBelarzuCX = nullptr;
    QLineEdit* zu_gruppe_part1 = nullptr;
    QLineEdit* zu_gruppe_part2 = nullptr;
    QLineEdit* zu_tit = nullptr;

    // Loads the module list and the texts of its first group.
    void LoadLists();
    // Shows the texts of the selected group; a main-group row (allSubgroups) shows those of
    // all its subgroups.
    void ShowGroup(bool allSubgroups);
    // Writes the group from the part edits into the current text (only when it differs).
    void GroupPartChange();
    // The read-only state of the current text: name and delete locked.
    void AfterScrollText();

private:
    void AfterInsertText();
    void BeforeDeleteText();
};
