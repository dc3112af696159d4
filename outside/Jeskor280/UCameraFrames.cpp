/*
 * Keeps camera settings as text under a section and key in one INI file, which is opened anew for
 * each read or write, and the JPEG password in a separate secret store. The classes per camera
 * kind only name section and key and go through TCameraFrame::Value and SetValue, turning numbers
 * into text and back. File name and secret store are shared by the whole process and can be
 * replaced. A setter whose value cannot be stored raises, while a getter falls back to a default
 * or empty text.
 */
#include "outside/Jeskor280/UCameraFrames.h"

#include "platform/core/Exception.h"

#include <qt6keychain/keychain.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr char kService[] = "Tavrin.Jeskor280.Camera";

// The desktop's secret service through QtKeychain; each call waits for its job.
class TKeychainStore : public ICameraSecretStore
{
public:
    bool Write(const QString& key, const QString& secret, QString& error) override
    {
        QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
        // The job lives on the stack, so it must not delete itself; its error and text are still
        // read after it has finished.
        job.setAutoDelete(false);
        job.setKey(key);
        job.setTextData(secret);
        QEventLoop loop;
        // Connected before the start, so that the end of the job cannot be missed and leave the
        // loop waiting.
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        // The caller waits here, but timers, repaints and other events are still handled and only
        // user input is held back. Code run by those events can therefore execute before this call
        // returns.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (job.error() != QKeychain::NoError) {
            error = job.errorString();
            return false;
        }
        return true;
    }

    QString Read(const QString& key) override
    {
        QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
        job.setAutoDelete(false);
        job.setKey(key);
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        return job.error() == QKeychain::NoError ? job.textData() : QString();
    }
};

// A function-local static is built on first use, so it is ready even when another static object
// asks for it early. Empty means the default path.
QString& StoreFileName()
{
    static QString name;
    return name;
}

std::unique_ptr<ICameraSecretStore>& Secrets()
{
    static std::unique_ptr<ICameraSecretStore> store;
    return store;
}

// Text that is empty, not a whole number or too large for an int gives defaultValue: "80" gives
// 80, "80x" gives defaultValue.
int ToInt(const QString& text, int defaultValue)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : defaultValue;
}

// Guards the camera number for the stored MotionJPEG values, getters and setters alike: 0 to 2
// give "MJpeg0" to "MJpeg2", other numbers raise before the settings file is touched.
QString MJpegSection(int camera)
{
    if (camera < 0 || camera > 2)
        throw Exception(QStringLiteral("MotionJPEG-Kamera %1 gibt es nicht (0 bis 2)").arg(camera));
    return QStringLiteral("MJpeg%1").arg(camera);
}

} // namespace

ICameraSecretStore::~ICameraSecretStore() = default;

QString TCameraFrameCAPI::DeviceFolder = QStringLiteral("/dev");

void TCameraFrame::SetStoreFile(const QString& fileName)
{
    StoreFileName() = fileName;
}

QString TCameraFrame::StoreFile()
{
    // Asked again on each access, so a newly set name takes effect at once; setting an empty name
    // returns to the default.
    if (!StoreFileName().isEmpty())
        return StoreFileName();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Tavrin/Cameras.ini");
}

// The previous store is destroyed, so a reference obtained earlier from SecretStore must not be
// used afterwards. A null pointer brings the keychain back at the next SecretStore call.
void TCameraFrame::SetSecretStore(std::unique_ptr<ICameraSecretStore> store)
{
    Secrets() = std::move(store);
}

ICameraSecretStore& TCameraFrame::SecretStore()
{
    if (!Secrets())
        Secrets() = std::make_unique<TKeychainStore>();
    return *Secrets();
}

// The default applies only when the key is absent; a stored empty text comes back empty.
QString TCameraFrame::Value(const QString& section, const QString& key, const QString& defaultValue)
{
    QSettings ini(StoreFile(), QSettings::IniFormat);
    return ini.value(section + u'/' + key, defaultValue).toString();
}

void TCameraFrame::SetValue(const QString& section, const QString& key, const QString& value)
{
    QDir().mkpath(QFileInfo(StoreFile()).absolutePath());
    QSettings ini(StoreFile(), QSettings::IniFormat);
    ini.setValue(section + u'/' + key, value);
    // QSettings delays its writing, so sync forces it now; only then does status tell whether it
    // worked.
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw Exception(QStringLiteral("Die Kameraeinstellungen können nicht gespeichert werden: %1").arg(StoreFile()));
}

quint32 TCameraFrame::GetActiveCameraModuls()
{
    // The mask drops bits beyond the five kinds: a stored "37" (binary 100101) gives 5, which is
    // CAPI and MotionJPEG 1.
    return quint32(ToInt(Value(QStringLiteral("General"), QStringLiteral("Active"), QStringLiteral("0")), 0)) & 0x1F;
}

void TCameraFrame::SetActiveCameraModuls(quint32 kinds)
{
    SetValue(QStringLiteral("General"), QStringLiteral("Active"), QString::number(kinds & 0x1F));
}

// --- CAPI

QString TCameraFrameCAPI::GetDefCaption() { return QStringLiteral("WebCam"); }
QString TCameraFrameCAPI::GetCaption() { return TCameraFrame::Value(QStringLiteral("CAPI"), QStringLiteral("Caption"), GetDefCaption()); }
void TCameraFrameCAPI::SetCaption(const QString& caption) { TCameraFrame::SetValue(QStringLiteral("CAPI"), QStringLiteral("Caption"), caption); }
// Only the text "1" counts as true; a missing entry or other text means false.
bool TCameraFrameCAPI::GetNoOverlay() { return TCameraFrame::Value(QStringLiteral("CAPI"), QStringLiteral("NoOverlay")) == QLatin1String("1"); }
void TCameraFrameCAPI::SetNoOverlay(bool value) { TCameraFrame::SetValue(QStringLiteral("CAPI"), QStringLiteral("NoOverlay"), value ? QStringLiteral("1") : QStringLiteral("0")); }
int TCameraFrameCAPI::GetDriverID() { return ToInt(TCameraFrame::Value(QStringLiteral("CAPI"), QStringLiteral("DriverID")), 0); }
void TCameraFrameCAPI::SetDriverID(int value) { TCameraFrame::SetValue(QStringLiteral("CAPI"), QStringLiteral("DriverID"), QString::number(value)); }

void TCameraFrameCAPI::GetDriverList(QStringList& list, bool withIndex)
{
    list.clear();
    const QDir dir(DeviceFolder);
    // System is needed for device nodes, which are neither regular files nor folders; Files also
    // admits plain files in a folder set by a test. Names sort as text, so video10 comes before
    // video2.
    QStringList names = dir.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (int i = 0; i < names.size(); ++i) {
        const QString path = dir.filePath(names.at(i));
        // The number is the place in this list, not the one in the device name: with video0 and
        // video2 present the second entry is "1: /dev/video2".
        list << (withIndex ? QStringLiteral("%1: %2").arg(i).arg(path) : path);
    }
}

// --- JPEG

QString TCameraFrameJPEG::GetDefCaption() { return QStringLiteral("IP-Kamera"); }
QString TCameraFrameJPEG::GetCaption() { return TCameraFrame::Value(QStringLiteral("JPEG"), QStringLiteral("Caption"), GetDefCaption()); }
void TCameraFrameJPEG::SetCaption(const QString& caption) { TCameraFrame::SetValue(QStringLiteral("JPEG"), QStringLiteral("Caption"), caption); }
QString TCameraFrameJPEG::GetImageURL() { return TCameraFrame::Value(QStringLiteral("JPEG"), QStringLiteral("ImageURL")); }
void TCameraFrameJPEG::SetImageURL(const QString& url) { TCameraFrame::SetValue(QStringLiteral("JPEG"), QStringLiteral("ImageURL"), url); }
QString TCameraFrameJPEG::GetPreviewURL() { return TCameraFrame::Value(QStringLiteral("JPEG"), QStringLiteral("PreviewURL")); }
void TCameraFrameJPEG::SetPreviewURL(const QString& url) { TCameraFrame::SetValue(QStringLiteral("JPEG"), QStringLiteral("PreviewURL"), url); }
int TCameraFrameJPEG::GetPInterval() { return ToInt(TCameraFrame::Value(QStringLiteral("JPEG"), QStringLiteral("PInterval")), 0); }
void TCameraFrameJPEG::SetPInterval(int ms) { TCameraFrame::SetValue(QStringLiteral("JPEG"), QStringLiteral("PInterval"), QString::number(ms)); }
QString TCameraFrameJPEG::GetUsername() { return TCameraFrame::Value(QStringLiteral("JPEG"), QStringLiteral("Username")); }
void TCameraFrameJPEG::SetUsername(const QString& name) { TCameraFrame::SetValue(QStringLiteral("JPEG"), QStringLiteral("Username"), name); }
QString TCameraFrameJPEG::GetPassword() { return TCameraFrame::SecretStore().Read(QStringLiteral("JPEG.Password")); }

void TCameraFrameJPEG::SetPassword(const QString& password)
{
    QString error;
    if (!TCameraFrame::SecretStore().Write(QStringLiteral("JPEG.Password"), password, error))
        throw Exception(QStringLiteral("Das Kamera-Passwort wurde nicht gespeichert: kein Schlüsselbund verfügbar (%1).").arg(error));
}

// --- MotionJPEG

QString TCameraFrameMJpeg::GetDefCaption(int camera)
{
    // Captions count from 1 while cameras count from 0, so camera 1 gives "MotionJPEG 2". The
    // number is not checked here.
    return camera == 0 ? QStringLiteral("MotionJPEG") : QStringLiteral("MotionJPEG %1").arg(camera + 1);
}
QString TCameraFrameMJpeg::GetCaption(int camera) { return TCameraFrame::Value(MJpegSection(camera), QStringLiteral("Caption"), GetDefCaption(camera)); }
void TCameraFrameMJpeg::SetCaption(int camera, const QString& caption) { TCameraFrame::SetValue(MJpegSection(camera), QStringLiteral("Caption"), caption); }
QString TCameraFrameMJpeg::GetHost(int camera) { return TCameraFrame::Value(MJpegSection(camera), QStringLiteral("Host")); }
void TCameraFrameMJpeg::SetHost(int camera, const QString& host) { TCameraFrame::SetValue(MJpegSection(camera), QStringLiteral("Host"), host); }
int TCameraFrameMJpeg::GetPort(int camera) { return ToInt(TCameraFrame::Value(MJpegSection(camera), QStringLiteral("Port")), 0); }
void TCameraFrameMJpeg::SetPort(int camera, int port) { TCameraFrame::SetValue(MJpegSection(camera), QStringLiteral("Port"), QString::number(port)); }
QString TCameraFrameMJpeg::GetPath(int camera) { return TCameraFrame::Value(MJpegSection(camera), QStringLiteral("Path")); }
void TCameraFrameMJpeg::SetPath(int camera, const QString& path) { TCameraFrame::SetValue(MJpegSection(camera), QStringLiteral("Path"), path); }
