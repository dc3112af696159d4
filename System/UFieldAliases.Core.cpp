// The statement and the row rules of the field-alias window.
#include "System/UFieldAliases.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

namespace UFieldAliases {

// The LEFT JOIN keeps aliases that have no line on the server; s.k1 is null for them, so
// sync_state gets false as its first argument. IS NOT DISTINCT FROM also pairs a null table name
// with a null one, which "=" would not. The two tests on fa_constraints differ on purpose of use:
// sync_state counts the marker anywhere in the text, while QorGray is true only when the whole
// text equals :Text0Deleted.
QString ServSql1Statement()
{
    // The server state is one line per alias on the central sync database: field, table and
    // time stamp separated by "=" ("#" counts as "="); a line deleted there begins with "*"
    // and so matches no alias.
    return QStringLiteral(
        "SELECT tsystem.sync_state(s.k1 IS NOT NULL, s.stamp, coalesce(f.fa_modified, f.modified_date, f.insert_date),\n"
        "                          coalesce(f.fa_constraints LIKE '%*DELETED*%', false)) AS sync_state,\n"
        "       f.*, lang_text(f.fa_textno) AS \"fa_textnoLang\",\n"
        "       coalesce(f.fa_constraints = :Text0Deleted, false) AS \"QorGray\",\n"
        "       tsystem.hint_text(f.fa_hint) AS \"fa_hintLang\"\n"
        "  FROM fieldalias f\n"
        "  LEFT JOIN tsystem.sync_server_text_rows(CAST(:ServerState AS text), 2, 'TFormSyncro.ServerState.fieldalias') s\n"
        "         ON s.k1 = f.fa_fieldname AND s.k2 IS NOT DISTINCT FROM f.fa_tablename\n"
        " ORDER BY f.fa_fieldname");
}

QStringList DisplayFormats()
{
    return {QStringLiteral("#,##0.00"),       QStringLiteral("#,##0.0000"),     QStringLiteral("#,##0.00  BASIS_W"),
            QStringLiteral("#,##0.0000  BASIS_W"), QStringLiteral("0.00"),      QStringLiteral("0.0000"),
            QStringLiteral("0.00 %"),         QStringLiteral("0.0000%"),        QStringLiteral("0.00 BASIS_W"),
            QStringLiteral("0.0000 BASIS_W")};
}

QString LinkModulesHelp()
{
    return QStringLiteral("[370]                                             - Link-Text\n"
                          "Modulname=TFormEinkauf    - Form-Klasse\n"
                          "ld_code=\"E\"                                - Konstante\n"
                          "ld_auftg=ld_auftg                      - Parameter\n"
                          "ld_pos=@ld_pos                         - optionaler Parameter\n"
                          "[123]\n"
                          "...");
}

// Works on the current record through its field objects and posts nothing itself; BeforePost calls
// it so that the cleaned values go out with the post that is already under way.
void TrimTextFields(TDataSet& ds)
{
    for (TField* field : ds.Fields()) {
        switch (field->DataType()) {
        case ftString:
        case ftWideString:
        case ftFixedChar:
        case ftMemo:
        case ftWideMemo:
            break;
        default:
            continue;
        }
        // A Null field already has the form that an empty text is turned into, so there is nothing
        // to write.
        if (field->ReadOnly() || field->Calculated() || field->IsNull())
            continue;
        const QString text = field->AsString();
        const QString trimmed = text.trimmed();
        // Three outcomes: "  " becomes Null, " ab " becomes "ab", and "ab" is not written at all.
        if (trimmed.isEmpty())
            field->SetValue(QVariant());
        else if (trimmed != text)
            field->SetValue(trimmed);
    }
}

// A name of exactly 40 characters passes, one of 41 is too long.
bool NameTooLong(const QString& fieldName)
{
    return fieldName.size() > kMaxNameLength;
}

int SyncStateImage(const QVariant& state)
{
    if (state.isNull() || !state.isValid())
        return 135;
    // toInt gives 0 for a text that is no number, and 0 is the state without an image; the flag
    // keeps the two apart.
    bool ok = false;
    const int s = state.toInt(&ok);
    if (!ok)
        return 135;
    switch (s) {
    case 2: return 292;
    case 1: return 296;
    case -1: return 298;
    case 0: return -1;
    default: return 135;
    }
}

} // namespace UFieldAliases
