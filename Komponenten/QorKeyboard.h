#pragma once
#include "Brevant280Export.h"
// The keyboard as forms use it: it fetches its layout text from the table of layouts and
// guards the loading of layout fonts against a hang.
//
// Two seams stand in for services that do not exist yet in this tree: the layout look-up
// (the business layer's layout dataset reading `kblay_Data` of `Keyboard_Layouts` by
// `kblay_Name`) and the store of the font-hang mark.
#include "Komponenten/VirtKeyboard.h"

#include <memory>

// The "LoadFontHangCheck" mark: set while a layout font loads, so that a load that hung
// or killed the process is noticed at the next start. Kept per machine and user, so one
// hanging workstation does not make every user answer the question.
class IKeyboardFontHangMark
{
public:
    virtual ~IKeyboardFontHangMark() = default;
    virtual bool IsSet() const = 0;
    virtual void Set(bool value) = 0;
};

// The mark in the user's local settings, under the machine's name (home folders may be
// shared between machines).
class BREVANT280_EXPORT TLocalFontHangMark : public IKeyboardFontHangMark
{
public:
    // Empty file name: the user's own settings file of this application.
    explicit TLocalFontHangMark(QString settingsFile = {}, QString machine = {});
    bool IsSet() const override;
    void Set(bool value) override;

private:
    QString Key() const;
    QString m_settingsFile;
    QString m_machine;
};

class BREVANT280_EXPORT TQorKeyboard : public TVirtKeyboard
{
    Q_OBJECT

public:
    using TVirtKeyboard::TVirtKeyboard;

    // The stored layout text of a name, empty when there is none. Filled by the business
    // layer; while empty, layouts come only from OnGetLayout.
    static Hook<QString(const QString& layoutName)> FLoadLayoutText;
    // Where the font-hang mark lives; a TLocalFontHangMark when not set.
    static std::shared_ptr<IKeyboardFontHangMark> FFontHangMark;
    // Milliseconds of a monotonic clock, for the 10-second rule.
    static std::function<qint64()> FTickCount;

    // Fonts are loaded per layout; there is nothing to load ahead.
    static void LoadAllFonts() {}

    // Makes both keyboard classes known to the class registry, so form texts may name
    // them (the package start-up calls it).
    static void RegisterClasses();

    // The question asked before a font that hung last time is loaded again.
    static QString FontHangQuestion(const QString& fontName, const QString& fontFileName);

protected:
    bool DoGetLayout(const QString& layoutName, QString& layoutData, TVirtKeyLoadOptions& loadOptions) override;
    bool DoFontRequest(bool doLoad, const QString& fontName, const QString& fontFileName) override;

private:
    static IKeyboardFontHangMark& FontHangMark();
};
