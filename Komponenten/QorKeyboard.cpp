/*
 * Extends the virtual keyboard with a second source for layout texts and a persistent mark around
 * each font request. The mark is written to the settings before the base class touches the font
 * and removed only after a quick success, so whatever interrupts the load leaves it behind. The
 * next load request that finds it asks the user first. Layout look-up, mark store and clock are
 * static members and therefore shared by all keyboards of the process.
 */
#include "Komponenten/QorKeyboard.h"

#include "platform/ui/ClassRegistry.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSysInfo>

Hook<QString(const QString&)> TQorKeyboard::FLoadLayoutText;
std::shared_ptr<IKeyboardFontHangMark> TQorKeyboard::FFontHangMark;
std::function<qint64()> TQorKeyboard::FTickCount;

namespace {
constexpr qint64 cFontLoadLimitMs = 10000;

qint64 Ticks()
{
    // An injected clock wins; otherwise the timer starts at the first call, so only differences
    // between two readings mean anything.
    if (TQorKeyboard::FTickCount)
        return TQorKeyboard::FTickCount();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
} // namespace

TLocalFontHangMark::TLocalFontHangMark(QString settingsFile, QString machine)
    : m_settingsFile(std::move(settingsFile))
    , m_machine(machine.isEmpty() ? QSysInfo::machineHostName() : std::move(machine))
{
}

QString TLocalFontHangMark::Key() const
{
    return QStringLiteral("LoadFontHangCheck/") + m_machine;
}

bool TLocalFontHangMark::IsSet() const
{
    const QSettings settings = m_settingsFile.isEmpty() ? QSettings(QStringLiteral("Tavrin"), QStringLiteral("Keyboard"))
                                                        : QSettings(m_settingsFile, QSettings::IniFormat);
    return settings.value(Key(), false).toBool();
}

void TLocalFontHangMark::Set(bool value)
{
    QSettings settings = m_settingsFile.isEmpty() ? QSettings(QStringLiteral("Tavrin"), QStringLiteral("Keyboard"))
                                                  : QSettings(m_settingsFile, QSettings::IniFormat);
    settings.setValue(Key(), value);
    settings.sync(); // a hang right after must find the mark on disk
}

void TQorKeyboard::RegisterClasses()
{
    ClassRegistry::RegisterClass(&TVirtKeyboard::staticMetaObject,
                                 [](QObject* owner) -> QObject* { return new TVirtKeyboard(qobject_cast<QWidget*>(owner)); });
    ClassRegistry::RegisterClass(&TQorKeyboard::staticMetaObject,
                                 [](QObject* owner) -> QObject* { return new TQorKeyboard(qobject_cast<QWidget*>(owner)); });
}

IKeyboardFontHangMark& TQorKeyboard::FontHangMark()
{
    if (!FFontHangMark)
        FFontHangMark = std::make_shared<TLocalFontHangMark>();
    return *FFontHangMark;
}

QString TQorKeyboard::FontHangQuestion(const QString& fontName, const QString& fontFileName)
{
    return QStringLiteral("Die Schriftart \"") + fontName + QStringLiteral("\" konnte letztes Mal nicht geladen werden.\n")
        + QStringLiteral("Bitte den Administrator informieren.\n\nJetzt nochmal versuchen zu laden?\n") + fontFileName;
}

bool TQorKeyboard::DoGetLayout(const QString& layoutName, QString& layoutData, TVirtKeyLoadOptions& loadOptions)
{
    // The base class goes first; the stored text is asked only when it yields nothing, and an
    // empty text counts as no layout.
    if (TVirtKeyboard::DoGetLayout(layoutName, layoutData, loadOptions))
        return true;
    const auto loadLayoutText = FLoadLayoutText.Get();
    if (!loadLayoutText)
        return false;
    layoutData = (*loadLayoutText)(layoutName);
    return !layoutData.isEmpty();
}

bool TQorKeyboard::DoFontRequest(bool doLoad, const QString& fontName, const QString& fontFileName)
{
    IKeyboardFontHangMark& mark = FontHangMark();
    // Only loading asks; a refusal returns before the mark is touched, so the question comes again
    // next time.
    if (doLoad && mark.IsSet() && !RtlDialog::RaiseQuestionYes(FontHangQuestion(fontName, fontFileName)))
        return false;
    mark.Set(true);
    const qint64 started = Ticks();
    const bool done = TVirtKeyboard::DoFontRequest(doLoad, fontName, fontFileName);
    // A failed or slow request keeps the mark: success after 9999 ms clears it, after 10000 ms it
    // stays set.
    if (done && Ticks() - started < cFontLoadLimitMs)
        mark.Set(false);
    return done;
}
