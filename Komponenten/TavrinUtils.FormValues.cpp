/*
 * Moves values from forms, frames, controls, name=value lines and datasets into query parameters
 * or into the <#name#> placeholders of an SQL text. Both routes that start at a component ask
 * GetValueFromEdit for a name and also descend into the frames the component owns. The parameter
 * route stores a typed value through assign, while the text route writes a literal built by
 * PlaceholderLiteral. Null means "not found" throughout, so a Null lets the next source have its
 * turn. Apart from "Self", a parameter that already has a value is kept unless override is set:
 * without it the earliest source wins, with it the latest.
 */
#include "Komponenten/TavrinUtils.FormValues.h"

#include "Komponenten/TavrinUtils.ControlValues.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "Komponenten/UQorVCL.ClassHelper.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/Form.h"
#include "rtl/ULogHelper.h"

#include <QDate>
#include <QHash>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace TavrinUtils {

namespace {

const QString kNoManual = QStringLiteral("_no_manual");
const QString kFullTextSuffix = QStringLiteral("__FullTextFilter");

// Asked before a log text is put together, so that lower log levels are spared the string work.
bool debugOn()
{
    return TTavrinLog::FCurrentLogLevel.load() >= pllDebug;
}

bool debugVerboseOn()
{
    return TTavrinLog::FCurrentLogLevel.load() >= pllDebugVerbose;
}

// Cuts out the first marker wherever it stands, with a case-sensitive search: "kunde_no_manual"
// becomes "kunde" and "a_no_manual_b" becomes "a_b". A name without the marker comes back
// unchanged.
QString stripNoManual(const QString& name)
{
    QString result = name;
    const qsizetype at = result.indexOf(kNoManual);
    if (at >= 0)
        result.remove(at, kNoManual.size());
    return result;
}

bool isFrameOrFormObject(const QObject* o)
{
    return qobject_cast<const TForm*>(o) || qobject_cast<const TFrame*>(o);
}

// Compares the exact class name, so a class derived from one of these two is still searched like
// an ordinary frame.
bool isExcludedFrame(const QObject* o)
{
    const QLatin1String cls(o->metaObject()->className());
    return cls == QLatin1String("TFrameDBNav") || cls == QLatin1String("TTopLabelFrame");
}

// Goes one level deep only. Frames inside frames are reached because the callers recurse into each
// frame returned here.
QList<QObject*> ownedFrames(const QObject* component)
{
    QList<QObject*> frames;
    for (QObject* c : GetComponents(component)) {
        if (qobject_cast<TFrame*>(c) && !isExcludedFrame(c))
            frames.append(c);
    }
    return frames;
}

QString valueText(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QChar;
}

// An empty string counts as no value, so a parameter holding '' is still filled when override is
// off.
bool hasValue(const TPgParam& param)
{
    return !param.IsNull() && !param.AsString().isEmpty();
}

// Stores a value that was found, with the optional percent sign for LIKE searches. Only text gets
// the sign and never twice: "Mei" becomes "Mei%", "Mei%" stays as it is, and the integer 5 stays
// an integer.
void assign(TPgParam& param, const QVariant& value, bool addPercent)
{
    const QString text = valueText(value);
    // An empty text clears the parameter instead of storing '', which also keeps addPercent from
    // turning an empty field into a bare "%".
    if (text.isEmpty()) {
        param.Clear();
        return;
    }
    if (addPercent && isText(value) && !text.endsWith(u'%'))
        param.SetValue(QString(text + u'%'));
    else
        param.SetValue(value);
}

void warnSelfOnForm()
{
    TTavrinLog::Warning(QStringLiteral(
        "FillQueryParamsWithFormValues mit Frame oder Form aufgerufen und Parameter \"Self\" benötigt. \"Self\" kann "
        "aber nur für Edits etc. gefunden werden."));
}

// Only a form can lend its class name. For a frame, a control or TfrmToDesign the name "modulname"
// goes through the ordinary look-up like any other name.
bool isModulNameSource(const QObject* component)
{
    return qobject_cast<const TForm*>(component)
        && QLatin1String(component->metaObject()->className()) != QLatin1String("TfrmToDesign");
}

// The percent sign is added here because the placeholder route does not pass through assign. On
// the parameter route assign then sees the trailing "%" and adds no second one.
QString modulNameValue(const QObject* component, bool addPercent)
{
    QString name = QLatin1String(component->metaObject()->className());
    if (addPercent)
        name += u'%';
    return name;
}

// Asks the control in front of the suffix for its "FullTextFilter" sub-value, so
// "grid1__FullTextFilter" reads from grid1. If that gives Null, the whole name is tried as an
// ordinary control or field name. The caller must have checked the suffix, since it is cut off by
// length alone.
QVariant fullTextValue(QObject* component, const QString& name)
{
    const QString base = name.left(name.size() - kFullTextSuffix.size());
    QVariant value = GetValueFromEdit(component, base, QStringLiteral("FullTextFilter"), false);
    if (value.isNull())
        value = GetValueFromEdit(component, name, true);
    return value;
}

// Fills the parameters from one component and then calls itself for each owned frame. Start
// parameters come first, then the component's own controls, then the frames, and this order
// decides which of several equal names wins.
void fillFromComponent(TQorQuery2* query, QObject* component, const QString& debugInfo, bool addPercent,
                       bool override)
{
    if (!query || !component)
        return;
    // The lines go through the string list overload. What they fill counts as a value in the loop
    // below, so without override a start parameter beats a control of the same name.
    if (auto* form = qobject_cast<TZ48GrundForm*>(component))
        FillQueryParamsWithFormValues(query, form->Parameters(), debugInfo + QStringLiteral(".Parameters"),
                                      addPercent, override);
    if (debugVerboseOn())
        TTavrinLog::DebugVerbose(QStringLiteral("FillQueryWithFormValues2\nDebugInfo: ") + debugInfo
                                 + QStringLiteral("\nModulname: ") + component->objectName() + u'('
                                 + QLatin1String(component->metaObject()->className()) + QStringLiteral(")\n")
                                 + query->SQL());
    for (TPgParam& param : query->Params()) {
        QVariant value;
        QString logName = param.Name();
        // Tested on the raw parameter name, before the "_no_manual" marker is removed.
        if (param.Name().compare(QLatin1String("Self"), Qt::CaseInsensitive) == 0) {
            // A form or frame has no value of its own, so the parameter keeps what it had. The
            // recursion below passes frames as the component, so the same check serves them too.
            if (isFrameOrFormObject(component)) {
                warnSelfOnForm();
                continue;
            }
            // "Self" is taken exactly as the control delivers it: it replaces an existing value
            // even without override, and addPercent is not applied.
            GetControlValue(value, component, {}, gcvNotAddSourceToException);
            if (!value.isNull())
                param.SetValue(value);
        } else {
            const QString name = stripNoManual(param.Name());
            // Leaving here also skips the debug line, so the log shows just the parameters for
            // which a look-up took place.
            if (hasValue(param) && !override)
                continue;
            if (name.compare(QLatin1String("modulname"), Qt::CaseInsensitive) == 0 && isModulNameSource(component)) {
                value = modulNameValue(component, addPercent);
                logName += QStringLiteral(".ClassName");
            } else if (name.endsWith(kFullTextSuffix, Qt::CaseInsensitive)) {
                value = fullTextValue(component, name);
            } else {
                value = GetValueFromEdit(component, name, true);
            }
            // A Null leaves the parameter alone, so even with override an earlier value survives a
            // look-up that finds nothing. A value that is empty but not Null does reach assign and
            // clears the parameter.
            if (!value.isNull())
                assign(param, value, addPercent);
        }
        if (debugOn())
            TTavrinLog::Debug(QStringLiteral("FillParam from Component ~ ") + debugInfo + QStringLiteral(": ") + logName
                              + QStringLiteral(" = \"") + valueText(value) + u'"');
    }
    // The frames come last and get the same flags. The class name added to debugInfo shows in the
    // log through which frames a value came.
    for (QObject* frame : ownedFrames(component))
        fillFromComponent(query, frame, debugInfo + u'.' + QLatin1String(frame->metaObject()->className()), addPercent,
                          override);
}

// The first line with the name wins, compared without regard to case. The text is split at the
// first "=" only, so "a=b=c" gives "b=c" for "a". A line without "=" is a name with an empty
// value, which looks the same to the caller as no line at all.
QString lineValue(const QStringList& lines, const QString& name)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        const QString lineName = eq < 0 ? line : line.left(eq);
        if (lineName.compare(name, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return {};
}

// Brings a field list into a form where each name has a semicolon on both sides: "a, b" becomes
// ";a;b;". An empty list shrinks to a single ";", which the caller takes as "no limit".
QString normalizeFieldList(const QString& fields)
{
    QString list = fields;
    list.remove(u' ');
    list.replace(u',', u';');
    list = u';' + list + u';';
    // One pass is not enough for longer runs: ";;;;" first becomes ";;" and only the second pass
    // leaves ";".
    while (list.contains(QStringLiteral(";;")))
        list.replace(QStringLiteral(";;"), QStringLiteral(";"));
    return list;
}

// The parameter value that stands for a field while the parameter query is empty.
bool paramForField(TDataSet* dataSet, const QString& fieldName, QVariant& value)
{
    auto* query = qobject_cast<TQorClassQuery*>(dataSet);
    // The parameters answer only for a query that is open, without records and not read-only. As
    // soon as there is a record, its fields are the source.
    if (!query || !query->Active() || !query->IsEmpty() || query->ReadOnly())
        return false;
    // Looks at the first three parameters at most. The bound on Params().size() keeps the index
    // valid for queries with fewer.
    for (int i = 0; i < 3 && i < query->Params().size(); ++i) {
        const QString name = query->FieldIsParam(i);
        // A parameter that is Null does not count as an answer, so the caller goes on to the field
        // itself.
        if (!name.isEmpty() && name.compare(fieldName, Qt::CaseInsensitive) == 0 && !query->Params()[i].IsNull()) {
            value = query->Params()[i].Value();
            return true;
        }
    }
    return false;
}

// ---- placeholders ----

const QRegularExpression& placeholderPattern()
{
    // Built once and shared by all calls. A name may hold letters, digits and underscores, so
    // "<#a.b#>" is no placeholder and stays in the text. The quantifier also admits the empty name
    // in "<##>".
    static const QRegularExpression pattern(QStringLiteral("<#([[:alnum:]_]*?)#>"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Returns a complete literal including its quotes. With a connection the database object does the
// escaping, and its result is used unchanged. Without one, O'Neil becomes 'O''Neil'.
QString escapedLiteral(const QString& text)
{
    if (DM1 && DM1->Connected())
        return DM1->GetQorDatabase().EscapeString(text);
    // Every connection runs with standard_conforming_strings on: only quotes need doubling.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The callers return Null after this call, so they do not count on it leaving by an exception.
void showLinkError(const QString& text)
{
    RaiseError(text);
}

// Holds the context for filling one statement text. Fill first collects and resolves the names,
// then rewrites the text in one go. The component must not be null, because Fill and Resolve use
// it without a test; the exported function checks that beforehand. A second instance is created
// for the link query's own placeholders.
class TPlaceholderFiller
{
public:
    TPlaceholderFiller(QObject* component, TQorQuery2* srcQuery, const QString& debugInfo, const QString& linkSQL,
                       bool addPercent)
        : m_component(component)
        , m_srcQuery(srcQuery)
        , m_debugInfo(debugInfo)
        , m_linkSQL(linkSQL)
        , m_addPercent(addPercent)
    {
    }

    // Changes value in place. A text without placeholders returns early and causes no look-up at
    // all.
    void Fill(QString& value)
    {
        // Each spelling is resolved once, however often it occurs, which matters because a look-up
        // can end in a database query. The list is case-sensitive, so <#Id#> and <#id#> are looked
        // up separately.
        QStringList names;
        auto it = placeholderPattern().globalMatch(value);
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            if (!names.contains(name))
                names.append(name);
        }
        if (names.isEmpty())
            return;
        if (debugOn())
            TTavrinLog::Debug(QStringLiteral(">FillStringParamsWithFormValuesOrDataSources\nDebugInfo: ") + m_debugInfo
                              + QStringLiteral("\nModulname: ") + m_component->objectName() + u'('
                              + QLatin1String(m_component->metaObject()->className()) + QStringLiteral(")\n") + value);
        QHash<QString, QString> literals;
        for (const QString& name : names) {
            const QVariant v = Resolve(name);
            QString literal;
            // A value that cannot be written as a literal becomes NULL, and the error goes to the
            // log. The statement still gets valid text in that place.
            if (!PlaceholderLiteral(v, literal)) {
                TTavrinLog::Error(QStringLiteral("FillStringParamsWithFormValuesOrDataSources ~ %1: Wert für <#%2#> "
                                                 "enthält ein NUL-Zeichen und wird als NULL eingesetzt")
                                      .arg(m_debugInfo, name));
                literal = QStringLiteral("NULL");
            }
            literals.insert(name, literal);
        }
        // One pass over the original text: a literal once written is never scanned again, so
        // a value that looks like a placeholder stays part of its literal.
        QString out;
        out.reserve(value.size());
        // Marks the end of the last placeholder copied. In "a=<#x#> and b" with x = 5 the match
        // covers positions 2 to 6: "a=" is copied, "5" is written, from becomes 7 and the tail "
        // and b" follows after the loop.
        qsizetype from = 0;
        auto match = placeholderPattern().globalMatch(value);
        while (match.hasNext()) {
            const QRegularExpressionMatch m = match.next();
            out += QStringView(value).mid(from, m.capturedStart() - from);
            const auto it = literals.constFind(m.captured(1));
            // Both passes run the same pattern over the same text, so the name is expected in the
            // table. The fallback would leave the placeholder as it was written.
            out += it != literals.constEnd() ? *it : m.captured();
            from = m.capturedEnd();
        }
        out += QStringView(value).mid(from);
        // Assigned only now, because the matches and views above refer to positions in the
        // original text.
        value = out;
    }

private:
    // Asks the sources in a fixed order and stops at the first value that is not Null: the
    // component, the source query, the owned frames, the link query. "Self", and "modulname" on a
    // form, are answered directly and never fall through to the later sources.
    QVariant Resolve(const QString& name)
    {
        const QString info = QStringLiteral("-fillParams-");
        QVariant v;
        if (name.compare(QLatin1String("Self"), Qt::CaseInsensitive) == 0) {
            // For a form or frame the result stays Null after the warning, so the placeholder is
            // written as NULL.
            if (isFrameOrFormObject(m_component)) {
                warnSelfOnForm();
            } else {
                GetControlValue(v, m_component, {}, gcvNotAddSourceToException);
                logValue("[NFoF]", name, v);
            }
            return v;
        }
        if (name.compare(QLatin1String("modulname"), Qt::CaseInsensitive) == 0 && isModulNameSource(m_component)) {
            v = modulNameValue(m_component, m_addPercent);
            if (debugOn())
                TTavrinLog::Debug(QStringLiteral("[NS-VF] ValueFromComponent ~ %1.ClassName: %2 = \"%3\"")
                                      .arg(info, name, v.toString()));
            return v;
        }
        v = GetValueFromEdit(m_component, name, true);
        // The query is asked before the frames, so a field of the current record beats a control
        // of the same name inside a frame.
        if (v.isNull() && m_srcQuery)
            v = GetValueFromEdit(m_srcQuery, name, true);
        logValue("[NS]", name, v);
        if (v.isNull())
            v = FromFrames(m_component, name);
        // The link query comes last because it is sent to the database again for each name still
        // unresolved.
        if (v.isNull() && !m_linkSQL.isEmpty())
            v = FromLink(name);
        return v;
    }

    // Searches depth first: the frames nested in one frame are tried before its next neighbour,
    // and the first value that is not Null ends the search.
    QVariant FromFrames(QObject* component, const QString& name)
    {
        for (QObject* frame : ownedFrames(component)) {
            QVariant v = GetValueFromEdit(frame, name, true);
            if (v.isNull())
                v = FromFrames(frame, name);
            if (!v.isNull())
                return v;
        }
        return {};
    }

    // Runs the link query and takes the column called name from its single row. Without a
    // connection the result is Null and no error is shown.
    QVariant FromLink(const QString& name)
    {
        if (!DM1 || !DM1->Connected())
            return {};
        QString sql = m_linkSQL;
        // The inner filler gets an empty link text. A name it cannot resolve therefore becomes
        // NULL, instead of starting the link query again and recursing without end. addPercent is
        // off, so "modulname" is inserted there without a percent sign.
        TPlaceholderFiller(m_component, m_srcQuery, m_debugInfo, {}, false).Fill(sql);
        const TPgResult result = DM1->GetQorDatabase().Select(sql);
        if (result.RowCount() == 0) {
            showLinkError(TavrinCommon::Format(QStringLiteral("ValueFromComponent['%s'] ~ %s: %s"),
                                               QVariantList{name, m_debugInfo,
                                                TavrinCommon::makeText(26718, QStringLiteral("Die Verknüpfungsabfrage liefert keine Zeile."))}));
            return {};
        }
        // A link query without this column just has no answer for the name. The test stands before
        // the row count, so several rows are reported only for a name the query really delivers.
        const int column = result.ColumnIndex(name);
        if (column < 0)
            return {};
        // Several rows name no single value: none of them is taken.
        if (result.RowCount() > 1) {
            showLinkError(TavrinCommon::Format(QStringLiteral("ValueFromComponent ~ %s: %s"),
                                               QVariantList{m_debugInfo,
                                                TavrinCommon::makeText(26719, QStringLiteral("Die Verknüpfungsabfrage liefert mehr als eine Zeile."))}));
            return {};
        }
        const QVariant v = result.Value(0, column);
        logValue("[LP]", name, v);
        return v;
    }

    // The tag tells which look-up was asked: [NS] covers the component and the source query
    // together, [LP] the link query. Values that come from frames get no line of their own.
    void logValue(const char* tag, const QString& name, const QVariant& v) const
    {
        if (debugOn())
            TTavrinLog::Debug(QStringLiteral("%1 ValueFromComponent ~ %2: [%3, %4]")
                                  .arg(QLatin1String(tag), m_debugInfo, name, valueText(v)));
    }

    // Not owned; it has to outlive the call of Fill.
    QObject* m_component;
    // May be null, in which case this source is skipped.
    TQorQuery2* m_srcQuery;
    QString m_debugInfo;
    // Empty means that there is no link query to fall back on.
    QString m_linkSQL;
    // Affects "modulname" only; other values go into the text without an added percent sign.
    bool m_addPercent;
};

} // namespace

// A null query or component makes the call do nothing.
void FillQueryParamsWithFormValues(TQorQuery2* query, QObject* component, const QString& debugInfo, bool addPercent,
                                   bool override)
{
    fillFromComponent(query, component, debugInfo, addPercent, override);
}

// Here all values are text, so no type check is needed before the percent sign: the line "nr=12"
// gives "12%".
void FillQueryParamsWithFormValues(TQorQuery2* query, const QStringList& strings, const QString& debugInfo,
                                   bool addPercent, bool override)
{
    if (!query)
        return;
    if (debugVerboseOn())
        TTavrinLog::DebugVerbose(QStringLiteral("FillQueryParamsWithFormValues\nDebugInfo: ") + debugInfo
                                 + QStringLiteral("\nFrom StringList")
                                 + (addPercent ? QStringLiteral(" Add Percent\n") : QStringLiteral("\n")) + query->SQL());
    for (TPgParam& param : query->Params()) {
        const QString name = stripNoManual(param.Name());
        if (hasValue(param) && !override)
            continue;
        const QString value = lineValue(strings, name);
        // A missing line and an empty value are both skipped, even with override. Unlike the
        // component and dataset versions, this one cannot clear a parameter.
        if (value.isEmpty())
            continue;
        if (addPercent)
            param.SetValue(value.endsWith(u'%') ? value : value + u'%');
        else
            param.SetValue(value);
        if (debugOn())
            TTavrinLog::Debug(QStringLiteral("FillParam from StringList ~ ") + debugInfo + QStringLiteral(": ") + name
                              + QStringLiteral(" = \"") + value + u'"');
    }
}

// A null sql is ignored here, and a null query is caught by the overload called. The cast is not
// checked at run time, so FGetQuerySql has to deliver a TQorQuery2.
void FillQueryParamsWithFormValues(TServSQL2* sql, QObject* component, const QString& debugInfo, bool addPercent,
                                   bool override)
{
    if (sql)
        FillQueryParamsWithFormValues(static_cast<TQorQuery2*>(sql->FGetQuerySql()), component, debugInfo, addPercent,
                                      override);
}

// The same forwarding with name=value lines as the source.
void FillQueryParamsWithFormValues(TServSQL2* sql, const QStringList& strings, const QString& debugInfo,
                                   bool addPercent, bool override)
{
    if (sql)
        FillQueryParamsWithFormValues(static_cast<TQorQuery2*>(sql->FGetQuerySql()), strings, debugInfo, addPercent,
                                      override);
}

// Fills from the dataset's current record. The parameters of the source query stand in for its
// fields while it has no records, so a detail query can be filled from an empty master.
void FillQueryParamsWithFormValues(TQorQuery2* query, TDataSet* dataSet, const QString& debugInfo,
                                   const QString& onlyThisFields, bool override)
{
    if (!query || !dataSet)
        return;
    if (debugVerboseOn())
        TTavrinLog::DebugVerbose(QStringLiteral("FillQueryParamsWithFormValues\nDebugInfo: ") + debugInfo
                                 + QStringLiteral("\nFrom ") + SecureFullName(dataSet) + u'\n' + query->SQL());
    const QString only = normalizeFieldList(onlyThisFields);
    // A lone ";" is what an empty list normalizes to, so it means that no field is excluded.
    const bool limited = only != QLatin1String(";");
    for (TPgParam& param : query->Params()) {
        const QString name = stripNoManual(param.Name());
        // The semicolons on both sides make this a comparison of whole names: ";id;" is not found
        // in ";kunden_id;".
        if (limited && !only.contains(u';' + name + u';', Qt::CaseInsensitive))
            continue;
        if (hasValue(param) && !override)
            continue;
        QVariant value;
        QString logName = name;
        if (paramForField(dataSet, name, value)) {
            logName += QStringLiteral(".Params");
        } else {
            TField* field = dataSet->FieldByName(name);
            // A Null field leaves the parameter untouched even with override, while a field with
            // an empty text clears it through assign.
            if (field->IsNull())
                continue;
            value = field->Value();
        }
        assign(param, value, false);
        if (debugOn())
            TTavrinLog::Debug(QStringLiteral("FillParam from DataSet ~ ") + debugInfo + QStringLiteral(": ") + logName
                              + QStringLiteral(" = \"") + valueText(value) + u'"');
    }
}

// Without a component the text is left as it is, placeholders included.
void FillStringParamsWithFormValuesOrDataSources(QString& value, QObject* component, TQorQuery2* srcQuery,
                                                 const QString& debugInfo, const QString& linkSQL, bool addPercent)
{
    if (!component)
        return;
    TPlaceholderFiller(component, srcQuery, debugInfo, linkSQL, addPercent).Fill(value);
}

// Numbers are written bare and the remaining types as quoted text; a bool takes the text route and
// becomes 'true' or 'false'. When the result is false, literal has not been touched and the caller
// must choose a replacement, as Fill does with NULL.
bool PlaceholderLiteral(const QVariant& value, QString& literal)
{
    if (value.isNull() || !value.isValid()) {
        literal = QStringLiteral("NULL");
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        literal = value.toString();
        // In parentheses, so that a minus before the placeholder cannot start a comment.
        if (literal.startsWith(u'-'))
            literal = u'(' + literal + u')';
        return true;
    // The C locale gives a decimal point whatever the user's settings are. The shortest form that
    // reads back to the same number is used, so 0.1 is written as 0.1 and not with its long binary
    // tail.
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Not a number and the infinities have no bare SQL form (they would read as names).
        if (std::isnan(d))
            literal = QStringLiteral("'NaN'::float8");
        else if (std::isinf(d))
            literal = d > 0 ? QStringLiteral("'Infinity'::float8") : QStringLiteral("'-Infinity'::float8");
        else
            literal = QLocale::c().toString(d, 'g', QLocale::FloatingPointShortest);
        // -0.5 becomes (-0.5). The quoted special values begin with an apostrophe, so '-Infinity'
        // is not wrapped.
        if (literal.startsWith(u'-'))
            literal = u'(' + literal + u')';
        return true;
    }
    default:
        break;
    }
    // Date and time types get fixed patterns that do not depend on the locale, such as 2024-03-05
    // 14:07:09.250. What has no branch of its own uses the text form of QVariant.
    QString text;
    if (value.typeId() == QMetaType::QDateTime)
        text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    else if (value.typeId() == QMetaType::QDate)
        text = value.toDate().toString(Qt::ISODate);
    else if (value.typeId() == QMetaType::QTime)
        text = value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    else if (value.metaType() == QMetaType::fromType<TTimeOfDay>())
        text = value.value<TTimeOfDay>().ToString();
    else
        text = value.toString();
    if (text.contains(QChar(0)))
        return false;
    literal = escapedLiteral(text);
    return true;
}

// Looks in three places and stops at the first hit: the field of a dataset, the start parameter of
// the form, and then a control found by its path. Since start parameters come before controls, a
// parameter hides a control of the same name.
bool GetValueFromEdit(QObject* frameOrForm, const QString& editName, const QString& subName, QVariant& value,
                      bool useParamsIfEmpty)
{
    // Reset first, so a caller's old value cannot pass for a result.
    value = QVariant();
    bool result = false;
    if (!frameOrForm)
        return false;
    try {
        QObject* source = frameOrForm;
        // Only source is switched to the dataset. frameOrForm keeps the original object, because
        // its owner and its name are needed further down.
        if (auto* ds = qobject_cast<TDataSource*>(source); ds && ds->DataSet())
            source = ds->DataSet();
        if (auto* dataSet = qobject_cast<TDataSet*>(source)) {
            if (TField* field = dataSet->FindField(editName)) {
                // When paramForField succeeds it has already written value, and the field is not
                // read. A field with an empty text counts as not found, so the search goes on.
                if (!(useParamsIfEmpty && paramForField(dataSet, editName, value)) && !field->AsString().isEmpty())
                    value = field->Value();
            }
        }
        if (value.isNull()) {
            // Goes one owner up when the object is not itself a module form. If that owner is no
            // module form either, GetParameter returns Null and the search continues.
            QObject* form = qobject_cast<TZ48GrundForm*>(frameOrForm) ? frameOrForm : Components::Owner(frameOrForm);
            value = TZ48GrundForm::GetParameter(form, editName);
        }
        if (!value.isNull())
            return result = true;

        QObject* control = nullptr;
        // The object may itself be the control that is meant, so its own name is compared before
        // the search below it.
        if (frameOrForm->objectName().compare(editName, Qt::CaseInsensitive) == 0)
            control = frameOrForm;
        if (!control)
            control = TWinControlHelper::FindComponentPath(frameOrForm, editName);
        // Searching from the owner lets a control or frame reach its neighbours on the same form.
        if (!control)
            control = TWinControlHelper::FindComponentPath(Components::Owner(frameOrForm), editName);
        if (control) {
            TGetControlValueOptions options = gcvNotAddSourceToException;
            if (useParamsIfEmpty)
                options |= scvUseParamsIfEmpty;
            result = GetControlValue(value, control, subName, options);
        }
    } catch (...) {
        // Errors end here and appear only in the verbose log. result is still false, because it is
        // set only after a look-up has come back.
        std::unique_ptr<Exception> e = Exception::FromCurrent();
        TTavrinLog::DebugVerbose(TavrinCommon::Format(QStringLiteral("Fehler in GetValueFromEdit(%s, '%s', '%s'): %s > %s"),
                                                      {QLatin1String(frameOrForm->metaObject()->className()), editName,
                                                       subName, e ? e->ClassName() : QStringLiteral("?"),
                                                       e ? e->Message() : QString()}));
    }
    return result;
}

bool GetValueFromEdit(QObject* frameOrForm, const QString& editName, QVariant& value, bool useParamsIfEmpty)
{
    return GetValueFromEdit(frameOrForm, editName, QString(), value, useParamsIfEmpty);
}

// For callers that need just the value: Null stands for "not found" as well as for an error on the
// way.
QVariant GetValueFromEdit(QObject* frameOrForm, const QString& editName, const QString& subName, bool useParamsIfEmpty)
{
    QVariant value;
    GetValueFromEdit(frameOrForm, editName, subName, value, useParamsIfEmpty);
    return value;
}

QVariant GetValueFromEdit(QObject* frameOrForm, const QString& editName, bool useParamsIfEmpty)
{
    return GetValueFromEdit(frameOrForm, editName, QString(), useParamsIfEmpty);
}

namespace {

// Puts a space in front of each name, and sourceList counts these spaces to get the number of
// names. A data source without a dataset leaves element null, which the last test catches.
QString sourcesOf(const QObject* element)
{
    if (auto* ds = qobject_cast<const TDataSource*>(element))
        element = ds->DataSet();
    if (auto* dataSet = qobject_cast<const TDataSet*>(element)) {
        QString list;
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            list += u' ' + dataSet->Fields()[i]->FieldName();
        return list;
    }
    // Lists only named controls for which the registry has an entry; others contribute nothing.
    if (element && !element->objectName().isEmpty() && TControlValueRegistry::Find(element))
        return u' ' + element->objectName();
    return {};
}

// Builds the list only at log levels above pllDebug, as it walks through all components and their
// fields. The fields ID and NAME appear as "2=> ID NAME" on a new line with deeper indentation.
QString sourceList(const QObject* component, const QString& offset)
{
    if (TTavrinLog::FCurrentLogLevel.load() <= pllDebug)
        return {};
    QString list;
    for (QObject* c : GetComponents(component))
        list += sourcesOf(c);
    if (list.isEmpty())
        return {};
    const QString indent = offset + QStringLiteral("    ");
    return QStringLiteral("\r\n") + indent + QString::number(list.count(u' ')) + QStringLiteral("=>") + list;
}

} // namespace

// Writes one block per component and indents each nested frame by four more spaces.
QString FillQuery_GetFullNameAndSubSources(QObject* component, const QString& offset)
{
    QStringList lines;
    lines.append(offset + SecureFullName(component) + sourceList(component, offset));
    // Datasets and data sources end the recursion, since their fields already stand in the first
    // line.
    if (!component || qobject_cast<TDataSet*>(component) || qobject_cast<TDataSource*>(component))
        return lines.join(QStringLiteral("\r\n"));
    const QString inner = offset + QStringLiteral("    ");
    if (auto* form = qobject_cast<TZ48GrundForm*>(component))
        lines.append(inner + QStringLiteral("[first] ") + SecureFullName(form) + QStringLiteral(".Parameters: Count = ")
                     + QString::number(form->Parameters().size()) + u' ' + form->Parameters().join(u';'));
    // The owner is listed as well because GetValueFromEdit also searches it when the component
    // itself has no match.
    QObject* owner = Components::Owner(component);
    if (auto* form = qobject_cast<TZ48GrundForm*>(owner))
        lines.append(inner + SecureFullName(form) + QStringLiteral(".Parameters: Count = ")
                     + QString::number(form->Parameters().size()) + u' ' + form->Parameters().join(u';'));
    if (owner)
        lines.append(inner + SecureFullName(owner) + sourceList(owner, inner));
    for (QObject* frame : ownedFrames(component))
        lines.append(FillQuery_GetFullNameAndSubSources(frame, inner));
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace TavrinUtils
