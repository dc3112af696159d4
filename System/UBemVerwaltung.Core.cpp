/*
 * Supplies the SQL for the texts in belarzu, from module to group to text, and converts group
 * names for it. The column aliases link the statements: zu_tform_m of a module row is the
 * parameter of GroupStatement, and zu_tform_g, zu_gruppe_gp1 and zu_gruppe_gp2 of a group row are
 * those of TextStatement. Renaming an alias therefore means renaming the matching parameter. A
 * group is stored as "main.sub" in one column, which ComposeGroup builds and the statements split.
 */
#include "System/UBemVerwaltung.h"

namespace UBemVerwaltung {

QString ModuleStatement()
{
    // Module names join their field alias by equal names without case: a "_" in a class
    // name is no wildcard.
    return QStringLiteral(
        "SELECT DISTINCT ON (b.zu_tform) b.dbrid, b.zu_tform AS zu_tform_m,\n"
        "       coalesce(CASE WHEN fa.cap = 'xtt' || fa.fa_textno THEN NULL ELSE fa.cap END, lang_text(15721)) AS tform_name\n"
        "  FROM belarzu b\n"
        "  LEFT JOIN LATERAL (SELECT lang_text(f.fa_textno) AS cap, f.fa_textno FROM fieldalias f\n"
        "                      WHERE lower(f.fa_fieldname) = lower(b.zu_tform) AND f.fa_textno IS NOT NULL\n"
        "                      ORDER BY f.fa_tablename NULLS FIRST LIMIT 1) fa ON true\n"
        " ORDER BY b.zu_tform, b.dbrid");
}

QString GroupStatement()
{
    // The gp columns hold the raw parts, while zu_gruppe_part2 shows a caption when there is no
    // sub group: "A" gives gp2 '' and part2 lang_text(29314). DISTINCT ON keeps the row with the
    // lowest dbrid of each group.
    return QStringLiteral(
        "SELECT DISTINCT ON (zu_tform, zu_gruppe) dbrid, zu_tform AS zu_tform_g, zu_gruppe AS zu_gruppe_g,\n"
        "       split_part(coalesce(zu_gruppe, ''), '.', 1) AS zu_gruppe_gp1,\n"
        "       split_part(coalesce(zu_gruppe, ''), '.', 1) AS zu_gruppe_part1,\n"
        "       split_part(coalesce(zu_gruppe, ''), '.', 2) AS zu_gruppe_gp2,\n"
        "       coalesce(nullif(split_part(coalesce(zu_gruppe, ''), '.', 2), ''), lang_text(29314)) AS zu_gruppe_part2\n"
        "  FROM belarzu\n"
        " WHERE zu_tform = :zu_tform_m\n"
        " ORDER BY zu_tform, zu_gruppe, dbrid");
}

QString TextStatement()
{
    // ILIKE compares without case but reads the group parameters as patterns, so "%" and "_" in
    // them must be escaped, as LiteralPattern does. The caption for a missing sub group is turned
    // back into ''.
    return QStringLiteral(
        "SELECT b.dbrid, b.zu_id, b.zu_tform, b.zu_gruppe,\n"
        "       split_part(coalesce(b.zu_gruppe, ''), '.', 1) AS zu_gruppe_part1,\n"
        "       split_part(coalesce(b.zu_gruppe, ''), '.', 2) AS zu_gruppe_part2,\n"
        "       GetFieldAlias(b.zu_tform) AS tform_name, coalesce(b.zu_gruppe, lang_text(10084)) AS gruppe_name,\n"
        "       b.zu_tit, b.zu_txt1, b.zu_txt1_rtf, b.zu_spr_key, lang_text(s.s_sprach) AS sprache_lang, b.zu_readonly,\n"
        "       CASE WHEN b.zu_readonly THEN 'clInfoBk' ELSE '' END AS \"zu_tit_QorColor\"\n"
        "  FROM belarzu b\n"
        "  LEFT JOIN adkspco s ON s.s_spr_key = b.zu_spr_key\n"
        " WHERE coalesce(b.zu_tform, '') = coalesce(CAST(:zu_tform_g AS text), '')\n"
        "   AND split_part(coalesce(b.zu_gruppe, ''), '.', 1) ILIKE coalesce(CAST(:zu_gruppe_gp1 AS text), '')\n"
        "   AND split_part(coalesce(b.zu_gruppe, ''), '.', 2) ILIKE\n"
        "       CASE WHEN CAST(:zu_gruppe_gp2 AS text) = lang_text(29314) THEN '' ELSE coalesce(CAST(:zu_gruppe_gp2 AS text), '') END\n"
        " ORDER BY b.zu_spr_key, b.zu_tit, b.zu_id");
}

QString LanguageStatement()
{
    return QStringLiteral("SELECT spr_key, sortnr FROM (SELECT NULL::varchar AS spr_key, 1 AS sortnr\n"
                          "  UNION ALL SELECT spr_key, dbrid FROM sprach) x ORDER BY sortnr");
}

QVariant ComposeGroup(const QString& mainGroup, const QString& subGroup)
{
    const QString main = mainGroup.trimmed();
    const QString sub = subGroup.trimmed();
    // "A" and "B" give "A.B", and "A" alone gives "A". A sub group alone gives ".B", which still
    // splits back into '' and "B". Two blank parts give an invalid QVariant instead of an empty
    // text.
    QString g = main;
    if (!sub.isEmpty())
        g += u'.' + sub;
    return g.isEmpty() ? QVariant() : QVariant(g);
}

QString LiteralPattern(const QString& part)
{
    QString p;
    p.reserve(part.size());
    for (const QChar c : part) {
        // Backslash is PostgreSQL's default escape character in patterns, so it must be escaped
        // itself: "a_1%" becomes "a\_1\%".
        if (c == u'\\' || c == u'%' || c == u'_')
            p += u'\\';
        p += c;
    }
    return p;
}

} // namespace UBemVerwaltung
