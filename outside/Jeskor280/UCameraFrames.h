#pragma once
#include "Jeskor280Export.h"
// The camera settings of this computer: which kinds of camera are active (bits 0 to 4), and
// per kind its caption and connection values. They are kept in the user's configuration
// folder (one INI file); the password of the JPEG camera is kept in the desktop's secret
// store. Stream values are only stored here; nothing connects to a camera.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Where a secret is kept. The built-in store is the desktop's secret service (QtKeychain).
class JESKOR280_EXPORT ICameraSecretStore
{
public:
    virtual ~ICameraSecretStore();
    // False when the store cannot keep it (no secret service); `error` says why.
    virtual bool Write(const QString& key, const QString& secret, QString& error) = 0;
    // Empty when there is none or the store cannot be reached.
    virtual QString Read(const QString& key) = 0;
};

class JESKOR280_EXPORT TCameraFrame
{
public:
    // Bits 0 to 4: CAPI, JPEG, MotionJPEG 1 to 3.
    static quint32 GetActiveCameraModuls();
    static void SetActiveCameraModuls(quint32 kinds);

    // The INI file (the user's configuration folder by default); tests set their own.
    static void SetStoreFile(const QString& fileName);
    static QString StoreFile();
    // The secret store (the desktop's by default); tests set their own. Ownership passes.
    static void SetSecretStore(std::unique_ptr<ICameraSecretStore> store);
    static ICameraSecretStore& SecretStore();

    // The stored value of a key of a section; the default when it is missing.
    static QString Value(const QString& section, const QString& key, const QString& defaultValue = {});
    static void SetValue(const QString& section, const QString& key, const QString& value);
};

// A local camera (video device).
class JESKOR280_EXPORT TCameraFrameCAPI
{
public:
    static QString GetCaption();
    static void SetCaption(const QString& caption);
    static QString GetDefCaption();
    static bool GetNoOverlay();
    static void SetNoOverlay(bool value);
    static int GetDriverID();
    static void SetDriverID(int value);
    // The video devices of this computer ("/dev/video0" ...); `withIndex` numbers them.
    static void GetDriverList(QStringList& list, bool withIndex);
    // Where GetDriverList looks; tests set their own folder.
    static QString DeviceFolder;
};

// Images fetched from an IP camera or web server.
class JESKOR280_EXPORT TCameraFrameJPEG
{
public:
    static QString GetCaption();
    static void SetCaption(const QString& caption);
    static QString GetDefCaption();
    static QString GetImageURL();
    static void SetImageURL(const QString& url);
    static QString GetPreviewURL();
    static void SetPreviewURL(const QString& url);
    static int GetPInterval();
    static void SetPInterval(int ms);
    static QString GetUsername();
    static void SetUsername(const QString& name);
    static QString GetPassword();
    // Keeps the password in the secret store only; raises when the store cannot keep it.
    static void SetPassword(const QString& password);
};

// An MJPEG stream; cameras 0 to 2.
class JESKOR280_EXPORT TCameraFrameMJpeg
{
public:
    static QString GetCaption(int camera);
    static void SetCaption(int camera, const QString& caption);
    static QString GetDefCaption(int camera);
    static QString GetHost(int camera);
    static void SetHost(int camera, const QString& host);
    static int GetPort(int camera);
    static void SetPort(int camera, int port);
    static QString GetPath(int camera);
    static void SetPath(int camera, const QString& path);
};
