#pragma once
// The value controls of the dynamic settings dialog: each carries the name of the setting
// it edits (SettingsName), plus the few published properties that stored configuration
// lines set by name ("Hint", "Color", "Width", "Anchors", "Properties.MaxLength").
#include "Komponenten/Controls/QorControls.BitButtons.h"
#include "Komponenten/Controls/QorControls.EnumCombo.h"
#include "Komponenten/Controls/QorDBControls.Check.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBControls.Pick.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "platform/ui/Graphics.h"

#include <QPointer>
#include <QWidget>

class TFrameDBNav;
class TQorDBGrid2;

// Anchor sides, written as a bracketed set ("[akLeft,akTop]").
namespace UTavrinEinstellungenDynTypes {
Q_NAMESPACE
enum TAnchorKind { akLeft = 0x1, akTop = 0x2, akRight = 0x4, akBottom = 0x8 };
Q_DECLARE_FLAGS(TAnchors, TAnchorKind)
Q_FLAG_NS(TAnchors)
} // namespace UTavrinEinstellungenDynTypes
Q_DECLARE_OPERATORS_FOR_FLAGS(UTavrinEinstellungenDynTypes::TAnchors)

// The "Properties" object of an edit: its maximum length, read-only state and password
// character (one character; the null character shows the text).
class TEditExProperties : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QChar PasswordChar READ PasswordChar WRITE SetPasswordChar)

public:
    explicit TEditExProperties(QLineEdit* edit);
    int MaxLength() const;
    void SetMaxLength(int value);
    bool ReadOnly() const;
    void SetReadOnly(bool value);
    QChar PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(QChar value);

private:
    QLineEdit* m_edit;
    QChar m_passwordChar;
};

// The look every value control shares: colour (TColor), width, anchors, hint.
#define QOR_DYN_LOOK_PROPERTIES                                                                 \
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)                                      \
    Q_PROPERTY(int Color READ Color WRITE SetColor)                                             \
    Q_PROPERTY(int Width READ width WRITE SetWidth)                                             \
    Q_PROPERTY(UTavrinEinstellungenDynTypes::TAnchors Anchors READ Anchors WRITE SetAnchors)  \
public:                                                                                         \
    TColor Color() const { return m_color; }                                                    \
    void SetColor(TColor c) { m_color = c; ApplyColor(this, c); }                               \
    void SetWidth(int w) { setFixedWidth(w); }                                                  \
    UTavrinEinstellungenDynTypes::TAnchors Anchors() const { return m_anchors; }                \
    void SetAnchors(UTavrinEinstellungenDynTypes::TAnchors a) { m_anchors = a; }                \
private:                                                                                        \
    TColor m_color = clWindow;                                                                  \
    UTavrinEinstellungenDynTypes::TAnchors m_anchors = UTavrinEinstellungenDynTypes::akLeft | UTavrinEinstellungenDynTypes::akTop;

// Paints the widget's background in the colour.
void ApplyColor(QWidget* widget, TColor color);

class TQorEditEx : public TQorEdit
{
    Q_OBJECT
    Q_PROPERTY(QString SettingsName MEMBER SettingsName)
    Q_PROPERTY(TEditExProperties* Properties READ Properties)
    QOR_DYN_LOOK_PROPERTIES
public:
    explicit TQorEditEx(QWidget* parent = nullptr);
    TEditExProperties* Properties() const { return m_properties; }
    QString SettingsName;

private:
    TEditExProperties* m_properties;
};

class TQorDBEditEx : public TQorDBEdit
{
    Q_OBJECT
    Q_PROPERTY(QString SettingsName MEMBER SettingsName)
    Q_PROPERTY(TEditExProperties* Properties READ Properties)
    QOR_DYN_LOOK_PROPERTIES
public:
    explicit TQorDBEditEx(QWidget* parent = nullptr);
    TEditExProperties* Properties() const { return m_properties; }
    QString SettingsName;

private:
    TEditExProperties* m_properties;
};

class TQorPickEditEx : public TQorPickEdit
{
    Q_OBJECT
    Q_PROPERTY(QString SettingsName MEMBER SettingsName)
    Q_PROPERTY(int ItemIndex READ currentIndex WRITE setCurrentIndex)
    QOR_DYN_LOOK_PROPERTIES
public:
    explicit TQorPickEditEx(QWidget* parent = nullptr);
    QString SettingsName;
};

class TQorCheckBoxEx : public TQorCheckBox
{
    Q_OBJECT
    Q_PROPERTY(QString SettingsName MEMBER SettingsName)
    QOR_DYN_LOOK_PROPERTIES
public:
    explicit TQorCheckBoxEx(QWidget* parent = nullptr);
    QString SettingsName;
};

class TQorRecnoEnumComboBoxEx : public TQorRecnoEnumComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString SettingsName MEMBER SettingsName)
    QOR_DYN_LOOK_PROPERTIES
public:
    explicit TQorRecnoEnumComboBoxEx(QWidget* parent = nullptr);
    QString SettingsName;
    // The change event (the combo's own one fires on every check).
    std::function<void(QObject*)> OnChange;
};

// An action button: starts a module, opens a help keyword or runs a named statement.
class TQorButtonEx : public TQorButton
{
    Q_OBJECT
    Q_PROPERTY(QString _LinkModul MEMBER FLinkModul)
    Q_PROPERTY(QString _LinkHelp MEMBER FLinkHelp)
    Q_PROPERTY(int _GlyphIndex READ GlyphIndex WRITE SetGlyphIndex)
    Q_PROPERTY(QString _StandardSQL MEMBER FStandardSQL)
    QOR_DYN_LOOK_PROPERTIES
public:
    explicit TQorButtonEx(QWidget* parent = nullptr);
    void DoClick();
    int GlyphIndex() const { return FGlyphIndex; }
    void SetGlyphIndex(int index);

    QString FLinkModul;
    QString FLinkHelp;
    int FGlyphIndex = -1;
    QString FStandardSQL;
};

// The grid of a table item, with its navigator.
class TQorDBGridEx : public TQorDBGrid2
{
    Q_OBJECT
    Q_PROPERTY(QObject* DBNav READ DBNavObject)
public:
    explicit TQorDBGridEx(QWidget* parent = nullptr);
    QObject* DBNavObject() const;
    QPointer<TFrameDBNav> DBNav;
};
