// The configuration lines of the settings items: the section [properties] of `sd_config`
// applied to the created controls (lists, hint, dataset, and properties by path).
#include "System/UTavrinEinstellungenDyn.h"

#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/Controls/QorTreeList.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/GorvathUtils.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Heskel280/UFrameDBNav.h"
#include "platform/core/Exception.h"
#include "platform/grid/TreeListNode.h"
#include "platform/ui/Graphics.h"
#include "platform/widgets/LayoutControl.h"
#include "rtl/ULogHelper.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <QRegularExpression>

namespace UTavrinEinstellungenDyn {

// Splits the text line by line and returns the name and value pairs in their order, duplicates
// included, so a later line for the same property is applied after an earlier one. Only the first
// equals sign separates: "Hint=a=b" gives "Hint" and "a=b". The name is trimmed on both sides,
// while the value keeps its leading blanks and loses the trailing ones.
QList<QPair<QString, QString>> ReadPropertiesSection(const QString& ini)
{
    QList<QPair<QString, QString>> lines;
    bool inSection = false;
    // Counts the lines inside the section, also those without a usable name, so that kMaxLines
    // bounds the work and not just the size of the result.
    int taken = 0;
    qsizetype start = 0;
    const qsizetype n = ini.size();
    while (start <= n && taken < kMaxLines) {
        qsizetype end = ini.indexOf(u'\n', start);
        if (end < 0)
            end = n;
        // An overlong line is cut to kMaxLine, but start moves on to the real line end. The
        // cut-off rest is therefore dropped and not read as a line of its own.
        QStringView line = QStringView(ini).mid(start, qMin<qsizetype>(end - start, kMaxLine));
        start = end + 1;
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        // A semicolon starts a comment at the beginning of a line; inside a value it is kept,
        // which the hint lines rely on.
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        // Any bracketed line counts as a section heading and switches the state, so a second
        // [properties] section further down contributes its lines too.
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            inSection = trimmed.mid(1, trimmed.size() - 2).trimmed().compare(u"properties", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        ++taken;
        const qsizetype eq = trimmed.indexOf(u'=');
        // Zero means an empty name and a negative value means no equals sign; both lines are
        // passed over without a message.
        if (eq <= 0)
            continue;
        lines.append({trimmed.left(eq).trimmed().toString(), trimmed.mid(eq + 1).toString()});
        if (end >= n)
            break;
    }
    return lines;
}

} // namespace UTavrinEinstellungenDyn

namespace {

constexpr int kMaxPathParts = 8;

// Compares without regard to case, which QMetaObject::indexOfProperty does not do. The count
// includes inherited properties, base classes first, so among names that differ only in case the
// base class one wins. Returns -1 if nothing matches.
int FindProperty(const QMetaObject* meta, const QString& name)
{
    for (int i = 0; i < meta->propertyCount(); ++i) {
        if (name.compare(QLatin1String(meta->property(i).name()), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ErrorClass(const std::exception& e)
{
    if (const auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->ClassName();
    return QStringLiteral("Exception");
}

// The text of a plain std::exception is an 8-bit string and is read in the local encoding; the
// platform's own Exception already carries a QString.
QString ErrorMessage(const std::exception& e)
{
    if (const auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->Message();
    return QString::fromLocal8Bit(e.what());
}

// Thrown for a property type the lines cannot set.
struct TUnsupportedType
{
    QString TypeName;
};
// Thrown when a class property names no component of the form.
struct TComponentMissing
{
};

// Translates a key name into its number, ignoring case and surrounding blanks. An unknown key
// throws, and ApplyLine turns that into a message for the line, leaving the property as it was.
int EnumValue(const QMetaEnum& e, const QString& key)
{
    for (int i = 0; i < e.keyCount(); ++i) {
        if (key.trimmed().compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0)
            return e.value(i);
    }
    throw EConvertError(QStringLiteral("\"%1\" ist kein Wert von %2").arg(key, QLatin1String(e.name())));
}

} // namespace

// Walks a dotted path and yields the object that owns the last property, together with that
// property. For "li.A.B" it starts at the layout item, reads A, which must hold a QObject, and
// returns that object with property B. On failure instance is null and the property argument is
// untouched.
bool TFormEinstellungenDyn::GetTargetProperty(const QString& path, QObject*& instance, QObject* context,
                                              TLayoutItem* layoutItem, QMetaProperty* property) const
{
    instance = nullptr;
    const QStringList parts = path.split(u'.');
    if (parts.isEmpty() || parts.size() > kMaxPathParts || !context)
        return false;
    int first = 0;
    QObject* obj = context;
    // The prefix counts only when a layout item exists and something follows it. Otherwise "li" is
    // looked up as an ordinary property of the component.
    if (layoutItem && parts.size() > 1 && parts.at(0).compare(QLatin1String("li"), Qt::CaseInsensitive) == 0) {
        obj = layoutItem;
        first = 1;
    }
    for (int i = first; i < parts.size(); ++i) {
        const int index = FindProperty(obj->metaObject(), parts.at(i));
        if (index < 0)
            return false;
        const QMetaProperty prop = obj->metaObject()->property(index);
        if (i == parts.size() - 1) {
            instance = obj;
            if (property)
                *property = prop;
            return true;
        }
        const QVariant value = prop.read(obj);
        // An intermediate step must be an object pointer that is set, because the next name is
        // searched in that object's own meta data. Value types in the middle of a path end the
        // search.
        if (!(value.metaType().flags() & QMetaType::PointerToQObject))
            return false;
        obj = value.value<QObject*>();
        if (!obj)
            return false;
    }
    return false;
}

// Applies the configuration lines of one item to its control. A missing item or an empty
// configuration is normal and ends without a message. The layout item may be null; then paths with
// "li" have no special meaning.
void TFormEinstellungenDyn::SetProperties(QObject* component, int itemId, TLayoutItem* layoutItem)
{
    if (!Settings || !component)
        return;
    const int pos = Settings->ItemPosByID(itemId);
    if (pos < 0)
        return;
    const TItem item = Settings->Item(pos);
    if (item.Config.trimmed().isEmpty())
        return;
    // The title of the focused tree node heads the messages, so that the reader can tell on which
    // page the faulty line is.
    QString prefix;
    if (TTreeListNode* node = mTree->FocusedNode())
        prefix = node->Values(colTitle).toString() + QStringLiteral(" :\n\n");
    // ApplyLine catches the exceptions of its own line, so one bad line does not keep the
    // following ones from being applied.
    for (const auto& [name, value] : UTavrinEinstellungenDyn::ReadPropertiesSection(item.Config)) {
        const QString line = name + u'=' + value;
        ApplyLine(component, item, layoutItem, prefix, name, value, line);
    }
    mTree->viewport()->update();
}

// Writes the entries into the Items property and, for a combo box bound to a setting, selects the
// stored entry. The list has to be written first, since the selection is checked against the
// number of entries now in the box.
void TFormEinstellungenDyn::ApplyListLine(QObject* component, const TItem& item, const QStringList& entries,
                                          const QString& prefix, const QString& lname)
{
    const int index = FindProperty(component->metaObject(), QStringLiteral("Items"));
    if (index < 0) {
        if (MayShowSuperAdmin())
            TavrinUtils::RaiseErrorIgnore(QStringLiteral("%1%2: Property %3 / %4 not found.")
                                              .arg(prefix, component->objectName(), lname, item.SettingsName));
        return;
    }
    component->metaObject()->property(index).write(component, entries);
    auto* box = qobject_cast<QComboBox*>(component);
    if (!box || item.SettingsName.isEmpty() || item.SettingsName == QLatin1String("?"))
        return;
    // An index outside the list clears the selection: with three entries, 2 selects the last one
    // and 3 becomes -1.
    auto select = [box](int i) { box->setCurrentIndex(i >= 0 && i < box->count() ? i : -1); };
    if (item.SettingsType == itInteger) {
        bool ok = false;
        // An integer setting holds the zero-based index itself; text that is not a number clears
        // the selection.
        const int i = TavrinCommon::GetSetting(item.SettingsName, true).trimmed().toInt(&ok);
        select(ok ? i : -1);
    } else if (item.SettingsType == itString) {
        if (item.SettingsName == QLatin1String("SysLogLevel")) {
            // Keeps the low seven bits of the level as the index, so 0x83 would select entry 3, if
            // the list is that long.
            select(int(TTavrinLog::StringToLogLevel(TavrinCommon::GetSetting(QStringLiteral("SysLogLevel")))) & 0x7F);
        } else if (item.SettingsName == QLatin1String("ComboBoxStund")) {
            bool ok = false;
            // The stored default counts from one: 2 selects index 1. Zero or an unreadable value
            // ends up as -1, which means no selection.
            const int def = DM1->GetQorDatabase()
                                .LoadStr(QStringLiteral("SELECT def FROM tablefieldinfo WHERE tablename = 'op2' and field = 'o2_zeinh_tr'"))
                                .trimmed()
                                .toInt(&ok);
            select((ok ? def : 0) - 1);
        } else {
            box->setCurrentText(TavrinCommon::GetSetting(item.SettingsName, true));
        }
    }
}

// Creates a data set for the grid view, opens it and connects the view and its navigator to it.
// The exceptions thrown here are reported by ApplyLine. The view's object tree must be complete
// before, because the navigator is found through the parents.
void TFormEinstellungenDyn::ApplyDataSetLine(QObject* component, const TItem& item, const QString& lname, const QString& value)
{
    auto* view = qobject_cast<TQorGridView*>(component);
    if (!view)
        throw Exception(QStringLiteral("%1 ist keine TQorGridView").arg(component->objectName()));
    auto* ds = new TServSQL2(this);
    ds->setObjectName(QStringLiteral("TServSQL_%1").arg(item.ID));
    if (lname == QLatin1String("sql")) {
        // The text comes from synchronised data: one reading statement, nothing else.
        static const QRegularExpression select(QStringLiteral("^\\s*select\\b[^;]*;?\\s*$"),
                                               QRegularExpression::CaseInsensitiveOption);
        // A semicolon may stand only at the end: "select 1;" matches, "select 1; select 2" does
        // not. A semicolon inside a quoted literal is refused as well.
        if (!select.match(value).hasMatch())
            throw Exception(QStringLiteral("Nur eine einzelne SELECT-Anweisung ist erlaubt."));
        ds->SetSql(value);
    } else {
        ds->Set_StandardSQL(value);
    }
    ds->OpenTable();
    view->SetDataSource(ds);
    view->CreateAllItemsAndLayout(true, true);
    // Looks for the nearest grid above the view and gives its navigator the same data set, so that
    // both work on one current row. CreateItem sets DBNav before it applies the lines, which this
    // depends on.
    for (QObject* up = view->parent(); up; up = up->parent()) {
        if (auto* grid = qobject_cast<TQorDBGridEx*>(up)) {
            if (grid->DBNav)
                grid->DBNav->SetDataSource(ds);
            break;
        }
    }
}

// Handles one line. The special names for lists, hints and data sets are tested first; whatever
// remains is taken as a property path, and its text is converted according to the type of the
// property found.
void TFormEinstellungenDyn::ApplyLine(QObject* component, const TItem& item, TLayoutItem* layoutItem, const QString& prefix,
                                      const QString& name, const QString& value, const QString& line)
{
    const QString lname = name.toLower();
    const QString control = component->objectName();
    try {
        if (lname == QLatin1String("items") || lname == QLatin1String("xttitems")) {
            QStringList entries;
            for (const QString& entry : value.split(u',')) {
                bool isNumber = false;
                const int nr = entry.toInt(&isNumber);
                // Only "xttitems" treats numbers as text numbers: "xttItems=10,abc" looks up 10 as
                // a number and "abc" as a string, whereas "items=10" passes "10" as a string.
                entries << (lname == QLatin1String("xttitems") && isNumber ? TavrinCommon::makeText(nr, QStringLiteral("*"))
                                                                           : TavrinCommon::makeText(entry, QStringLiteral("*")));
            }
            ApplyListLine(component, item, entries, prefix, lname);
            return;
        }
        if (lname == QLatin1String("hint")) {
            if (value.isEmpty())
                return;
            auto* widget = qobject_cast<QWidget*>(component);
            if (!widget) {
                if (MayShowSuperAdmin())
                    TavrinUtils::RaiseErrorIgnore(
                        QStringLiteral("%1%2: Property %3 / %4 not found.").arg(prefix, control, lname, item.SettingsName));
                return;
            }
            QString hint;
            // The longer separator is replaced first, so "a; b;c" becomes three lines without a
            // leading blank before b. In the reverse order that blank would remain.
            if (value.startsWith(QLatin1String("xtt"), Qt::CaseInsensitive))
                hint = TavrinCommon::makeText(value, QStringLiteral("*"));
            else
                hint = QString(value).replace(QLatin1String("; "), QLatin1String("\n")).replace(u';', u'\n');
            // Place and the check box branch of CreateItem read this tooltip back and put the
            // setting's name above it, so the lines must be applied before that.
            widget->setToolTip(hint);
            return;
        }
        // For a button "_standardsql" is no data set and falls through to the property path below.
        if (lname == QLatin1String("sql") || (lname == QLatin1String("_standardsql") && item.iType != itButton)) {
            ApplyDataSetLine(component, item, lname, value);
            return;
        }
        // A property path.
        QObject* instance = nullptr;
        QMetaProperty prop;
        if (!GetTargetProperty(name, instance, component, layoutItem, &prop)) {
            if (MayShowAdmin())
                TavrinUtils::RaiseErrorIgnore(QStringLiteral("%1%2: Property %3 / %4 not found.\n\n%5")
                                                  .arg(prefix, control, lname, item.SettingsName, line));
            return;
        }
        QVariant converted;
        const QMetaType type = prop.metaType();
        const QString propName = QString::fromLatin1(prop.name());
        // Flags must be tested before enumerations, since Qt reports a flag property as an
        // enumeration type too. "[a,b]" combines both values and "[]" gives 0, but "[ ]" holds a
        // blank key and throws.
        if (prop.isFlagType()) {
            QString text = value.trimmed();
            if (!text.startsWith(u'[') || !text.endsWith(u']'))
                throw EConvertError(QStringLiteral("\"%1\" ist keine Mengenangabe").arg(value));
            text = text.mid(1, text.size() - 2);
            int flags = 0;
            for (const QString& key : text.split(u',', Qt::SkipEmptyParts))
                flags |= EnumValue(prop.enumerator(), key);
            converted = flags;
        } else if (prop.isEnumType()) {
            converted = EnumValue(prop.enumerator(), value);
        } else if (type.id() == QMetaType::Bool) {
            // Only the two words are accepted, in any case; 1 and 0 throw.
            if (value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                converted = true;
            else if (value.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                converted = false;
            else
                throw EConvertError(QStringLiteral("\"%1\" ist kein gültiger Wahrheitswert").arg(value));
        } else if (type.id() == QMetaType::Int || type.id() == QMetaType::LongLong || type.id() == QMetaType::UInt) {
            // Integer properties named "...Color" hold a TColor: names and numbers.
            if (propName.endsWith(QLatin1String("color"), Qt::CaseInsensitive)) {
                converted = Graphics::StringToColor(value.trimmed());
            } else {
                bool ok = false;
                // Reads decimal digits only, so a hexadecimal notation throws.
                const qlonglong v = value.trimmed().toLongLong(&ok);
                if (!ok)
                    throw EConvertError(QStringLiteral("\"%1\" ist kein gültiger ganzzahliger Wert").arg(value));
                converted = v;
            }
        } else if (type.flags() & QMetaType::PointerToQObject) {
            if (QString::fromLatin1(type.name()).contains(QLatin1String("TDataSource")))
                return;
            // The empty value is caught here because findChild with a null name would return any
            // child. It is then reported like an unknown name, so a line cannot reset such a
            // property to null.
            QObject* target = value.trimmed().isEmpty() ? nullptr : findChild<QObject*>(value.trimmed());
            if (!target) {
                if (MayShowAdmin())
                    TavrinUtils::RaiseErrorIgnore(QStringLiteral("%1%2: component \"%3\" not found.").arg(prefix, control, value));
                return;
            }
            converted = QVariant::fromValue(target);
        } else if (type.id() == QMetaType::QChar) {
            // ReadPropertiesSection strips trailing blanks, so a single blank can only be given in
            // quotes as ' '. An empty value stands for the null character.
            if (value.isEmpty())
                converted = QVariant::fromValue(QChar());
            else if (value == QLatin1String("' '"))
                converted = QVariant::fromValue(QChar(u' '));
            else if (value.size() == 1)
                converted = QVariant::fromValue(value.at(0));
            else
                throw EConvertError(QStringLiteral("to many chars"));
        } else if (type.id() == QMetaType::QString) {
            converted = value;
        } else {
            if (MayShowSuperAdmin())
                TavrinUtils::RaiseErrorIgnore(QStringLiteral("%1%2 %3: Property-Type \"%4\" not supported.")
                                                  .arg(prefix, control, lname, QLatin1String(type.name())));
            return;
        }
        // Fails for a property without a setter or a value that Qt cannot convert; the exception
        // makes this visible to the same people as a conversion error.
        if (!prop.write(instance, converted))
            throw EConvertError(QStringLiteral("%1 kann nicht auf \"%2\" gesetzt werden").arg(propName, value));
    } catch (const std::exception& e) {
        if (MayShowAdmin())
            TavrinUtils::RaiseErrorIgnore(QStringLiteral("%1%2 %3 %4: %5\n%6")
                                              .arg(prefix, control, lname, item.SettingsName, ErrorClass(e), ErrorMessage(e)));
    }
}
