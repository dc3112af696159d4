#pragma once
#include "Brevant280Export.h"
// Where a component belongs: the form that holds it, the nearest frame or form, the active
// control of its form, the outer control of an inner editor, and the module name under
// which a form's or field's settings are stored; small searches over components, and
// making a control visible (switching tab pages, scrolling).
#include <QList>
#include <QObject>
#include <QString>
#include <initializer_list>

class QWidget;
struct QMetaObject;

// ---- interfaces of forms and frames of other packages ----
class IFindModuleName
{
public:
    virtual ~IFindModuleName() = default;
    virtual QString GetModulName() = 0;
};

class IModuleInfo
{
public:
    virtual ~IModuleInfo() = default;
    virtual QString GetModulCaption() = 0;
    virtual QString GetModulID() = 0;
    virtual QString GetModulSyncID() = 0;
    virtual QString GetModulKeys() = 0;
    virtual QString GetModulKeyDescr() = 0;
    virtual QString GetModulTable() = 0;
};

class ISaveCompSettings
{
public:
    virtual ~ISaveCompSettings() = default;
    virtual void SaveCompSettings(QObject* parent) = 0;
    virtual void LoadCompSettings(QObject* parent) = 0;
};

// Declared for forms that announce it; nothing calls it.
class IChangeCompState
{
public:
    virtual ~IChangeCompState() = default;
    virtual void ChangeCompState() = 0;
};

// The link of a grid item, grid view or grid site to what holds it. Grid items and views
// are no child widgets of their grid, so the look-ups cannot follow widget parents there;
// the grid view and the tree lists implement this when they land.
class IQorParentLink
{
public:
    enum TLinkKind {
        lkGridItem, // a column: ParentLink is its view
        lkGridView, // a view: ParentLink is its grid control
        lkGridSite, // the view's drawing site: ParentLink is its view
    };
    virtual ~IQorParentLink() = default;
    virtual TLinkKind ParentLinkKind() const = 0;
    virtual QObject* ParentLink() const = 0;
    // A view's focused item (column), or nullptr.
    virtual QObject* FocusedItem() const { return nullptr; }
    // Brings the item into view (focused row scrolled in, column focused); items only.
    virtual void MakeItemVisible(bool setFocus) { (void)setFocus; }
};

// The inner editor of a compound control: the container is the control that counts.
class IQorInnerControl
{
public:
    virtual ~IQorInnerControl() = default;
    virtual QWidget* InnerContainer() const = 0;
};

Q_DECLARE_INTERFACE(IFindModuleName, "{6AFCF5E1-07D1-479B-B1D1-F6450679CBE8}")
Q_DECLARE_INTERFACE(IModuleInfo, "{F584BE69-6F91-4710-989F-BD20CE687763}")
Q_DECLARE_INTERFACE(ISaveCompSettings, "{0C9CCC7C-C6A6-4052-86A5-5974D0C19BED}")
Q_DECLARE_INTERFACE(IChangeCompState, "{9B186973-13B5-4763-B94E-6BF2B150A570}")
Q_DECLARE_INTERFACE(IQorParentLink, "{4D0C6E2B-7A53-4C1E-9D0B-2E51B6C0A7F1}")
Q_DECLARE_INTERFACE(IQorInnerControl, "{1F7E4A90-5C2D-4B8E-A3F6-8D9C0B1E2A34}")

namespace TavrinUtils {

using TClassList = std::initializer_list<const QMetaObject*>;

// The form holding sender. getNilIfNotFound false: the active form when none is found.
// topLevelForm: an embedded form continues to the form around it.
BREVANT280_EXPORT QWidget* TavrinGetForm(const QObject* sender, bool getNilIfNotFound = false, bool topLevelForm = false);
// The nearest frame or form (never falls back to a control's owner).
BREVANT280_EXPORT QWidget* TavrinGetFrameOrForm(const QObject* sender, bool getNilIfNotFound = false);
// The active control of sender's form, outward through enclosing forms; without one and
// getNilIfNotFound false, the first control in tab order.
BREVANT280_EXPORT QWidget* TavrinGetActiveControl(const QObject* sender, bool getNilIfNotFound = false);
// The outer control of an inner editor; a grid site becomes (allowNonWinControl) the
// focused column or the view, else the grid control.
BREVANT280_EXPORT QObject* TavrinFixInnerControl(QObject* sender, bool allowNonWinControl);

// Switches tab pages and scrolls so that the control can be seen; logs failures.
void MakeControlVisible(QObject* component);
// MakeControlVisible, then the focus when the control can take it; logs failures.
BREVANT280_EXPORT void SetFocusAndMakeVisible(QObject* component);

// Start at the form's active control.
struct TActiveControlMarker
{
};
inline constexpr TActiveControlMarker ActiveControl{};
// Focuses the control after control in tab order (tab stops only, wrapping to the first);
// nullptr starts at the beginning. Logs failures.
BREVANT280_EXPORT void SetFocusToNextControl(QWidget* form, QWidget* control, bool makeVisible = true);
BREVANT280_EXPORT void SetFocusToNextControl(QWidget* form, TActiveControlMarker, bool makeVisible = true);
BREVANT280_EXPORT void SetFocusToNextControl(QWidget* form);

// The name under which settings of a form (modul) or one of its fields (feld) are stored.
BREVANT280_EXPORT QString FindModulName(const QObject* modul, const QObject* feld);

// True when form exists as a widget and (unless canHidden) is visible.
BREVANT280_EXPORT bool FormExists(const QWidget* form, bool canHidden);
BREVANT280_EXPORT bool IsClass(const QObject* component, const QMetaObject* cls);
BREVANT280_EXPORT bool IsClass(const QObject* component, TClassList classes);
// The nearest of control and its parents of one of the classes; with findFirstIfNoParent,
// else the visible one of those classes on control's form with the fewest parents.
BREVANT280_EXPORT QWidget* FindParent(TClassList classes, QWidget* control, bool findFirstIfNoParent);
BREVANT280_EXPORT QWidget* FindParent(const QMetaObject* cls, QWidget* control, bool findFirstIfNoParent);
// The components owned by owner (of the classes, when given), in order.
BREVANT280_EXPORT QList<QObject*> GetComponents(const QObject* owner);
BREVANT280_EXPORT QList<QObject*> GetComponents(const QObject* owner, const QMetaObject* cls);
BREVANT280_EXPORT QList<QObject*> GetComponents(const QObject* owner, TClassList classes);
// The owned components whose class has a property "DataSource".
BREVANT280_EXPORT QList<QObject*> GetDBComponents(const QObject* owner);

// Cut at the first NUL; control characters (not blanks) removed at both ends.
BREVANT280_EXPORT QString TrimEx(const QString& str);
BREVANT280_EXPORT int Do1If0(int n);
BREVANT280_EXPORT double Do1If0(double n);

} // namespace TavrinUtils
