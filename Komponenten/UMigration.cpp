/*
 * Translates current module form names into the class names their stored data uses, and carries
 * device settings over to their present place. TFormClassTranslate holds the lookup in
 * kTranslation, and the two Translate functions only pass through to it. The setting migrations
 * write only where the target is still empty, so they can run again without overwriting newer
 * values.
 */
#include "Komponenten/UMigration.h"

#include "outside/Gorvath280/TavrinCommon.Settings.h"

#include <QSettings>
#include <array>
#include <utility>

namespace {

// Looked up in this order; the first match of the whole name (letter case ignored) wins.
const std::array<std::pair<const char*, const char*>, 20> kTranslation{{
    {"TFormEinkauf_Neu", "TFormEinkauf"},
    {"TFormLiefListe__auftg", "TFormLiefListe"},
    {"TFormSTV__stv__edit", "TFormStueckL"},
    {"TFormSTV__stv__treeview_look", "TFormLookStueckL"},
    {"TFormSTV__stv__treeview_look_simple", "TFormStvAufloesung"},
    {"TFormSTV__stv__compare", "TFormCompareStueckL"},
    {"TFormEinkauf__banf__from__stv", "TFormBestAnforderungStkl"},
    {"TFormSTV__stv__change_export_pdf", "TFormStueckAenderung"},
    {"TFormLag__lag__inv__permanent", "TFormPermInv"},
    {"TFormLag__lag__inv__Inventur", "TFormInventur"},
    {"TFormLag__lag__inv__Inventur__in__lag", "TFormInvErfass"},
    {"TFormBDE__bdep__bdea__stemp__edit", "TFormBearbBDE"},
    {"TFormBDE__bdep__bdea__stemp__GetTime", "TFormBDEGetTime"},
    {"TFormBDE__bdea__stemp__edit", "TFormBearbAbkStemp"},
    {"TFormBDE__bdep__stemp__edit__table__monatsabschluss", "TFormBearbBDETable"},
    {"TFormAnfrage__anfart__anflief", "TFormAnfrage"},
    {"TFormAnfrage__anfangebot__Erfassen", "TFormAnfErfassen"},
    {"TFormAuftgTabell", "TFormAuftg"},
    {"FormRechExport__Fibu_ERG__eingrech", "TFormERechexport"},
    {"FormRechExport__Fibu_ARG__belkopf", "TFormRechexport"},
}};

// Each name is the last part of both the older and the current group path, so a change here
// affects reading and writing alike.
const char* const kComportNames[] = {"BdeRfidComport", "FeigLegacyComport", "DatafoxComport"};

// Copies all keys of one group into another and leaves the source in place. A key that already
// exists in the target would be overwritten, so the caller checks the target first.
void copyGroup(QSettings& settings, const QString& from, const QString& to)
{
    settings.beginGroup(from);
    // Keys are relative to the open group and include those of subgroups, such as "sub/key", so
    // nested settings are copied too. The values are read before the group is closed because the
    // same QSettings object then switches to the target.
    const QStringList keys = settings.allKeys();
    QList<QVariant> values;
    for (const QString& key : keys)
        values.append(settings.value(key));
    settings.endGroup();
    settings.beginGroup(to);
    for (int i = 0; i < keys.size(); ++i)
        settings.setValue(keys[i], values[i]);
    settings.endGroup();
}

// A group counts as existing only when it holds at least one key, in itself or in a subgroup.
bool groupExists(QSettings& settings, const QString& group)
{
    settings.beginGroup(group);
    const bool exists = !settings.allKeys().isEmpty();
    settings.endGroup();
    return exists;
}

} // namespace

TFormClassTranslate::TFormClassTranslate(const QString& modulName)
    : Original(modulName)
    , Translated(TranslateModulNames(modulName))
{
    // A mapped name shows both forms, for example "TFormAuftgTabell->TFormAuftg"; an unmapped one
    // appears once. An empty name becomes "EMPTY", so that it stays visible in a message.
    ForErrorMessages = Original != Translated ? Original + QStringLiteral("->") + Translated : Original;
    if (ForErrorMessages.isEmpty())
        ForErrorMessages = QStringLiteral("EMPTY");
}

QString TFormClassTranslate::TranslateModulNames(const QString& modulName)
{
    // A match returns the spelling of the table: "tformauftgtabell" gives "TFormAuftg". The result
    // is not looked up again, and an unmapped name keeps the caller's spelling.
    for (const auto& [name, stored] : kTranslation) {
        if (modulName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(stored);
    }
    return modulName;
}

namespace UMigration {

QString TranslateInto_mm_formclassname(const QString& modulName)
{
    return TFormClassTranslate::TranslateModulNames(modulName);
}

TFormClassTranslate TranslateInto_mm_formclassnameEx(const QString& modulName)
{
    return TFormClassTranslate(modulName);
}

void MigrationTavrinSetting()
{
    using namespace TavrinCommon;
    // An empty remembered value means the setting was not carried over yet. The older HITAG switch
    // becomes device 2 when on and 1 when off or absent.
    if (LoadLastVal(QStringLiteral("FeigRFIDReader_Device")).isEmpty())
        SaveLastValInt(QStringLiteral("FeigRFIDReader_Device"),
                       GetBoolSetting(QStringLiteral("FeigRFIDReader_HITAG"), false) ? 2 : 1, false);
    // Tested apart from the device, so a port that is still missing is filled in even when the
    // device is already stored.
    if (LoadLastVal(QStringLiteral("FeigRFIDReader_COMPort")).isEmpty())
        SaveLastValInt(QStringLiteral("FeigRFIDReader_COMPort"),
                       GetIntegerSetting(QStringLiteral("FeigRFIDReader_HITAGPort")), false);
}

void MigrationComportGlobal()
{
    QSettings settings;
    MigrationComportGlobal(settings);
}

void MigrationComportGlobal(QSettings& settings)
{
    for (const char* name : kComportNames) {
        const QString target = QLatin1String(ComportGroup) + u'/' + QLatin1String(name);
        // A target with any key is left entirely alone; single missing keys are not merged in from
        // the older group.
        if (groupExists(settings, target))
            continue;
        const QString source = QLatin1String(LegacyComportGroup) + u'/' + QLatin1String(name);
        if (groupExists(settings, source))
            copyGroup(settings, source, target);
    }
    // Writes the copies to permanent storage now instead of leaving that to the event loop or the
    // destructor.
    settings.sync();
}

void MigrationDeleteRegistryKeysOrFiles()
{
}

} // namespace UMigration
