/*
 * Loads one synchronisation set from the central and the local database, pairs the rows by sync_id
 * and gives each listed row a state such as new, conflict, older or really modified. SyncroSetOf
 * describes a table, SyncroTableInit turns that description into SQL, and comparePasses hides what
 * needs no action and stores the states in cached columns. UpOrDownLoad then walks the listed
 * rows: CheckNewer decides, transferRow hands over to the ImpExp routines. Set, FCompareMode,
 * oneonly and the two list queries are shared by these steps, so a transfer or a row deletion
 * relies on a load having run before.
 */
#include "System/USyncro.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/ULoadForm.h"
#include "Komponenten/USysModule.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/GorvathUtils.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/core/Exception.h"
#include "platform/db/PgError.h"
#include "platform/ui/KeyState.h"
#include "rtl/ULogHelper.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <climits>

using namespace UImpExp;

namespace USyncro {

// The position in this array is the set index that SyncroSetOf receives, so an entry added or
// moved here needs the same change in the synctable_ constants. An empty table name marks a
// separator, for which SyncroSetOf returns no set. Fewer entries than synctable_Count would leave
// null pointers at the end.
const TSyncroTableMenuEntry cSyncroTableMenu[synctable_Count] = {
    {"dbupdates", "DB-UPDATES (dbupdates)"},
    {"text0", "TEXT (text0)"},
    {"fieldalias", "FIELDALIAS (fieldalias)"},
    {"mainmenu", "MAINMENU (mainmenu)"},
    {"runtimeforms", "RUNTIMEFORMS (runtimeforms)"},
    {"sondfunc", "SONDFUNC (sondfunc)"},
    {"systemsqlstatement", "StandardSQL (systemsqlstatement)"},
    {"f2standard", "STANDARDF2 (f2standard)"},
    {"f2poss", "F2 (f2poss f2rck runtimeforms)"},
    {"", "--"},
    {"picndoku", "DOKIMAGES & STEMPEL (picndoku)"},
    {"dokutypes", "DOKUTYPES (dokutypes)"},
    {"doksealsql", "DOKSEALSCRIPTS (doksealsql)"},
    {"recnocommentkategorie", "RECNOCOMMENTSKAT (recnocommentkategorie)"},
    {"", "--"},
    {"reports", "REPORTS (reports *_datasets *_afterrep runtimeforms)"},
    {"report_links", "REPORT-LINKS (report_links)"},
    {"report_translations", "REPORT-ÜBERSETZUNG (report_translations)"},
    {"", "--"},
    {"SettingsDyn", "Dynamische Einstellungen (SettingsDyn)"},
    {"edi", "EDI (edi)"},
    {"", "--"},
    {"dosqluserselect", "ABFRAGEGENERATOR (dosqluserselect)"},
    {"olapbisettings", "OLAP.BI (olapbisettings)"},
    {"", "--"},
    {"component_options", "OPTIONS (component_options)"},
    {"gridlayout", "GRID-LAYOUT (gridlayout)"},
    {"gridfilter", "GRID-FILTER (gridfilter)"},
    {"helpindex", "HILFE (helpindex)"},
    {"", "--"},
    {"keyboard_shortcuts", "ShortCuts (keyboard_shortcuts)"},
    {"keyboard_layouts", "Keyboard-Layouts (keyboard_layouts)"},
};

// The list is built once, on the first call, and handed out by reference, so callers share one
// object and must not expect a copy of their own.
const QStringList& DiffableFields()
{
    static const QStringList list{
        "upd_sql",    "upd_txt",       "text0_sync",    "mm_sql",       "rtf_textdfm",    "rtf_script",
        "rtf_changetext", "sf_cond",   "f2s_query",     "f2s_regConfig", "f2_query",      "f2_config",
        "f2rckfields", "f2_changetext", "dt_dbridsql",  "r_sql",        "r_changetext",   "rt_text",
        "rt_kundtext", "sd_config",    "fa_linkmodules", "edi_text",    "edi_sql_statement", "sql_sql",
        "sql_sqlselect", "sql_descr",  "co_value",      "kbsc_comment", "kblay_data"};
    return list;
}

// Unlike the list in DiffableFields this one is built at program start, so initialisers of global
// objects in other source files must not rely on it being filled already.
const QStringList cNoDiffFields{
    "dbrid",      "insert_by",    "insert_date",   "modified_by",   "modified_date",  "sync_iddummy", "sync_key2",
    "sync_state", "sync_depend",  "sync_users",    "f2_id",         "f2r_id",         "r_id",         "anzdetail",
    "r_blob",     "rds_id",       "rds_r_id",      "rla_id",        "r_stamp",        "mm_macro",     "mm_checkrights",
    "mm_inheritedrights", "dss_id", "dss_pd_id",   "pd_id",         "pd_blob",        "pd_parentid",  "pd_nodeident",
    "pd_blobprv", "pd_cmmnt",     "sf_id",         "rl_id",         "upd_donedat",    "upd_donedat_", "rt_id",
    "rt_kundtext", "r_stamp",     "hi_id",         "kbsc_id",       "kblay_id"};

namespace {

// Wraps a German text with the text number 0; the two messages that have a number of their own,
// 31185 and 31186, call makeText directly.
QString text0(const QString& german)
{
    return TavrinCommon::makeText(0, german);
}

// Text of a value for the compare of change times and the lists.
QString varText(const QVariant& v)
{
    // NULL and an empty text both become an empty string here. Where that difference matters, as
    // in CompareFieldContent, the caller has to test isNull itself.
    if (v.isNull() || !v.isValid())
        return {};
    // The milliseconds stay in the text because comparePasses compares change times as text:
    // 10:00:00.100 and 10:00:00.200 must count as different.
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Hex digits keep every byte distinguishable, whereas a plain conversion to text could map
    // different bytes to the same characters.
    if (v.metaType().id() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray().toHex());
    return v.toString();
}

// Gives an invalid date when neither format fits. The callers test isValid and treat an unreadable
// time as a case of its own: comparePasses takes the local row as newer, CheckNewer takes the
// source as older and asks.
QDateTime varDateTime(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    QDateTime d = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return d;
}

// Groups the digits the German way whatever the system locale is, so 12345 is shown as 12.345.
QString fmtN(qint64 n)
{
    return QLocale(QLocale::German).toString(n);
}

// Milliseconds since the first call, from a timer that is started on that call. Only differences
// between two readings mean anything. It is the default of the Clock member, which can be replaced
// by another function.
qint64 defaultClock()
{
    static QElapsedTimer t;
    if (!t.isValid())
        t.start();
    return t.elapsed();
}

// Accepts a real boolean as well as the texts t, true and 1, ignoring case and surrounding blanks.
// NULL and anything else, such as "yes", count as false, so a view without a clear mark never
// makes a row deleted or locked.
bool isTrue(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return false;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    const QString s = v.toString().trimmed().toLower();
    return s == u"t" || s == u"true" || s == u"1";
}

// Comma, semicolon and blank separate equally and runs of them count once: "a, b;;c" gives a, b
// and c, without empty entries.
QStringList splitList(const QString& text)
{
    QStringList out;
    for (const QString& s : text.split(QRegularExpression(QStringLiteral("[,; ]+")), Qt::SkipEmptyParts))
        out << s.trimmed();
    return out;
}

} // namespace

// The SQL expression that identifies a row on both sides. IDQuery wins over IDField, and IDField
// over SyncIDField: gridfilter has both of the first two and yields its itemdata_syncid call. A
// plain column comes back with the placeholder "*.", for example "*.r_stamp", which the caller
// must replace by a table prefix or remove before the text reaches the database.
QString TSyncroSet::IdentityExpression() const
{
    if (!IDQuery.isEmpty())
        return IDQuery;
    if (!IDField.isEmpty())
        return QStringLiteral("*.") + IDField;
    return QStringLiteral("*.") + SyncIDField;
}

// Names the column that UpOrDownLoad looks at before a download to decide whether the question
// about customer data is due. For report_links it is r_kunde, which the view takes from the joined
// reports table. The name must be a column of the view, otherwise the question is skipped there.
QString TSyncroSet::GuardKundeColumn() const
{
    const QString t = UpdatingTable.toLower();
    if (t == u"dbupdates")
        return QStringLiteral("upd_kunde");
    if (t == u"f2poss")
        return QStringLiteral("f2_kunde");
    if (t == u"reports" || t == u"report_links")
        return QStringLiteral("r_kunde");
    return QStringLiteral("sync_user");
}

// Builds the description of one set from its menu index. The text k goes into the statements
// behind LIKE as it is, so the caller must pass a finished SQL literal, as LoadSyncroTableData
// does with EscapeString. An index outside the menu throws, and a separator gives nullopt.
std::optional<TSyncroSet> SyncroSetOf(int index, const QString& k)
{
    if (index < 0 || index >= synctable_Count)
        throw Exception(QStringLiteral("ListBoxSyncSelect: unbekannter Index %1\n\nTSyncroTableItems und cSyncroTableMenu überprüfen")
                            .arg(index));
    TSyncroSet s;
    s.ItemIndex = index;
    // Sets the four values that each table needs. The last one may be a column such as r_deleted
    // or a whole condition such as mm_kunde = 'DELETED'. Both work, because it is placed before AS
    // "Deleted" in the select list and joined with OR in the customer condition.
    const auto item = [&](const char* table, const char* stamp, const char* modified, const QString& deleted) {
        s.UpdatingTable = QString::fromLatin1(table);
        s.SyncIDField = QString::fromLatin1(stamp);
        s.DateField = QString::fromLatin1(modified);
        s.DeletedField = deleted;
    };
    switch (index) {
    case synctable_dbupdates:
        item("dbupdates", "upd_id", "modified_date", {});
        // Excluded fields are ignored by the compare and also passed on to the table transfer. The
        // date on which an update was done belongs to one database, so a difference in it must not
        // make the row count as changed.
        s.NotThisFields = "upd_donedat";
        s.SyncSQL = "SELECT * FROM dbupdates WHERE upd_id = :sync_id";
        // The alias qorred marks locked updates. comparePasses reads it by that name and keeps
        // locked local updates in the list even when both sides are equal, so renaming the alias
        // would hide them.
        s.ViewStatement = "SELECT &SyncFields, upd_id, upd_bez, upd_minver, upd_txt, upd_projekt, upd_sql, upd_kunde, upd_sperr, upd_sperr AS qorred, \n"
                          "  upd_donedat IS NOT NULL AS upd_donedat_, upd_donedat IS NULL AND current_database() <> &sync_db AS upd_donedat__qorred, \n"
                          "  upd_parent, (SELECT upd_bez FROM dbupdates AS x WHERE x.upd_id = dbupdates.upd_parent) AS parent_pez \n"
                          "FROM dbupdates WHERE upd_kunde IS NULL OR upd_kunde LIKE "
            + k + " ORDER BY upd_bez, upd_id ";
        break;
    case synctable_text0:
        // This table has no deletion column: a deleted text is recognised by the content *DELETED*
        // in t_feld0.
        item("text0", "t_nr", "t_modified", "t_feld0 = E'*DELETED*'");
        s.ShowIDField = true;
        s.HiddenFields = "t_feld1";
        s.NotThisFields = "t_kundtxt,t_kundtxt0,t_kundtxt1,t_kundtxt2,t_kundtxt3,t_kundtxt4,t_kundtxt5,t_kundtxt6,t_kundtxt7,t_kundtxt8";
        s.SyncSQL = "SELECT * FROM text0 WHERE t_nr = :sync_id";
        s.ViewStatement = "SELECT &SyncFields, t_nr, t_feld0::VARCHAR, t_feld3::VARCHAR, t_feld1::VARCHAR, text0_GetSync(t_nr) AS text0_sync, t_modified \n"
                          "FROM text0 ORDER BY t_nr ";
        break;
    case synctable_fieldalias:
        // The table has no single identifying column, so the identity is the alias sync_id that
        // SyncFieldsText creates from IDQuery. transferRow reads the key from the list under this
        // name, which is why sync_id stands here in place of a real column.
        item("fieldalias", "sync_id", "fa_modified", "fa_constraints LIKE E'%*DELETED*%'");
        s.ShowIDField = true;
        // PostgreSQL's concat treats NULL as empty text, so an entry without a table name still
        // gets an identity, such as "name#". The character # keeps the two parts apart.
        s.IDQuery = "concat(fa_fieldname, '#', fa_tablename)";
        s.HiddenFields = "fa_linkmodules,fa_editformat,fa_imageindex,fa_wawipos_map";
        s.NotThisFields = "fa_stamp";
        s.SyncSQL = "SELECT * FROM fieldalias WHERE &IDQuery = :sync_id";
        s.ViewStatement = "SELECT &SyncFields, fa_fieldname, fa_tablename, lang_text(fa_textno) AS _text, fa_modified, fa_linkmodules, fa_displayformat, fa_editformat, fa_imageindex, fa_constraints, fa_wawipos_map \n"
                          "FROM fieldalias ORDER BY fa_fieldname, fa_tablename ";
        break;
    case synctable_mainmenu:
        item("mainmenu", "mm_stamp", "mm_modified", "mm_kunde = 'DELETED'");
        // A second key beside the stamp. A row whose stamp is unknown on the other side but whose
        // mm_id already exists there gets the state NewConflict in place of New.
        s.KeyConflict = "mm_id";
        s.HiddenFields = "+mm_id";
        s.NotThisFields = "mm_macro,mm_inheritedrights,mm_checkrights,mm_picture";
        s.ViewStatement = "SELECT &SyncFields, mm_id, mm_description, lang_text(mm_textno) AS _text, mm_action, mm_library, mm_proc, mm_formclassname, mm_kunde, mm_stamp, mm_modified, mm_config, mm_sql \n"
                          "FROM mainmenu ORDER BY mm_id ";
        break;
    case synctable_runtimemorms:
        item("runtimeforms", "rtf_stamp", "rtf_modified", "rtf_table = 'DELETED'");
        s.KeyConflict = "rtf_id";
        s.HiddenFields = "rtf_changetext";
        s.NotThisFields = "rtf_localmodified";
        s.ViewStatement = "SELECT &SyncFields, rtf_id, rtf_stamp, rtf_modified, rtf_table, rtf_text::VARCHAR, rtf_changetext, COALESCE(rtf_blanksql, False) AS \"isSQL\", rtf_script, rtf_textdfm, /*rtf_localmodified AS lm,*/ rtf_table='DELETED' AS qorgray \n"
                          "FROM runtimeforms ORDER BY rtf_table, rtf_text ";
        break;
    case synctable_sondfunc:
        item("sondfunc", "sf_stamp", "sf_modified", {});
        s.NotThisFields = "sf_id";
        s.ViewStatement = "SELECT &SyncFields, sf_id, sf_txtnr, lang_text(sf_txtnr) AS _text, sf_stamp, sf_modified, sf_sqltable, sf_formclass, sf_cond \n"
                          "FROM sondfunc ORDER BY sf_sqltable, _text ";
        break;
    case synctable_systemsqlstatement:
        item("systemsqlstatement", "sql_stamp", "sql_modified", "sql_deleted");
        // Name and minimum version together form the second key, so the same statement for two
        // different minimum versions is not reported as a conflict.
        s.KeyConflict = "concat(sql_name, '*', sql_minver)";
        s.NotThisFields = "sql_macro";
        s.SyncSQL = "SELECT * FROM systemsqlstatement WHERE sql_stamp = :sync_id";
        s.ViewStatement = "SELECT &SyncFields, sql_stamp, sql_name, sql_minver, sql_modified, sql_descr, sql_sql, sql_sqlselect, sql_deleted \n"
                          "FROM systemsqlstatement ORDER BY sql_name, sql_minver ";
        break;
    case synctable_f2standard:
        item("f2standard", "f2s_stamp", "f2s_modified", {});
        s.KeyConflict = "f2s_name";
        s.ViewStatement = "SELECT &SyncFields, f2s_stamp, f2s_name, lang_text(f2s_name) AS _text, f2s_modified, f2s_query, f2s_regConfig, f2s_drstype \n"
                          "FROM f2standard ORDER BY f2s_name ";
        break;
    case synctable_f2poss:
        item("f2poss", "f2_stamp", "f2_modified", "f2_deleted");
        s.KeyConflict = "concat(modulname, '*', feldname, '*', fastf2)";
        s.HiddenFields = "lm,vartxtnr,f2_changetext,f2_groupname,f2_drstype,*f2rckfields,runtimeforms,f2_standard,f2_standardsql";
        // These are the row's own ids, the local edit mark and similar columns. They are split
        // into single names by excludedFields and ignored by the compare.
        s.NotThisFields = "f2_id,f2_localmodified,f2_macro,f2_uniquekey,f2r_id,f2r_f2_id";
        // exists() around the test itself would always be true, and untyped literals leave
        // IfThen without a type: the test decides, the texts are typed.
        s.Dependency = "SELECT NullIf(IfThen(:f2_standard::VARCHAR IS NULL OR exists(SELECT true FROM f2standard WHERE f2s_name = :f2_standard::VARCHAR), ''::TEXT, 'SF2 ') \n"
                       " || IfThen(:runtimeforms::INTEGER IS NULL OR exists(SELECT true FROM runtimeforms WHERE rtf_id = :runtimeforms::INTEGER), ''::TEXT, 'RTF '), '')";
        s.ViewStatement = "SELECT &SyncFields, f2_id, modulname, feldname, vartxtnr, pos, fastf2, lang_text(vartxtnr) AS _text, f2_stamp, \n"
                          "  f2_modified, f2_localmodified AS lm, f2_deleted, f2_kunde, f2_changetext, runtimeforms, f2_standard, f2_standardsql, f2_query, f2_groupname, f2_config, f2_drstype, \n"
                          "  (SELECT array_to_string(array_agg(concat(f2r_f2rckfieldn,' > ',f2r_forcomponent,'.'||f2r_forfield) ORDER BY f2r_pos), E'\\n')::TEXT FROM f2rck WHERE f2r_f2_id=f2_id) AS f2rckfields, \n"
                          "  NOT fastf2 AND NOT exists(SELECT true FROM f2rck WHERE f2r_f2_id = f2_id) AND NOT (feldname = '%') AND coalesce(feldname, '') NOT ILIKE 'INFOBT' AND coalesce(f2_standard::TEXT, '0') NOT IN ('21455', '1456', '1457', '1458', '1489', '21459') AS f2rckfields_qorred \n"
                          "FROM f2poss WHERE (f2_kunde IS NULL OR f2_kunde LIKE "
            + k + " OR f2_kunde='DELETED') \nORDER BY modulname, feldname ";
        break;
    case synctable_picndoku:
        item("picndoku", "pd_stamp", "pd_modified", {});
        s.NotThisFields = "pd_id,pd_parentid,pd_nodeident,pd_blobprv,pd_cmmnt,pd_archive,pd_revision_id,pd_dmsremotefiledoktype,pd_dmsremotearchiv,pd_dmsremotefile,pd_dmshash,pd_dms_delayed_upload,pd_dms_delayed_info,pd_external_dms_id,pd_external_dms_updated,pd_external_dms_changed";
        s.ViewStatement = "SELECT &SyncFields, pd_path, pd_stamp, pd_modified \n"
                          "FROM picndoku WHERE pd_tablename='dokseals' AND insert_by='TAVRIN' ORDER BY pd_path ";
        break;
    case synctable_dokutypes:
        item("dokutypes", "dt_id", "dt_modified", {});
        s.ShowIDField = true;
        s.NotThisFields = "dt_workflow,dt_stamp,dt_stamp_save,dt_config,dt_auto_revision,dt_auto_rev_period,dt_da_name,dt_da_name_archive,dt_write_once,dt_archive_default,dt_autoexportpath,dt_external_dms_dokutype";
        s.SyncSQL = "SELECT * FROM dokutypes WHERE dt_id = :sync_id";
        s.ViewStatement = "SELECT &SyncFields, dt_id, dt_modified, dt_descr, dt_abteilung, dt_parentnodeid, dt_config, dt_display_limit, dt_linkto, dt_linkforms, dt_dokident, dt_dbridsql, dt_relateddokkeyword, dt_forcekeyword\n"
                          "FROM dokutypes WHERE dt_sync ORDER BY dt_id ";
        break;
    case synctable_DokSealSQL:
        item("doksealsql", "dss_stamp", "modified_date", {});
        s.NotThisFields = "dss_id";
        s.ViewStatement = "SELECT &SyncFields, dss_bez, dss_stamp, dss_id \nFROM doksealsql ORDER BY dss_bez ";
        break;
    case synctable_RecnoCommentKategorie:
        // The numeric key itself is the identity here, while the row's rck_stamp is excluded from
        // the compare.
        item("recnocommentkategorie", "rck_id", "rck_modified", {});
        s.HiddenFields = "+rck_id";
        s.NotThisFields = "rck_stamp";
        s.SyncSQL = "SELECT * FROM recnocommentkategorie WHERE rck_id = :sync_id";
        s.ViewStatement = "SELECT &SyncFields, rck_id, rck_column, rck_b, rck_gruppe, rck_mapto, rck_modified \n"
                          "FROM recnocommentkategorie WHERE true ORDER BY rck_id ";
        break;
    case synctable_reports:
        item("reports", "r_stamp", "r_modified", "r_deleted");
        s.NotThisFields = "r_id,r_visible,r_localmodified,r_blob,f_fr,anzdetail,rds_id,rds_r_id,rla_id";
        s.ViewStatement = "SELECT &SyncFields, (r_modulname||COALESCE('  '||r_kunde, '~'))::VARCHAR AS modulname, r_descr, lang_text(r_descr) AS _text, r_detail, r_stamp, r_modified, r_localmodified AS lm, r_deleted, r_kunde, \n"
                          "  r_minver, r_changetext, r_sql, exists(SELECT true FROM report_afterrep WHERE rla_after_r_stamp = r_stamp) AS \"IsAfterRep\" \n"
                          "FROM reports WHERE (r_kunde IS NULL OR r_kunde LIKE "
            + k + " OR r_kunde='DELETED') ORDER BY \"IsAfterRep\" DESC, r_modulname, _text ";
        break;
    case synctable_report_links:
        item("report_links", "rl_stamp", "rl_modified", {});
        s.HiddenFields = "rl_r_stamp";
        s.NotThisFields = "rl_id";
        // The list joins reports for display, but this statement reads the bare table, so a full
        // compare and the transfer see the columns of report_links alone.
        s.SyncSQL = "SELECT * FROM report_links WHERE rl_stamp = :sync_id";
        s.Dependency = "SELECT true FROM reports WHERE r_stamp = :rl_r_stamp";
        s.ViewStatement = "SELECT &SyncFields, rl_stamp, rl_modified, rl_modulname, rl_r_stamp, r_descr, lang_text(r_descr) AS descr, r_detail, lang_text(rl_customtxtno) AS rl_customtxtno, rl_customdetail, r_kunde \n"
                          "FROM report_links LEFT JOIN reports ON r_stamp = rl_r_stamp WHERE NOT r_deleted AND (r_kunde IS NULL OR r_kunde LIKE "
            + k + " OR r_kunde='DELETED') ORDER BY rl_modulname, r_descr, rl_r_stamp ";
        break;
    case synctable_report_translations:
        item("report_translations", "sync_id", "modified_date", {});
        // The identity combines the report's stamp, the variable name and the language. The
        // report's numeric id is not part of it, since the same report may have another r_id in
        // the other database.
        s.IDQuery = "concat_ws('~', r_stamp::VARCHAR, rt_varname, rt_spco::VARCHAR)";
        s.HiddenFields = "r_stamp";
        // r_stamp comes from the joined reports table and is no column of report_translations; it
        // is needed for the identity and for the copy step, but not as content to compare.
        s.NotThisFields = "rt_id,rt_kundtext,r_stamp";
        // The join supplies r_stamp, which the identity expression and the copy step below both
        // read. Without it &IDQuery would name an unknown column.
        s.SyncSQL = "SELECT report_translations.*, r_stamp FROM report_translations LEFT JOIN reports ON r_id = rt_r_id WHERE &IDQuery = :sync_id";
        s.Dependency = "SELECT true FROM reports WHERE r_stamp = :r_stamp";
        // The translation refers to its report by the target's id of the same stamp.
        s.CopyProc = [](TQorQuery2& source, TQorQuery2& target, bool) {
            const QVariant stamp = source.FieldValue(QStringLiteral("r_stamp"));
            const int id = target.QorConnection()->GetQorDatabase().LoadInt(
                QStringLiteral("SELECT r_id FROM reports WHERE r_stamp = :stamp"), {stamp});
            // A stamp without a report in the target stops this row with an error, because the
            // translation would otherwise be written without its report. A source row without a
            // stamp passes and gets a NULL reference in the next step.
            if (!stamp.isNull() && id == 0)
                throw Exception(QStringLiteral("RTF not found (rt_r_id)"));
            target.SetFieldValue(QStringLiteral("rt_r_id"), id == 0 ? QVariant() : QVariant(id));
        };
        s.ViewStatement = "SELECT &SyncFields, r_id, r_stamp, lang_text(r_descr) AS r_descr, rt_varname, s_spr_key, rt_text, rt_kundtext \n"
                          "FROM report_translations LEFT JOIN reports ON r_id = rt_r_id LEFT JOIN adkspco ON s_spco = rt_spco WHERE rt_text NOTNULL OR rt_kundtext NOTNULL ORDER BY sync_id ";
        break;
    case synctable_SettingsDyn:
        item("SettingsDyn", "sd_id", "modified_date", "sd_deleted");
        s.SyncSQL = "SELECT * FROM SettingsDyn WHERE sd_id = :sync_id";
        s.ViewStatement = "SELECT &SyncFields, sd_id, sd_name, sd_parentid, sd_type, sd_settingsname, sd_settingstype, sd_config, sd_vartxtnr, sd_deleted \n"
                          "FROM SettingsDyn ORDER BY sd_parentid, sd_name ";
        break;
    case synctable_edi:
        item("edi", "edi_name", "modified_date", {});
        s.ShowIDField = true;
        s.SyncSQL = "SELECT * FROM edi WHERE edi_name = :sync_id";
        s.ViewStatement = "SELECT &SyncFields, edi_name, edi_text, edi_sql_statement \nFROM edi ORDER BY edi_name ";
        break;
    case synctable_doSqluserselect:
        item("dosqluserselect", "sus_name", "sus_modified", {});
        s.ShowIDField = true;
        s.SyncSQL = "SELECT * FROM dosqluserselect WHERE sus_name = :sync_id";
        s.ViewStatement = "SELECT &SyncFields, sus_name, sus_modified \nFROM dosqluserselect ORDER BY sus_name ";
        break;
    case synctable_olapbisettings:
        item("olapbisettings", "obi_stamp", "obi_modified", {});
        // No SyncSQL is given, so a full compare builds its statement from the table name and the
        // identity column.
        s.NotThisFields = "obi_id,obi_default";
        s.ViewStatement = "SELECT &SyncFields, obi_stamp, obi_name, obi_bez, obi_modified \n"
                          "FROM olapbisettings WHERE obi_system_sync ORDER BY obi_name ";
        break;
    case synctable_component_options:
        item("component_options", "sync_id", "modified_date", {});
        s.ShowIDField = true;
        // For the item list tables IDField and ItemListIDField are handed to ImpExpItemList as the
        // two columns of the key. The identity in the list itself comes from IDQuery.
        s.IDField = "co_name";
        s.IDQuery = "itemdata_syncid(co_item, co_name)";
        s.ItemListIDField = "co_item";
        s.HiddenFields = "co_item,il_type";
        s.NotThisFields = "co_id,il_type,il_group,il_item";
        s.ViewStatement = "SELECT &SyncFields, il_type, il_group, il_item, co_id, co_item, co_name, co_value /*, gl_deleted*/ \n"
                          "FROM component_options JOIN itemlist ON il_id = co_item \n"
                          "/*WHERE co_sync*/ WHERE il_group IN ('TDashboardModul', 'Grafana')\n AND co_minr IS NULL ORDER BY il_group, il_item, il_type ";
        break;
    case synctable_gridlayout:
        item("gridlayout", "sync_id", "modified_date", "gl_deleted");
        s.ShowIDField = true;
        s.IDField = "gl_detailview";
        s.IDQuery = "itemdata_syncid(gl_item, gl_detailview)";
        s.ItemListIDField = "gl_item";
        s.HiddenFields = "gl_item,il_type";
        // The il_ columns belong to the joined itemlist table and gl_id is the row's own number,
        // so neither takes part in the compare.
        s.NotThisFields = "gl_id,il_type,il_group,il_item";
        s.ViewStatement = "SELECT &SyncFields, il_type, il_group, il_item, gl_id, gl_item, gl_detailview, gl_layout, gl_deleted \n"
                          "FROM gridlayout JOIN itemlist ON il_id = gl_item \n/*WHERE gl_sync*/ WHERE false ORDER BY il_group, il_item, il_type ";
        break;
    case synctable_gridfilter:
        item("gridfilter", "sync_id", "modified_date", "gf_deleted");
        s.IDField = "gf_description";
        s.IDQuery = "itemdata_syncid(gf_item, gf_description)";
        s.ItemListIDField = "gf_item";
        s.HiddenFields = "gf_item,il_type";
        s.NotThisFields = "gf_id,il_type,il_group,il_item";
        s.ViewStatement = "SELECT &SyncFields, il_type, il_group, il_item, gf_id, gf_item, gf_description, gf_filterhint, gf_default, gf_deleted \n"
                          "FROM gridfilter JOIN itemlist ON il_id = gf_item WHERE gf_sync ORDER BY il_group, il_item, il_type ";
        break;
    case synctable_helpindex:
        item("helpindex", "sync_id", "modified_date", "hi_deleted");
        s.ShowIDField = true;
        s.IDQuery = "itemdata_syncid(hi_item)";
        s.ItemListIDField = "hi_item";
        s.HiddenFields = "hi_item,il_type";
        s.NotThisFields = "hi_id,il_type,il_group,il_item";
        s.ViewStatement = "SELECT &SyncFields, il_type, il_group, il_item, hi_id, hi_item, hi_helplink, hi_anker, hi_deleted \n"
                          "FROM helpindex JOIN itemlist ON il_id = hi_item ORDER BY il_group, il_item, il_type ";
        break;
    case synctable_Keyboard_ShortCuts:
        item("Keyboard_ShortCuts", "sync_id", "modified_date", "kbsc_Deleted");
        s.ShowIDField = true;
        // Adds a "Kunde" column to the list and names the column that SyncroTableInit uses for the
        // &KundeQuery condition.
        s.KundeField = "kbsc_Kunde";
        // In SQL, joining with NULL gives NULL, so COALESCE keeps shortcuts without a customer
        // identifiable. Key code 112 and state 0 give 112_0, and with the customer abc they give
        // 112_0_ABC. UPPER makes the identity independent of upper and lower case.
        s.IDQuery = "UPPER(kbsc_KeyCode || '_' || kbsc_KeyState || COALESCE('_' || kbsc_Kunde, ''))";
        s.NotThisFields = "kbsc_id";
        // Both macros are filled later: in IsFullEqual for the compare, while transferRow writes
        // the identity expression into the text before handing it over.
        s.SyncSQL = "SELECT * FROM &UpdatingTable WHERE &IDQuery = :sync_id";
        s.ViewStatement = "SELECT &SyncFields, kbsc_KeyCode, kbsc_KeyState, kbsc_KeyValue, kbsc_Comment, kbsc_Kunde,  kbsc_Deleted \n"
                          "FROM Keyboard_ShortCuts WHERE &KundeQuery ORDER BY kbsc_KeyCode ";
        break;
    case synctable_Keyboard_Layouts:
        item("Keyboard_Layouts", "sync_id", "modified_date", "kblay_Deleted");
        s.ShowIDField = true;
        s.KundeField = "kblay_Kunde";
        s.IDQuery = "UPPER(kblay_Name || COALESCE('_' || kblay_Kunde, ''))";
        s.HiddenFields = "Kunde,+kblay_Kunde";
        s.NotThisFields = "kblay_id";
        s.SyncSQL = "SELECT * FROM &UpdatingTable WHERE &IDQuery = :sync_id";
        // Rows of the customer VORLAGE are listed whatever customer filter is set, because they
        // are joined to the customer condition with OR.
        s.ViewStatement = "SELECT &SyncFields, kblay_Name, kblay_Data, kblay_Kunde, kblay_Deleted \n"
                          "FROM Keyboard_Layouts WHERE &KundeQuery OR (kblay_Kunde = 'VORLAGE') ORDER BY kblay_Name ";
        break;
    default:
        return std::nullopt; // a separator
    }
    s.Dependency = s.Dependency.trimmed();
    s.KeyConflict = s.KeyConflict.trimmed();
    return s;
}

// Builds the columns that each list shares: identity, empty places for users, state, dependency
// and differences, the change time, and the dbrid and stamp columns. The view statements contain
// it as &SyncFields. The text ends with a comma, so at least one further column must follow it.
QString SyncFieldsText(const TSyncroSet& set, bool server, const QString& prefixTable)
{
    // A row without any date gets a different fallback on each side, the central one being later.
    // Such a pair therefore never counts as equal: it is listed as LocalOlder, not hidden.
    const QString fallback = server ? QStringLiteral("'02.01.2000'::TIMESTAMP") : QStringLiteral("'01.01.2000'::TIMESTAMP");
    // The NULL columns are typed so that the cache can take text and numbers afterwards. Their
    // lengths, 300 here and 50 below, are the limits to which SetSyncState cuts its texts.
    QString t = set.IdentityExpression() + QStringLiteral(" AS sync_id, NULL::VARCHAR(300) AS sync_fulldiff, ");
    if (!set.KeyConflict.isEmpty())
        t += set.KeyConflict + QStringLiteral(" AS sync_key2, ");
    t += QStringLiteral("NULL::VARCHAR(50) AS sync_users, NULL::INTEGER AS sync_state, NULL::VARCHAR(50) AS sync_depend, \n");
    // The change time is the first value present among the table's own date field, modified_date
    // and insert_date. A set without a date field contributes the word NULL, which COALESCE passes
    // over.
    t += QStringLiteral("  COALESCE(*.modified_by, *.insert_by) AS sync_user, COALESCE(")
        + (set.DateField.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("*.") + set.DateField)
        + QStringLiteral(", *.modified_date, *.insert_date::TIMESTAMP, ") + fallback + QStringLiteral(") AS sync_modified, \n");
    t += QStringLiteral("  ");
    if (!set.KundeField.isEmpty())
        t += QStringLiteral("*.") + set.KundeField + QStringLiteral(" AS \"Kunde\", ");
    if (!set.DeletedField.isEmpty())
        t += QStringLiteral("*.") + set.DeletedField + QStringLiteral(" AS \"Deleted\", ");
    t += QStringLiteral("*.dbrid, *.insert_date, *.insert_by, *.modified_date, *.modified_by, \n");
    // Resolves the placeholder: with a prefix, "*.modified_by" becomes "report_links.modified_by",
    // without one just "modified_by". The replacement covers the whole text, so an expression in
    // the set must not contain "*." with another meaning.
    return t.replace(QStringLiteral("*."), prefixTable.isEmpty() ? QString() : prefixTable + u'.');
}

// Puts the set's view statement into a query, fills its macros and opens it. The query must
// already have its connection, as the values are escaped through it. LoadSyncroTable calls it once
// for each side with the same set.
void SyncroTableInit(TQorQuery2& query, const TSyncroSet& set, bool server, const TSyncroFilter& filter)
{
    TQorDatabase& db = query.QorConnection()->GetQorDatabase();
    // Joined tables may have columns of the same name, such as modified_by, so the shared columns
    // then need the table name in front. The test looks for the word JOIN anywhere in the
    // statement, a comment included.
    const bool join = set.ViewStatement.contains(QStringLiteral("JOIN"), Qt::CaseInsensitive);
    const QString fields = SyncFieldsText(set, server, join ? set.UpdatingTable : QString());
    QString sql = set.ViewStatement;
    // The generated columns already end with a comma, and a second one from the view statement
    // would be a syntax error.
    sql.replace(QRegularExpression(QStringLiteral("&SyncFields,"), QRegularExpression::CaseInsensitiveOption),
                QStringLiteral("&SyncFields "));
    query.Close();
    query.SetSQL(sql);
    // The version limits the update scripts only. For other tables, or with no version entered,
    // the empty text removes a filter left from the previous load.
    query.SetFilterSQL(set.ItemIndex == synctable_dbupdates && !filter.Version.trimmed().isEmpty()
                           ? QStringLiteral("upd_minver<=") + db.EscapeString(filter.Version.trimmed())
                           : QString());
    // The macro names are known only once the statement is set. Each macro is filled only if the
    // statement contains it, so a view uses just those it needs.
    const QStringList macros = query.MacroNames();
    const auto has = [&](const char* name) { return macros.contains(QLatin1String(name), Qt::CaseInsensitive); };
    const auto set_ = [&](const char* name, const QString& v) {
        for (TPgMacro& m : query.Macros())
            if (m.Name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                m.SetValue(v);
    };
    if (has("UpdatingTable"))
        set_("UpdatingTable", set.UpdatingTable);
    if (has("SyncFields"))
        set_("SyncFields", fields);
    if (has("IDQuery"))
        set_("IDQuery", set.IdentityExpression().replace(QStringLiteral("*."), join ? set.UpdatingTable + u'.' : QString()));
    // The customer condition lets through rows without a customer, rows matching the filter and,
    // where the set has a deletion mark, deleted rows. With the filter % for shortcuts it reads
    // (kbsc_Kunde IS NULL OR kbsc_Kunde LIKE '%' OR kbsc_Deleted).
    if (has("KundeQuery")) {
        const QString kunde = db.EscapeString(filter.Kunde);
        QString q;
        if (set.DeletedField == u"DELETED")
            q = QStringLiteral("(%1 IS NULL OR %1 LIKE %2 OR %1 = '%3')").arg(set.KundeField, kunde, QStringLiteral("DELETED"));
        else if (!set.DeletedField.isEmpty())
            q = QStringLiteral("(%1 IS NULL OR %1 LIKE %2 OR %3)").arg(set.KundeField, kunde, set.DeletedField);
        else
            q = QStringLiteral("(%1 IS NULL OR %1 LIKE %2)").arg(set.KundeField, kunde);
        set_("KundeQuery", q);
    }
    if (has("sync_db"))
        set_("sync_db", db.EscapeString(filter.SyncDB));
    query.Open(false);
}

// ---------------------------------------------------------------------------------------------

TSyncroQuery::TSyncroQuery(QObject* owner)
    : TQorQuery2(owner)
{
    // The states and marks written into the rows stay in the cache. The three Internal methods
    // below refuse to apply them, so the list cannot change the database tables by itself.
    SetCachedUpdates(true);
    OnFilterRecord = [this](TDataSet& ds, bool& accept) {
        if (Hidden.isEmpty())
            return;
        // Rows are hidden by identity and not by position, so the filter still fits after the
        // cursor moves. It also means that rows sharing one sync_id are hidden together.
        if (TField* f = ds.FindField(QStringLiteral("sync_id")))
            accept = !Hidden.contains(varText(f->Value()));
    };
    BeforeOpen = [this](TDataSet&) {
        // Identities hidden in the previous result say nothing about the new one, so each opening
        // starts with an empty set and with the filter off. comparePasses relies on this, because
        // it reads the complete result first.
        Hidden.clear();
        SetFiltered(false);
    };
}

// Call this after changing Hidden. Switching the filter off and on again makes the query test its
// rows anew; with nothing hidden it stays off.
void TSyncroQuery::ApplyHidden()
{
    SetFiltered(false);
    if (!Hidden.isEmpty())
        SetFiltered(true);
}

namespace {
[[noreturn]] void refuseApply()
{
    throw EDatabaseError(QStringLiteral("DoFAIL, falls Query.DELETE doch mal ausgeführt wird: die Liste der Synchronisation "
                                        "schreibt nichts in die Datenbank"));
}
} // namespace

// Reached if the cached rows are ever applied. Real deletions go through ExecSql in the Delete
// methods and real transfers through the ImpExp routines, so an insert, update or delete arriving
// at the query itself is refused with an exception.
void TSyncroQuery::InternalInsertRow(TRecordValues&)
{
    refuseApply();
}
void TSyncroQuery::InternalUpdateRow(TRowId, const TRecordValues&, TRecordValues&)
{
    refuseApply();
}
void TSyncroQuery::InternalDeleteRow(TRowId, const TRecordValues&)
{
    refuseApply();
}

// ---------------------------------------------------------------------------------------------

TSyncro::TSyncro()
    : ServerQuery(new TSyncroQuery())
    , LocalQuery(new TSyncroQuery())
    , Clock(defaultClock)
{
    ServerQuery->SetName(QStringLiteral("ServerQuery"));
    LocalQuery->SetName(QStringLiteral("LocalQuery"));
}

// The two list queries are created without an owner and belong to this object. The compare and
// dependency queries are released before them.
TSyncro::~TSyncro()
{
    FreeFullCompare();
    m_dependencyQuery.reset();
    delete ServerQuery;
    delete LocalQuery;
}

// Brings both synchronisation connections up and binds the list queries to them. It throws without
// a session. It runs before each load and again before a direct delete, as a connection may have
// been reset since, and a new database session no longer knows the setting made below.
void TSyncro::ConnectBoth()
{
    if (!DM1)
        throw Exception(QStringLiteral("TFormSyncro: keine Sitzung"));
    for (TQorConnection* c : {&DM1->Syncro_LocalDB(), &DM1->Syncro_SyncDB()}) {
        if (!c->Connected())
            c->Connect();
        // Deletes through these connections remove rows for good (no deletion mark); the
        // transfer may have connected them itself, so the mark is set every time.
        c->GetQorDatabase().ExecSql(QStringLiteral("SET tavrin.sync_connection = 'on'"), {}, {}, cpNoSQLLog);
    }
    if (ServerQuery->QorConnection() != &DM1->Syncro_SyncDB())
        ServerQuery->SetQorConnection(&DM1->Syncro_SyncDB());
    if (LocalQuery->QorConnection() != &DM1->Syncro_LocalDB())
        LocalQuery->SetQorConnection(&DM1->Syncro_LocalDB());
}

// The two indexes hold row positions in the two results, so all four are dropped together. Once
// dropped, the next full compare reads the tables again, which is needed as soon as a transfer has
// changed them.
void TSyncro::FreeFullCompare()
{
    m_fullServer.reset();
    m_fullLocal.reset();
    m_fullServerIndex.clear();
    m_fullLocalIndex.clear();
}

void TSyncro::LoadSyncroTableData(int table, TLoadMode mode)
{
    ServerQuery->Close();
    LocalQuery->Close();
    ServerQuery->SetFilterSQL({});
    LocalQuery->SetFilterSQL({});
    ConnectBoth();
    // Escaping goes through the local connection, hence ConnectBoth first. The result is a
    // complete literal with its quotes, as SyncroSetOf expects.
    const QString kunde = DM1->Syncro_LocalDB().GetQorDatabase().EscapeString(Filter.Kunde);
    const std::optional<TSyncroSet> set = SyncroSetOf(table, kunde);
    // A separator was chosen: both lists simply stay closed.
    if (!set)
        return;
    LoadSyncroTable(*set, mode);
}

// Called for each row but updates the display only when more than 1000 ms have passed since the
// last time. sinceLast counts the calls in between: with 250 rows handled since then, the title
// ends in +250. The caller keeps both counters and passes the same ones through both passes.
void TSyncro::progress(TLoadForm* wait, const QString& title, int row, int count, int& sinceLast, qint64& last)
{
    ++sinceLast;
    const qint64 now = Clock();
    if (now - last <= 1000)
        return;
    last = now;
    if (wait)
        wait->NextStep(title + QStringLiteral(" (%1 / %2  +%3)").arg(fmtN(row), fmtN(count)).arg(sinceLast), row, count);
    // Lets the keys arrive (the capture keeps them from the widgets).
    if (qApp)
        QCoreApplication::processEvents();
    sinceLast = 0;
}

// One complete load: detach the views, open both lists, update the stored states on the server,
// compare, and go to the first row. Pressing Shift+Esc during the compare leaves by exception; the
// clean-up below runs then as well, so controls and cursor are restored, but the lists may lack
// their states.
void TSyncro::LoadSyncroTable(const TSyncroSet& set, TLoadMode mode)
{
    TDM1::ScreenCursorSwitchToHoureGlass(true);
    // Results of an earlier full compare may belong to another table or to an older state of this
    // one.
    FreeFullCompare();
    std::unique_ptr<TLoadForm> wait;
    if (WaitOwner)
        wait.reset(ULoadForm::LoadFormInit(WaitOwner, 6, QStringLiteral("..."), QStringLiteral("Comparing  (Shift+ESC)"), false));
    KeyState::TCapture capture;
    KeyState::Mark();
    // The result sets are closed and opened again below while the wait form lets paint
    // events through: views let go of them first, so none reads a field that is gone.
    if (BeforeLoad)
        BeforeLoad();
    // Each of these calls needs its EnableControls counterpart, which the clean-up object
    // guarantees on every way out from here.
    ServerQuery->DisableControls();
    LocalQuery->DisableControls();
    // Declared after the wait form, so it is destroyed first: the views are connected again by
    // AfterLoad while the form still exists. AfterLoad also runs when the load failed, and must
    // therefore cope with closed or half-filled lists.
    struct Cleanup
    {
        TSyncro& s;
        ~Cleanup()
        {
            s.FreeFullCompare();
            s.ServerQuery->EnableControls();
            s.LocalQuery->EnableControls();
            if (s.AfterLoad)
                s.AfterLoad();
            TDM1::ScreenCursorSwitchToHoureGlass(false);
        }
    } cleanup{*this};

    // From here on the methods work with this copy. UpOrDownLoad passes Set itself for the reload,
    // so assigning it must not clear the source first.
    Set = set;
    FCompareMode = mode;
    ServerQuery->SetUpdatingTable(set.UpdatingTable);
    LocalQuery->SetUpdatingTable(set.UpdatingTable);
    // The counters describe the load just running and are filled again at the end of
    // comparePasses.
    NewLocal = NewServer = LocalNewer = LocalOlderOrModified = RealModify = 0;
    Duration.clear();
    ServerQuery->Close();
    LocalQuery->Close();
    ConnectBoth();

    const auto step = [&](const QString& text) {
        if (wait)
            wait->NextStep(text, true);
    };
    qint64 t0 = Clock();
    step(QStringLiteral("Loading ServerData ..."));
    SyncroTableInit(*ServerQuery, set, true, Filter);
    Duration = QStringLiteral("LoadSync = %1").arg(fmtN(Clock() - t0));
    t0 = Clock();
    step(QStringLiteral("Loading ClientData ..."));
    SyncroTableInit(*LocalQuery, set, false, Filter);
    Duration += QStringLiteral("     LoadLocal = %1").arg(fmtN(Clock() - t0));
    t0 = Clock();
    step(QStringLiteral("ServerSideLogging ..."));
    // The time is shown only if the call reports true. It gets the same identity, date and
    // deletion expressions as the lists.
    if (ImpExpStateUpdate(set.UpdatingTable, set.IdentityExpression(), set.DateField, set.DeletedField))
        Duration += QStringLiteral("     StatusUpdate = %1").arg(fmtN(Clock() - t0));
    comparePasses(wait.get());
    // The compare leaves both cursors somewhere in or behind the rows, so both lists are put back
    // to the top for the user.
    step(QStringLiteral("Preparing UserInterface ..."));
    ServerQuery->First();
    LocalQuery->First();
}

namespace {

// What one side's rows carry for the compare, read once.
struct TSideRows
{
    // The vectors and lists here run in parallel: entry i belongs to record number i + 1 of the
    // unfiltered result. The compare works on these copies and not on the data set, where each
    // access would have to move the cursor.
    QStringList id;
    QVariantList idValue;
    QStringList modText;
    std::vector<char> deleted;
    QStringList key2;
    bool hasKey2 = false;
    bool hasQorred = false;
    std::vector<char> qorred;
    // INT_MIN means that no state has been decided yet. The second pass recognises by it the local
    // rows that the first pass did not reach.
    std::vector<int> state;
    std::vector<char> hidden;
    std::vector<char> depend; // dependency test against the other side
    // Leads from an identity to its row. If an identity occurs twice, the first row is kept, so
    // the compare pairs that one.
    QHash<QString, int> index;
    QSet<QString> keys2;

    // Must run before rows are hidden, as the positions stored here have to match the complete
    // result. Identity and change time are required and throw when absent; deletion mark, second
    // key and lock are optional.
    void read(TDataSet& q, bool withDeleted)
    {
        const int n = q.RecordCount();
        TField* fId = q.FieldByName(QStringLiteral("sync_id"));
        TField* fMod = q.FieldByName(QStringLiteral("sync_modified"));
        // Without a deletion field in the set, the view has no "Deleted" column and each row
        // counts as present.
        TField* fDel = withDeleted ? q.FindField(QStringLiteral("Deleted")) : nullptr;
        TField* fKey = q.FindField(QStringLiteral("sync_key2"));
        TField* fRed = q.FindField(QStringLiteral("qorred"));
        hasKey2 = fKey;
        hasQorred = fRed;
        id.reserve(n);
        modText.reserve(n);
        deleted.assign(n, 0);
        qorred.assign(n, 0);
        state.assign(n, INT_MIN);
        hidden.assign(n, 0);
        depend.assign(n, 0);
        index.reserve(n);
        for (int i = 0; i < n; ++i) {
            idValue << q.RecordValue(i, *fId);
            id << varText(idValue.last());
            modText << varText(q.RecordValue(i, *fMod));
            if (fDel)
                deleted[i] = isTrue(q.RecordValue(i, *fDel));
            if (fRed)
                qorred[i] = isTrue(q.RecordValue(i, *fRed));
            if (fKey) {
                key2 << varText(q.RecordValue(i, *fKey));
                keys2.insert(key2.last());
            }
            if (!index.contains(id.last()))
                index.insert(id.last(), i);
        }
    }
};

} // namespace

// Pass one takes each central row and looks for its local partner; pass two takes the local rows
// left over. Both only fill the arrays of TSideRows. Afterwards the rows without need for action
// are hidden and the states of the visible ones are written into the two lists, so that the loops
// never run over a list whose filter is changing.
void TSyncro::comparePasses(TLoadForm* wait)
{
    const bool all = FCompareMode == lmLoadAll;
    const bool compare = FCompareMode == lmSmallCompare || FCompareMode == lmFullCompare;
    const bool withDeleted = !Set.DeletedField.isEmpty();
    TSideRows s, l;
    s.read(*ServerQuery, withDeleted);
    l.read(*LocalQuery, withDeleted);
    m_deletedKeys.clear();
    // Second keys of central rows that were hidden as deleted or equal. A later central row that
    // is new but carries one of these keys is shown as a conflict. A hidden row's key is thus
    // still taken into account.
    QSet<QString> deletedKeys;
    QHash<int, QString> fullDiff; // local row -> columns differing outside the grid

    qint64 t0 = Clock();
    qint64 last = Clock();
    int since = 0;
    const QString title1 = QStringLiteral("Comparing 1 : Server -> Client");
    if (wait)
        wait->NextStep(title1, true);
    const int ns = int(s.id.size());
    for (int i = 0; i < ns; ++i) {
        // Tested for each row and not only at the progress display, so the key works promptly on
        // long lists too. The abort leaves through an exception.
        if (KeyState::ShiftEscDown())
            Abort();
        progress(wait, title1, i + 1, ns, since, last);
        const int j = l.index.value(s.id[i], -1);
        if (j >= 0) {
            // Both partners get the same state, so the two grids agree. The second value tells
            // whether the dependency has to be tested when the states are written.
            const auto pair = [&](int state, bool dep) {
                s.state[i] = l.state[j] = state;
                s.depend[i] = l.depend[j] = dep;
            };
            // Deleted on both sides needs no action and is shown only in the load of all rows.
            // Otherwise both are hidden, and the local row still needs a state, since pass two
            // would take it for a row without a partner.
            if (s.deleted[i] && l.deleted[j]) {
                if (all)
                    pair(UpdateState_Deleted, false);
                else {
                    if (s.hasKey2)
                        deletedKeys.insert(s.key2[i]);
                    s.hidden[i] = l.hidden[j] = 1;
                    l.state[j] = UpdateState_Equal; // paired: not new on the local side
                }
            } else if (s.modText[i] != l.modText[j]) {
                // The texts already differ; the dates only decide the direction. Central 10:00 and
                // local 10:05 give LocalNewer, the reverse gives LocalOlder. If one of the times
                // cannot be read, the local row counts as newer.
                const QDateTime sd = varDateTime(ServerQuery->RecordValue(i, *ServerQuery->FieldByName(QStringLiteral("sync_modified"))));
                const QDateTime ld = varDateTime(LocalQuery->RecordValue(j, *LocalQuery->FieldByName(QStringLiteral("sync_modified"))));
                const bool localNewer = !sd.isValid() || !ld.isValid() || ld > sd;
                pair(localNewer ? UpdateState_LocalNewer : UpdateState_LocalOlder, true);
            } else {
                // Locked update scripts stay visible although nothing differs. Only a view with a
                // qorred column can lead here.
                const bool locked = l.hasQorred && (l.qorred[j] || (s.hasQorred && s.qorred[i]));
                bool different = false;
                if (compare) {
                    // IsFullEqual reads the current records of both lists, so the cursors must
                    // stand on this pair. Record numbers start at 1, the arrays at 0.
                    ServerQuery->SetRecNo(i + 1);
                    LocalQuery->SetRecNo(j + 1);
                    m_lastFullDiff.clear();
                    different = !IsFullEqual(*ServerQuery, *LocalQuery, Set.UpdatingTable, FCompareMode == lmSmallCompare);
                    // Columns that differ but are not shown in the grid are remembered for the
                    // local row and later appear in its sync_fulldiff column.
                    if (!m_lastFullDiff.isEmpty())
                        fullDiff.insert(j, m_lastFullDiff);
                }
                // The change times are equal in this branch. Different content therefore gives
                // RealModify, a case that exists only when one of the two compare modes is chosen;
                // with a plain load such a pair is hidden as equal.
                if (different)
                    pair(UpdateState_RealModify, false);
                else if (all || locked)
                    pair(UpdateState_Equal, false);
                else {
                    if (s.hasKey2)
                        deletedKeys.insert(s.key2[i]);
                    s.hidden[i] = l.hidden[j] = 1;
                    l.state[j] = UpdateState_Equal;
                }
            }
        } else if (s.deleted[i]) {
            // Deleted centrally and unknown locally: there is nothing to bring over, so the row
            // appears only in the load of all rows.
            if (all) {
                s.state[i] = UpdateState_NewDeleted;
                s.depend[i] = 1;
            } else {
                if (s.hasKey2)
                    deletedKeys.insert(s.key2[i]);
                s.hidden[i] = 1;
            }
        } else {
            // Example: a menu entry with an unknown stamp is New if its mm_id is unused locally,
            // and NewConflict if another local entry already has that mm_id.
            const bool conflict = s.hasKey2 && (l.keys2.contains(s.key2[i]) || deletedKeys.contains(s.key2[i]));
            s.state[i] = conflict ? UpdateState_NewConflict : UpdateState_New;
            s.depend[i] = 1;
        }
    }
    const qint64 syncFiler = Clock() - t0;

    t0 = Clock();
    const QString title2 = QStringLiteral("Comparing 2 : Client -> Server");
    if (wait)
        wait->NextStep(title2, true);
    const int nl = int(l.id.size());
    for (int j = 0; j < nl; ++j) {
        if (KeyState::ShiftEscDown())
            Abort();
        progress(wait, title2, j + 1, nl, since, last);
        // The state was set together with the central partner in pass one.
        if (l.state[j] != INT_MIN)
            continue;
        if (l.deleted[j]) {
            if (all) {
                l.state[j] = UpdateState_NewDeleted;
                l.depend[j] = 1;
            } else
                l.hidden[j] = 1;
        } else {
            // The mirror image of pass one: the row is missing centrally, and a second key that
            // already exists there makes it a conflict.
            const bool conflict = l.hasKey2 && (s.keys2.contains(l.key2[j]) || deletedKeys.contains(l.key2[j]));
            l.state[j] = conflict ? UpdateState_NewConflict : UpdateState_New;
            l.depend[j] = 1;
        }
    }

    // Hide, then write the states of the listed rows into the caches.
    for (int i = 0; i < ns; ++i)
        if (s.hidden[i])
            ServerQuery->Hidden.insert(s.id[i]);
    for (int j = 0; j < nl; ++j)
        if (l.hidden[j])
            LocalQuery->Hidden.insert(l.id[j]);
    // Filters first and writes afterwards, because the two loops below walk the visible rows only.
    ServerQuery->ApplyHidden();
    LocalQuery->ApplyHidden();

    TQorConnection& localConn = DM1->Syncro_LocalDB();
    TQorConnection& serverConn = DM1->Syncro_SyncDB();
    std::vector<char> written(nl, 0);
    for (ServerQuery->First(); !ServerQuery->Eof(); ServerQuery->Next()) {
        const QString id = varText(ServerQuery->FieldValue(QStringLiteral("sync_id")));
        // The cursor now runs over a filtered list, so the record number no longer matches the
        // arrays; the way back is by identity.
        const int i = s.index.value(id, -1);
        if (i < 0 || s.state[i] == INT_MIN)
            continue;
        const int j = l.index.value(id, -1);
        const int st = s.state[i];
        // There is no partner to write to, so only the central row gets its state. The dependency
        // is tested against the local database, where a download would put the row.
        if (st == UpdateState_NewDeleted || st == UpdateState_New || st == UpdateState_NewConflict || j < 0 || l.hidden[j]) {
            SetSyncState(ServerQuery, nullptr, st, s.depend[i] ? &localConn : nullptr);
            if (st == UpdateState_New || st == UpdateState_NewConflict)
                ++NewServer;
            continue;
        }
        // SetSyncState writes to the current record of both lists, so the local cursor must first
        // be moved to the partner.
        if (!LocalQuery->Locate(QStringLiteral("sync_id"), l.idValue[j]))
            continue;
        // Passed through a member because SetSyncState writes it to the local row only. It is
        // emptied at once so that it cannot reach the next pair.
        m_pendingFullDiff = fullDiff.value(j);
        SetSyncState(ServerQuery, LocalQuery, st, s.depend[i] ? &localConn : nullptr);
        m_pendingFullDiff.clear();
        // The loop over the local rows below skips this row, which already has its state and is
        // counted.
        written[j] = 1;
        // LocalOlderOrModified includes the rows that are really modified; RealModify counts these
        // once more on their own.
        if (st == UpdateState_LocalNewer)
            ++LocalNewer;
        else if (st == UpdateState_LocalOlder || st == UpdateState_RealModify)
            ++LocalOlderOrModified;
        if (st == UpdateState_RealModify)
            ++RealModify;
    }
    // Only visible local rows without a central partner remain here. Their dependency is tested
    // against the central database, the target of an upload.
    for (LocalQuery->First(); !LocalQuery->Eof(); LocalQuery->Next()) {
        const QString id = varText(LocalQuery->FieldValue(QStringLiteral("sync_id")));
        const int j = l.index.value(id, -1);
        if (j < 0 || written[j] || l.state[j] == INT_MIN)
            continue;
        const int st = l.state[j];
        SetSyncState(nullptr, LocalQuery, st, l.depend[j] ? &serverConn : nullptr);
        if (st == UpdateState_New || st == UpdateState_NewConflict)
            ++NewLocal;
    }
    Duration += QStringLiteral("\r\nSyncFiler = %1").arg(fmtN(syncFiler));
    Duration += QStringLiteral("     LocalFiler = %1     in ms").arg(fmtN(Clock() - t0));
}

// Writes state, users, dependency and differences into the current record of one list or of both;
// a null pointer stands for the side that has no such row. The caller must have positioned the
// cursors. The values stay in the cache.
void TSyncro::SetSyncState(TQorQuery2* q1, TQorQuery2* q2, int state, TQorConnection* dependencyDestination)
{
    const auto write = [&](TQorQuery2* q, TQorQuery2* other) {
        if (!q)
            return;
        q->Edit();
        // Each row names its own user first and the partner's after the comma, so the order
        // differs between the two grids. The text is cut to the 50 characters of the column.
        QString users = varText(q->FieldValue(QStringLiteral("sync_user")));
        if (other)
            users += u',' + varText(other->FieldValue(QStringLiteral("sync_user")));
        q->SetFieldValue(QStringLiteral("sync_users"), users.left(50));
        q->SetFieldValue(QStringLiteral("sync_state"), state);
        // A null destination means that the caller does not want the test. The column then stays
        // NULL, which CheckNewer reads as "nothing in the way".
        if (dependencyDestination && !Set.Dependency.isEmpty())
            q->SetFieldValue(QStringLiteral("sync_depend"), CheckDependency(*q, *dependencyDestination));
        if (q == LocalQuery && !m_pendingFullDiff.isEmpty())
            if (TField* f = q->FindField(QStringLiteral("sync_fulldiff")))
                f->SetValue(m_pendingFullDiff.left(300));
        q->Post();
    };
    write(q1, q2);
    write(q2, q1);
    // The marking of NULL values below needs two rows to compare.
    if (!q1 || !q2)
        return;
    // One side NULL, the other a text: show the difference.
    q1->Edit();
    q2->Edit();
    for (TField* f1 : q1->Fields()) {
        // The synchronisation columns keep NULL: "<NULL>" there would read as a state,
        // a dependency or a list of differences.
        if (f1->FieldName().startsWith(QLatin1String("sync_"), Qt::CaseInsensitive))
            continue;
        TField* f2 = q2->FindField(f1->FieldName());
        if (!f2)
            continue;
        // Work is needed only if exactly one side is NULL and the two read differently. NULL
        // against an empty text is left alone when both give the same string.
        const bool n1 = f1->IsNull(), n2 = f2->IsNull();
        if (n1 == n2 || f1->AsString() == f2->AsString())
            continue;
        // Only text columns can hold the mark, so a NULL date or number stays as it is.
        TField* nullField = n1 ? f1 : f2;
        if (nullField->DataType() == ftString || nullField->DataType() == ftWideString || nullField->DataType() == ftMemo
            || nullField->DataType() == ftWideMemo)
            nullField->SetValue(QStringLiteral("<NULL>"));
    }
    q1->Post();
    q2->Post();
}

// Asks the destination whether the row's prerequisites exist there. NULL means there is no
// obstacle, and a text names what is missing; CheckNewer then leaves the row out of a transfer of
// the whole list. An error is logged and also gives NULL, so one failing test does not end the
// load.
QVariant TSyncro::CheckDependency(TQorQuery2& query, TQorConnection& destination)
{
    try {
        if (!m_dependencyQuery) {
            m_dependencyQuery = std::make_unique<TQorQuery2>();
            m_dependencyQuery->SetName(QStringLiteral("DependencyQuery"));
        }
        TQorQuery2& d = *m_dependencyQuery;
        // Ignores white space and control characters when comparing statements. The text read back
        // from the query may be laid out differently, and setting the same statement again for
        // each row would be wasted work.
        const auto squeeze = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("[\\s\\x00-\\x1f]"))); };
        if (d.QorConnection() != &destination) {
            // The open result belongs to the other database and must not answer for this one, even
            // if the parameters happen to be the same.
            d.Close();
            d.SetQorConnection(&destination);
        }
        if (squeeze(d.SQL()) != squeeze(Set.Dependency))
            d.SetSQL(Set.Dependency);
        for (TPgMacro& m : d.Macros()) {
            if (m.Name().compare(QLatin1String("IDQuery"), Qt::CaseInsensitive) == 0)
                m.SetValue(Set.IdentityExpression().remove(QStringLiteral("*.")));
            else if (m.Name().compare(QLatin1String("UpdatingTable"), Qt::CaseInsensitive) == 0)
                m.SetValue(LocalQuery->UpdatingTable());
        }
        // Many rows share the same parameter values, for instance the same standard search window.
        // The open result is used again until one of the values changes.
        bool changed = false;
        for (TPgParam& p : d.Params()) {
            QVariant v;
            // A parameter named ID or sync_id gets the row's identity. Others take the value of
            // the list column with the same name, so a dependency statement can refer only to
            // columns that its view selects; an unknown name stays NULL.
            if (p.Name().compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0
                || p.Name().compare(QLatin1String("sync_id"), Qt::CaseInsensitive) == 0)
                v = query.FieldValue(QStringLiteral("sync_id"));
            else if (TField* f = query.FindField(p.Name()))
                v = f->Value();
            // NULL is compared separately, as a NULL and an empty value may count as equal
            // although they give different answers in SQL.
            if (v != p.Value() || v.isNull() != p.IsNull()) {
                p.SetValue(v);
                changed = true;
            }
        }
        if (!d.Active())
            d.Open(false);
        else if (changed) {
            d.Close();
            d.Open(false);
        }
        if (d.IsEmpty())
            return {};
        // For f2poss the statement yields 'SF2 ' if the standard window is missing and 'RTF ' if
        // the runtime form is missing. With both missing the result is "SF2 RTF", and with both
        // present NullIf gives NULL and the row is free.
        QString t = varText(d.Fields()[0]->Value()).trimmed();
        if (t.isEmpty() || t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == u"t")
            return {};
        // Line breaks become blanks so that the text fits on one line of a grid cell.
        return t.replace(u'\r', u' ').replace(u'\n', u' ');
    } catch (const std::exception& e) {
        TDM1::LogEvent(QStringLiteral("ERROR TFormSyncro.CheckDependency"), e);
        // Closing the result makes the next call open it again and not read a result left over
        // from before the error.
        if (m_dependencyQuery)
            m_dependencyQuery->Close();
        return {};
    }
}

// The set's own exclusions plus the technical columns. The sync_ entries have to be here because
// states and user lists are written into the rows themselves and would otherwise count as content.
QStringList TSyncro::excludedFields() const
{
    QStringList ex = splitList(QString(Set.NotThisFields).remove(u' '));
    ex << QStringLiteral("dbrid") << QStringLiteral("sync_fulldiff") << QStringLiteral("sync_iddummy") << QStringLiteral("sync_id")
       << QStringLiteral("sync_key2") << QStringLiteral("sync_users") << QStringLiteral("sync_state") << QStringLiteral("sync_depend")
       << QStringLiteral("lm") << QStringLiteral("qorred") << QStringLiteral("qorgray");
    return ex;
}

// Compares the current pair. The small compare uses the columns of the two lists as they are. The
// full compare reads both tables completely, once for the whole pass, and finds the rows through
// an index. Differences in columns outside the list are added to m_lastFullDiff, which the caller
// has to empty beforehand.
bool TSyncro::IsFullEqual(TQorQuery2& serverQuery, TQorQuery2& localQuery, const QString& table, bool smallCompare)
{
    const QStringList ex = excludedFields();
    TDataSet* s = &serverQuery;
    TDataSet* l = &localQuery;
    // Large object numbers are valid only in their own database, so CompareFieldContent needs to
    // know which query, and thus which connection, each field came from.
    m_cmpServer = &serverQuery;
    m_cmpLocal = &localQuery;
    if (!smallCompare) {
        if (table.isEmpty())
            throw Exception(QStringLiteral("FullCompare not implemented for this table"));
        // The statements below read the table under its own name, so the placeholder prefix is
        // removed: "*.r_stamp" becomes "r_stamp".
        QString id = Set.IdentityExpression().remove(QStringLiteral("*."));
        QString sql;
        if (!Set.SyncSQL.isEmpty()) {
            sql = Set.SyncSQL;
            const int sel = sql.indexOf(QLatin1String("SELECT "));
            if (sel < 0)
                throw Exception(QStringLiteral("TFormSyncro.IsFullEqual: SELECT not found"));
            // For dbupdates the start becomes SELECT upd_id AS sync_id, :sync_id AS sync_iddummy,
            // * and the rest follows. The extra column keeps the parameter in the statement when
            // the WHERE part is cut off below.
            sql.replace(sel, 7, QStringLiteral("SELECT %1 AS sync_id, :sync_id AS sync_iddummy, ").arg(id));
            if (!oneonly) {
                if (!sql.contains(QLatin1String("WHERE ")))
                    throw Exception(QStringLiteral("TFormSyncro.IsFullEqual: WHERE not found"));
                // For the compare of a whole list the condition is dropped and the table is read
                // once, which replaces one query per row on each side.
                sql = sql.left(sql.indexOf(QLatin1String(" WHERE ")));
            }
        } else {
            sql = QStringLiteral("SELECT %1 AS sync_id, :sync_id AS sync_iddummy, * FROM %2").arg(id, table);
            if (oneonly)
                sql += QStringLiteral(" WHERE %1 = :sync_id").arg(id);
        }
        const QString syncId = varText(localQuery.FieldValue(QStringLiteral("sync_id")));
        // With a single row the result contains just that row, so it cannot be used for the next
        // call and is opened anew each time.
        if (!m_fullServer || oneonly) {
            // The whole table of each side, on the synchronisation connections.
            const auto open = [&](std::unique_ptr<TQorQuery2>& q, TQorConnection& c) {
                q = std::make_unique<TQorQuery2>();
                q->SetQorConnection(&c);
                q->SetSQL(sql);
                for (TPgMacro& m : q->Macros()) {
                    if (m.Name().compare(QLatin1String("UpdatingTable"), Qt::CaseInsensitive) == 0)
                        m.SetValue(table);
                    else if (m.Name().compare(QLatin1String("IDQuery"), Qt::CaseInsensitive) == 0)
                        m.SetValue(id);
                }
                // The parameter occurs first in the select list. Its value matters as a filter
                // only if the WHERE part was kept.
                if (!q->Params().isEmpty())
                    q->Params().first().SetValue(syncId);
                q->Open(false);
            };
            open(m_fullServer, DM1->Syncro_SyncDB());
            open(m_fullLocal, DM1->Syncro_LocalDB());
            m_fullServerIndex.clear();
            m_fullLocalIndex.clear();
            const auto index = [](TQorQuery2& q, QHash<QString, int>& h) {
                TField* f = q.FieldByName(QStringLiteral("sync_id"));
                const int n = q.RecordCount();
                h.reserve(n);
                for (int i = 0; i < n; ++i) {
                    const QString k = varText(q.RecordValue(i, *f));
                    // As in TSideRows, the first row of a repeated identity counts, so both ways
                    // of comparing look at the same one.
                    if (!h.contains(k))
                        h.insert(k, i);
                }
            };
            index(*m_fullServer, m_fullServerIndex);
            index(*m_fullLocal, m_fullLocalIndex);
        }
        const int si = m_fullServerIndex.value(syncId, -1);
        const int li = m_fullLocalIndex.value(syncId, -1);
        // The pair was found in the lists a moment ago, so a missing row means that the table and
        // the list no longer fit together. That is reported and not taken for a difference.
        if (si < 0)
            throw Exception(QStringLiteral("Server: sync_id \"%1\" not found RecCount=%2").arg(syncId).arg(m_fullServer->RecordCount()));
        if (li < 0)
            throw Exception(QStringLiteral("Local:  sync_id \"%1\" not found RecCount=%2").arg(syncId).arg(m_fullLocal->RecordCount()));
        m_fullServer->SetRecNo(si + 1);
        m_fullLocal->SetRecNo(li + 1);
        s = m_fullServer.get();
        l = m_fullLocal.get();
        m_cmpServer = m_fullServer.get();
        m_cmpLocal = m_fullLocal.get();
    }
    bool equal = true;
    // Goes through the local columns and passes over those that the central table lacks, so
    // databases of different structure can still be compared.
    for (TField* lf : l->Fields()) {
        if (ex.contains(lf->FieldName(), Qt::CaseInsensitive))
            continue;
        TField* sf = s->FindField(lf->FieldName());
        if (!sf)
            continue;
        if (!CompareFieldContent(sf, lf)) {
            equal = false;
            // The small compare needs only the answer. The full compare goes on, so that the list
            // of differing columns becomes complete.
            if (smallCompare)
                break;
        }
    }
    return equal;
}

// Compares one column, with special rules for some names; decided means that such a rule has
// settled the result. Whatever remains open is compared by value, where NULL equals only NULL.
bool TSyncro::CompareFieldContent(TField* serverField, TField* localField)
{
    const QString name = localField->FieldName().toLower();
    const QVariant sv = serverField->Value();
    const QVariant lv = localField->Value();
    bool same = false;
    bool decided = false;
    if (Set.UpdatingTable.compare(QLatin1String("dbupdates"), Qt::CaseInsensitive) == 0 && name == u"upd_txt") {
        // The mark [DBU-AUTO-DONE], surrounding blanks and letter case do not count as a change of
        // an update's description.
        const auto clean = [](const QVariant& v) { return v.toString().remove(QStringLiteral("[DBU-AUTO-DONE]")).trimmed(); };
        if (clean(sv).compare(clean(lv), Qt::CaseInsensitive) == 0)
            same = decided = true;
    }
    if (!decided && name == u"insert_date") {
        // Two missing dates are equal: without one, every pair would count as changed.
        if (sv.isNull() && lv.isNull())
            same = decided = true;
        else {
            // A date missing on one side only is replaced by a different day for each side, and
            // the pair then goes on to the general compare, which finds NULL against a value and
            // reports a difference.
            const QString st = sv.isNull() ? QStringLiteral("01.01.2000") : varText(sv);
            const QString lt = lv.isNull() ? QStringLiteral("02.01.2000") : varText(lv);
            if (st.compare(lt, Qt::CaseInsensitive) == 0)
                same = decided = true;
        }
    }
    // These columns hold large object numbers, which differ between databases even for identical
    // files. The contents are therefore loaded, each through its own connection. NULL counts as
    // empty content, and a loading error counts as a difference.
    if (!decided && (name == u"pd_blob" || name == u"r_blob")) {
        decided = true;
        try {
            const auto bytes = [](TField* f, TQorQuery2* q) {
                if (f->IsNull() || !q || !q->QorConnection())
                    return QByteArray();
                return q->QorConnection()->GetQorDatabase().LoadBytea(QStringLiteral("SELECT lo_get(:oid)"),
                                                                       {QVariant(f->Value().toLongLong())});
            };
            const QByteArray a = bytes(serverField, m_cmpServer);
            const QByteArray b = bytes(localField, m_cmpLocal);
            same = a.size() == b.size() && a == b;
        } catch (const std::exception&) {
            same = false;
        }
    }
    // Binary columns are compared byte by byte; here NULL and an empty value are equal.
    if (!decided && (name == u"mm_image" || name == u"obi_config" || name == u"gl_layout" || name == u"gf_filter")) {
        decided = true;
        const QByteArray a = sv.toByteArray(), b = lv.toByteArray();
        same = a.size() == b.size() && a == b;
    }
    if (!decided)
        same = sv.isNull() == lv.isNull() && (sv.isNull() || sv == lv);
    // Collects only what the user cannot see in the grid. insert_date is named even though it is a
    // list column.
    if (!same && (name == u"insert_date" || !LocalQuery->FindField(localField->FieldName())))
        m_lastFullDiff += localField->FieldName() + u'\n';
    return same;
}

// ---------------------------------------------------------------------------------------------

void TSyncro::addError(const QString& message)
{
    // Repeated messages are counted, not listed again. Three equal errors leave two lines: the
    // message and [Anzahl=3]. The first one adds the message, the second inserts [Anzahl=2] behind
    // it, and the third raises that number.
    const int at = Errors.indexOf(message);
    if (at < 0) {
        Errors << message;
        return;
    }
    static const QRegularExpression counter(QStringLiteral("^\\[Anzahl=(\\d+)\\]$"));
    if (at + 1 < Errors.size()) {
        const auto m = counter.match(Errors[at + 1]);
        if (m.hasMatch()) {
            Errors[at + 1] = QStringLiteral("[Anzahl=%1]").arg(m.captured(1).toInt() + 1);
            return;
        }
    }
    Errors.insert(at + 1, QStringLiteral("[Anzahl=2]"));
}

// Decides whether the current source row is to be transferred and asks the user where an older
// version would replace a newer one. The target cursor must already stand on the partner, if there
// is one. It throws when a locally modified row is to be overwritten in a bulk download, and
// aborts when the user chooses so.
bool TSyncro::CheckNewer(TTransferKind kind)
{
    const bool upload = kind == tkUpload;
    TQorQuery2& src = upload ? *LocalQuery : *ServerQuery;
    TQorQuery2& dst = upload ? *ServerQuery : *LocalQuery;
    const QVariant state = src.FieldValue(QStringLiteral("sync_state"));
    const auto finish = [&](bool transfer, bool checkLm, bool equalTimeDiff) {
        // Protects local edits in a bulk download. The download of everything passes over such a
        // row silently; otherwise the exception becomes an entry in the error list and the loop
        // goes on. New rows and single transfers are exempt.
        if (transfer && checkLm && !oneonly && !upload && state.toInt() != UpdateState_New && !state.isNull()) {
            TField* lm = LocalQuery->FindField(QStringLiteral("lm"));
            if (lm && isTrue(lm->Value())
                && varText(LocalQuery->FieldValue(QStringLiteral("sync_id"))) == varText(ServerQuery->FieldValue(QStringLiteral("sync_id")))) {
                if (kind == tkDownloadAll)
                    return false;
                throw Exception(QStringLiteral("ignogiert, da LocalModified (einzeln runterladen)"));
            }
        }
        // Counts decided rows, transferred or not, for the progress text.
        ++FDSUpdate;
        // Both sides have the same change time but different content. The name of the date field
        // is left for the upload routine and stays set until UpOrDownLoad ends.
        if (transfer && upload && equalTimeDiff)
            ImpExp_ForceUpdate_Modified = Set.DateField;
        if (transfer && !upload) {
            // Set on the decision, before the row is written. UpOrDownLoad uses the flag to
            // refresh the cache and to ask about running new update scripts.
            AnythingDownloaded = true;
            const QString t = Set.UpdatingTable.toLower();
            if (t == u"text0" || t == u"fieldalias")
                FTextDownloaded = true;
            if (t == u"mainmenu")
                FMenuDownloaded = true;
        }
        return transfer;
    };
    // A transfer of the whole list leaves out equal rows and rows deleted on one side that never
    // existed on the other. A single transfer goes ahead regardless.
    if (!state.isNull() && (state.toInt() == UpdateState_Equal || state.toInt() == UpdateState_NewDeleted) && !oneonly)
        return finish(false, false, false);
    if (!src.FieldValue(QStringLiteral("sync_depend")).isNull() && !oneonly)
        return finish(false, false, false);
    const QString lid = varText(LocalQuery->FieldValue(QStringLiteral("sync_id")));
    const QString sid = varText(ServerQuery->FieldValue(QStringLiteral("sync_id")));
    // If the partner was not found, the target cursor stands on some other row and the identities
    // differ. There is then no version to compare with and the row is simply transferred.
    if (LocalQuery->IsEmpty() || ServerQuery->IsEmpty() || lid != sid)
        return finish(true, true, false);
    const QVariant srcMod = src.FieldValue(QStringLiteral("sync_modified"));
    const QVariant dstMod = dst.FieldValue(QStringLiteral("sync_modified"));
    const bool equal = varText(srcMod) == varText(dstMod);
    bool contentEqual = equal;
    // Equal change times are trusted in a plain load. After a load with compare, the contents are
    // checked once more, so a really modified pair is not left out.
    if (equal && (FCompareMode == lmSmallCompare || FCompareMode == lmFullCompare))
        contentEqual = IsFullEqual(*ServerQuery, *LocalQuery, Set.UpdatingTable, FCompareMode == lmSmallCompare);
    // Nothing would change, so only a single transfer, which the user asked for explicitly,
    // repeats it.
    if (equal && contentEqual)
        return finish(oneonly, true, false);
    const QDateTime sd = varDateTime(srcMod), dd = varDateTime(dstMod);
    const bool equalTimeDiff = equal && !contentEqual;
    // Source 10:00 against target 10:05 is older and needs consent. The same holds for unreadable
    // times and for an upload of different content with an equal time, where the dates cannot tell
    // which side is right.
    const bool older = !sd.isValid() || !dd.isValid() || sd < dd || (upload && equalTimeDiff);
    if (!older)
        return finish(true, true, equalTimeDiff);
    // Without a user to ask, or after a "no to all", the newer version in the target is kept.
    if (autosync || NoToAll)
        return finish(false, false, false);
    // The check for local edits is skipped here, because the general consent covers it.
    if (YesToAll)
        return finish(true, false, equalTimeDiff);
    QString msg = text0(QStringLiteral("Achtung, Sie sind dabei eine aktuellere Version mit einer älteren zu ersetzen!!!\n\nIhre Version : "))
        + varText(dstMod) + QStringLiteral("\nüberspielt durch : ") + varText(srcMod) + QStringLiteral("\n\nfortfahren?");
    if (!oneonly)
        msg += QStringLiteral("   (\"Alle Ja\" nur wenn Admin)");
    // A single transfer offers only yes and no, since the answers for all rows make sense only in
    // a loop.
    const int r = TavrinUtils::RaiseQuestionBtn(msg, oneonly ? QStringLiteral("Yes|No") : QStringLiteral("Yes|No|NoToAll|YesToAll|Abort"),
                                                mbNo, mtConfirmation);
    switch (r) {
    case 3: // Abort
        Abort();
    case 6: // Yes
        return finish(true, true, equalTimeDiff);
    case 13: // NoToAll
        NoToAll = true;
        return finish(false, false, false);
    case 14: // YesToAll
        // The general consent takes two more confirmations and administrator rights. If one of
        // them is lacking, YesToAll stays off and the next older row asks again, while the present
        // row is transferred.
        if (TavrinUtils::RaiseQuestion(text0(QStringLiteral("Wirklich \"JA\" für Alle?")), true)
            && TavrinUtils::RaiseQuestion(text0(QStringLiteral("Ganz sicher?")), true)) {
            if (FPositiveAdminCheck || CurrentRights().AdminCheck(false))
                YesToAll = true;
        }
        return finish(true, true, equalTimeDiff);
    default:
        return finish(false, false, false);
    }
}

// Writes the current source row to the other side. Rules that forbid a bulk transfer come first
// and throw, which UpOrDownLoad records before going on with the next row. Then the table decides
// which ImpExp routine does the work.
void TSyncro::transferRow(bool import)
{
    TQorQuery2& src = import ? *ServerQuery : *LocalQuery;
    TQorQuery2& dst = import ? *LocalQuery : *ServerQuery;
    const int item = Set.ItemIndex;
    const QString kunde = DM1 ? DM1->FGetKunde() : QString();
    if (item == synctable_dbupdates && !oneonly && isTrue(src.FieldValue(QStringLiteral("upd_sperr"))))
        throw Exception(QStringLiteral("Gesperrte DBUpdates nur einzeln synchronisierbar!"));
    // In the customer's own system, search windows and reports belonging to that customer are in
    // live use. A bulk download must not replace them; a single transfer may.
    if (import && !oneonly && (item == synctable_f2poss || item == synctable_reports) && !dst.IsEmpty()) {
        const QString col = item == synctable_f2poss ? QStringLiteral("f2_kunde") : QStringLiteral("r_kunde");
        TField* f = dst.FindField(col);
        if (f && !kunde.isEmpty() && f->AsString() == kunde)
            throw Exception(item == synctable_f2poss
                                ? QStringLiteral("Im aktiven Kundensystem, können Live-F2 (das sind die aktiven, kundenspez. Suchfenster) nur einzeln überschrieben werden!")
                                : QStringLiteral("Im aktiven Kundensystem, können Live-Reports (das sind die aktiven, kundenspez. Reports) nur einzeln überschrieben werden!"));
    }
    // A report may demand a minimum program version. It is checked only if both the report and the
    // filter name one.
    if (item == synctable_reports) {
        const QString minver = src.FieldValue(QStringLiteral("r_minver")).toString();
        if (!minver.isEmpty() && !Filter.Version.trimmed().isEmpty() && minver > Filter.Version.trimmed())
            throw Exception(QStringLiteral("Mindestversionsanforderung Software für diese Liste nicht erfüllt (Listenversion: ") + minver + u')');
    }
    // The key is read under the name given in the set: a stamp or number column for many tables,
    // and the generated sync_id where the identity is an expression.
    const QString id = varText(src.FieldValue(Set.SyncIDField));
    switch (item) {
    case synctable_mainmenu:
        ImpExpMainMenu(id, import, true);
        break;
    case synctable_runtimemorms:
        ImpExpRTF(id, import, true);
        break;
    case synctable_sondfunc:
        ImpExpSondFunc(id, import, true);
        break;
    case synctable_f2standard:
        ImpExpStandardF2(id, import, true);
        break;
    case synctable_f2poss:
        ImpExpF2(id, import, true, QString());
        break;
    case synctable_picndoku:
        ImpExpDokImages(id, import, true);
        break;
    case synctable_DokSealSQL:
        ImpExpDokSealScript(id, import, true);
        break;
    case synctable_reports:
        ImpExpRepo(id, import, true);
        break;
    case synctable_olapbisettings:
        ImpExpOLAPBISett(id, import, true);
        break;
    case synctable_component_options:
    case synctable_gridlayout:
    case synctable_gridfilter:
    case synctable_helpindex:
        // These four tables hang on an item list entry, so the routine also gets the key column
        // and the column that refers to the item.
        ImpExpItemList(id, import, true, LocalQuery->UpdatingTable(), Set.IDField, Set.ItemListIDField, Set.NotThisFields);
        break;
    default: {
        // The transfer takes &IDQuery for a column name; the catalogue's identities are
        // expressions of its own, written into the statement here.
        QString sql = Set.SyncSQL;
        if (!Set.IDQuery.isEmpty())
            sql.replace(QRegularExpression(QStringLiteral("&IDQuery\\b"), QRegularExpression::CaseInsensitiveOption), Set.IDQuery);
        ImpExpTable(id, import, true, LocalQuery->UpdatingTable(), sql, QString(), QString(), Set.NotThisFields, Set.CopyProc);
        break;
    }
    }
}

// Transfers the current row (oneonly) or the whole list. Errors of single rows are collected and
// shown at the end; an abort or a refused question stops the run. Afterwards the set is loaded
// again, except in the download of everything, where only the stored states are updated.
// LoadSyncroTable must have filled Set and both lists before.
void TSyncro::UpOrDownLoad(TTransferKind kind)
{
    const bool upload = kind == tkUpload;
    const bool import = !upload;
    // The right is checked every time, whatever the server is called.
    if (upload && !ImpExpCheckIsSyncAdmin(SyncServerName, nullptr))
        TavrinUtils::RaiseCriticalError(TavrinCommon::makeText(31185, QStringLiteral("Nur berechtigte Administratoren dürfen auf diesen Server uploaden")));
    ImpExp_ForceUpdate_Modified.clear();
    // Compares inside CheckNewer must see the tables as they are now and not as they were at the
    // last load.
    FreeFullCompare();
    TQorQuery2& src = upload ? *LocalQuery : *ServerQuery;
    TQorQuery2& dst = upload ? *ServerQuery : *LocalQuery;
    std::unique_ptr<TLoadForm> wait;
    const int count = src.RecordCount();
    if (!oneonly) {
        if (WaitOwner)
            wait.reset(ULoadForm::LoadFormInit(WaitOwner, count, QStringLiteral("Processing (0 / %1)").arg(fmtN(count)),
                                               (upload ? QStringLiteral("UPLOAD") : QStringLiteral("DOWNLOAD")) + QStringLiteral("  (Shift+ESC)"),
                                               false));
        FDoSync = true;
    }
    TDM1::ScreenCursorSwitchToHoureGlass(true);
    KeyState::TCapture capture;
    KeyState::Mark();
    if (!oneonly)
        src.First();
    // When everything is downloaded, this method runs once per set. The answers "no to all" and
    // "yes to all" and the last error are then kept from one set to the next.
    if (kind != tkDownloadAll) {
        ImpExpTransferCols_LastError.clear();
        NoToAll = false;
        YesToAll = false;
    }
    Errors.clear();
    AnythingDownloaded = false;
    bool guardNo = false;
    bool connectionLost = false;
    struct Cleanup
    {
        TSyncro& s;
        std::unique_ptr<TLoadForm>& wait;
        ~Cleanup()
        {
            s.FDoSync = false;
            wait.reset();
            TDM1::ScreenCursorSwitchToHoureGlass(false);
            ImpExp_ForceUpdate_Modified.clear();
            s.FreeFullCompare();
        }
    };
    {
        // The clean-up belongs to this inner block, so the wait form and the hourglass are gone
        // before the questions further down appear.
        Cleanup cleanup{*this, wait};
        const QString guardCol = Set.GuardKundeColumn();
        const int item = Set.ItemIndex;
        // Before customer-specific rows are fetched, the user confirms if they are not those of
        // this installation. The test looks at the current row only, which is the first one in a
        // bulk transfer.
        if (import && (item == synctable_dbupdates || item == synctable_f2poss || item == synctable_reports || item == synctable_report_links)
            && !src.IsEmpty() && src.FindField(guardCol) && !src.FieldValue(guardCol).isNull()) {
            const QString installation = DM1 ? DM1->FGetKunde() : QString();
            const QString concerned = oneonly ? src.FieldValue(guardCol).toString() : Filter.Kunde;
            // In the download of everything the question comes for the update scripts alone, so
            // that it is not repeated for each further table.
            if (concerned != installation && (kind != tkDownloadAll || item == synctable_dbupdates)) {
                const bool develop = UQorRtl::Utils::IsDevelopSystem();
                const QString f = Filter.Kunde.trimmed().isEmpty() ? QStringLiteral("%") : Filter.Kunde.trimmed();
                const QString msg = QStringLiteral("Kunde = ") + installation + QStringLiteral("\nFilter   = ") + f
                    + QStringLiteral("\nisDevelop = ") + (develop ? QStringLiteral("True") : QStringLiteral("False")) + u'\n'
                    + QStringLiteral("\nWirklich ALLE Kunden-Daten in ") + TDM1::GetFieldAlias(Set.UpdatingTable)
                    + QStringLiteral(" runterladen?");
                if (!TavrinUtils::RaiseQuestion(msg, !develop))
                    guardNo = true;
            }
        }
        qint64 last = Clock();
        while (!guardNo && !src.Eof() && !src.IsEmpty()) {
            try {
                // Puts the target cursor on the partner that CheckNewer and transferRow read. In a
                // single transfer it is left where it stands.
                if (!oneonly)
                    dst.Locate(QStringLiteral("sync_id"), src.FieldValue(QStringLiteral("sync_id")));
                if (Clock() - last > 2000) {
                    last = Clock();
                    if (wait)
                        wait->NextStep(QStringLiteral("Processing (%1 / %2  +%3)").arg(fmtN(src.RecNo()), fmtN(count)).arg(FDSUpdate),
                                       src.RecNo(), count);
                    // Reset with each display, so the number after the plus sign tells how many
                    // rows were handled since the last one.
                    FDSUpdate = 0;
                    if (qApp)
                        QCoreApplication::processEvents();
                }
                if (KeyState::ShiftEscDown())
                    Abort();
                if (CheckNewer(kind))
                    transferRow(import);
                // Called after every row, with true as second value when the row succeeded or was
                // left out, and with false after an error.
                ImpExpClear(false, true);
            } catch (const EAbort& e) {
                // An abort ends the loop, unlike other errors. It is entered in the error list
                // too, so the closing message shows that the run was not complete.
                const QString m = e.Message().isEmpty() || e.Message() == u"Vorgang abgebrochen" ? QStringLiteral("Abbruch durch Benutzer")
                                                                                               : e.Message();
                TTavrinLog::Error(m);
                addError(m);
                ImpExpClear(false, false);
                break;
            } catch (const std::exception& e) {
                // Only noted here, since the connections are reset once after the loop. The cast
                // also recognises a commit whose outcome is unknown.
                if (dynamic_cast<const EPgConnectionLost*>(&e) || dynamic_cast<const EPgCommitUnknown*>(&e))
                    connectionLost = true;
                const auto* qe = dynamic_cast<const Exception*>(&e);
                const QString m = qe ? qe->Message() : QString::fromLocal8Bit(e.what());
                TTavrinLog::Error(m);
                addError(m);
                ImpExpClear(false, false);
            }
            if (oneonly) {
                src.Next();
                break;
            }
            src.Next();
        }
        // Runs after the loop and not per row, so the cached table is read again once, with all
        // new rows in it.
        if (AnythingDownloaded && QorDM_Gorvath())
            QorDM_Gorvath()->RefreshCache(Set.UpdatingTable);
        // A connection lost on the way: both are reset, so the next load connects afresh.
        if (connectionLost)
            ImpExpClear(true, false);
    }
    if (guardNo)
        return;
    if (!Errors.isEmpty()) {
        const int r = TavrinUtils::RaiseQuestionBtn(QStringLiteral("Die folgenden Fehler sind aufgetreten:\n") + Errors.join(u'\n')
                                                        + QStringLiteral("\n\n(Stacktrace im Log)"),
                                                    QStringLiteral("Cancel|Ignore"), mbIgnore, mtError);
        // Cancel ends here by exception, so the reload below does not take place; Ignore continues
        // with it.
        if (r == 2)
            Abort();
    }
    // New scripts may change the structure of tables still to be synchronised. If the user wants
    // to run them first, the abort also ends the download of the remaining sets.
    if (Set.ItemIndex == synctable_dbupdates && import && !oneonly && AnythingDownloaded) {
        if (TavrinUtils::RaiseQuestion(
                text0(QStringLiteral("Neue DBUpdates wurden runtergeladen.\nDBUpdates jetzt ausführen, vor dem Download der restlichen Daten?\n\n"
                                     "Eventuell nötig, falls sich die Struktur der synchronisierten Tabellen ändert.")))) {
            if (OnOpenUpdates)
                OnOpenUpdates();
            Abort();
        }
    }
    if ((!oneonly && kind != tkDownloadAll) || (oneonly && TavrinUtils::RaiseQuestion(QStringLiteral("Refresh?")))) {
        // Back to list mode before loading: with oneonly still set, a full compare would open both
        // tables anew for each row.
        oneonly = false;
        LoadSyncroTable(Set, FCompareMode);
    } else
        ImpExpStateUpdate(Set.UpdatingTable, Set.IdentityExpression(), Set.DateField, Set.DeletedField);
}

// Takes the current row out of the list after its deletion in the database, without loading the
// set again. It disappears by identity, and an empty list is left as it is.
void TSyncro::HideRow(TSyncroQuery& query)
{
    if (query.IsEmpty())
        return;
    query.Hidden.insert(varText(query.FieldValue(QStringLiteral("sync_id"))));
    query.ApplyHidden();
}

// Deletes through the session's main connection, not through the synchronisation one. There the
// setting made in ConnectBoth does not apply, so the row is marked as deleted and the mark can
// travel with the next synchronisation. The record is read again afterwards to show it.
void TSyncro::SetDeletedLocalRow()
{
    if (LocalQuery->IsEmpty() || !DM1)
        return;
    if (!TavrinUtils::RaiseQuestion(text0(QStringLiteral("Löschkennzeichen setzen?\n\nElement wird über Syncronisation überall entfernt.")), false))
        return;
    const QVariant dbrid = LocalQuery->FieldValue(QStringLiteral("dbrid"));
    DM1->GetQorDatabase().ExecSql(QStringLiteral("DELETE FROM &table WHERE dbrid = :dbrid"), {dbrid},
                                  TPgValues{{QStringLiteral("table"), DM1->GetQorDatabase().EscapeName(Set.UpdatingTable)}});
    LocalQuery->RefreshRecord();
}

// Removes the local row for good, without leaving a mark. The question depends on the state: a row
// already marked or never uploaded is lost, while another one returns with the next download.
void TSyncro::DeleteLocalRow()
{
    if (LocalQuery->IsEmpty())
        return;
    const int st = LocalQuery->FieldValue(QStringLiteral("sync_state")).toInt();
    const bool isNull = LocalQuery->FieldValue(QStringLiteral("sync_state")).isNull();
    QString q;
    if (!isNull && st == UpdateState_NewDeleted)
        q = QStringLiteral("Element lokal ohne Syncronisation löschen?\n\nIst bereits als \"gelöscht\" markiert und wäre dann komplett weg.");
    else if (!isNull && st == UpdateState_New)
        q = QStringLiteral("Element lokal ohne Syncronisation löschen?\n\nDa noch nichts hochgeladen war, ist es somit komplett weg.");
    else
        q = QStringLiteral("Element lokal ohne Syncronisation löschen?\n\nDer alte Stand wird bei der nächsten Synchronisation neu runtergeladen.");
    if (!TavrinUtils::RaiseQuestion(text0(q), true))
        return;
    // Makes sure that the connection is open and carries the setting that turns a delete into a
    // real removal.
    ConnectBoth();
    TQorDatabase& db = DM1->Syncro_LocalDB().GetQorDatabase();
    // The table name cannot be a parameter in SQL, so it goes in as a macro, escaped as a name;
    // the row is addressed by its dbrid as a parameter.
    db.ExecSql(QStringLiteral("DELETE FROM &table WHERE dbrid = :dbrid"), {LocalQuery->FieldValue(QStringLiteral("dbrid"))},
               TPgValues{{QStringLiteral("table"), db.EscapeName(Set.UpdatingTable)}});
    HideRow(*LocalQuery);
}

// Removes the central row for good. The right is tested before the user is asked. The dbrid comes
// from the central list and is used on the central connection only. A row that still exists
// locally will be offered for upload again.
void TSyncro::DeleteServerRow()
{
    if (ServerQuery->IsEmpty())
        return;
    if (!ImpExpCheckIsSyncAdmin(SyncServerName, nullptr))
        TavrinUtils::RaiseCriticalError(TavrinCommon::makeText(31186, QStringLiteral("Nur berechtigte Administratoren dürfen auf diesen Server löschen")));
    const QVariant st = ServerQuery->FieldValue(QStringLiteral("sync_state"));
    const QString q = !st.isNull() && st.toInt() == UpdateState_New
        ? QStringLiteral("Endgültig auf dem Server löschen?\n\nDa noch nichts runtergeladen war, ist es somit komplett weg,\naußer es existiert noch in anderen Kundendatenbanken.")
        : QStringLiteral("Endgültig auf dem Server löschen?\n\nDer lokale Stand wird beim nächsten UPLOAD neu hochgeladen.");
    if (!TavrinUtils::RaiseQuestion(text0(q), true))
        return;
    ConnectBoth();
    TQorDatabase& db = DM1->Syncro_SyncDB().GetQorDatabase();
    db.ExecSql(QStringLiteral("DELETE FROM &table WHERE dbrid = :dbrid"), {ServerQuery->FieldValue(QStringLiteral("dbrid"))},
               TPgValues{{QStringLiteral("table"), db.EscapeName(Set.UpdatingTable)}});
    HideRow(*ServerQuery);
    // The stored states have to follow the deletion, as no reload takes place here.
    ImpExpStateUpdate(Set.UpdatingTable, Set.IdentityExpression(), Set.DateField, Set.DeletedField);
}

} // namespace USyncro
