/*
 * Resolves where a component belongs and uses the answer to reveal controls, move the focus and
 * name modules. The look-ups climb from object to object through the parent link interface, the
 * widget parents or the component owner until a form or frame is reached. Moving the focus runs
 * from SetFocusToNextControl through focusNext to SetFocusAndMakeVisible, which has
 * MakeControlVisible open pages and scroll before it sets the focus. The look-ups of forms, frames
 * and the active control hand exceptions to TQorExceptionHelper with the sender's path, while the
 * showing and focusing routines log them. No state is kept between calls.
 */
#include "Komponenten/TavrinUtils.FormLookup.h"

#include "Komponenten/TavrinUtils.GrundForm.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/ui/Application.h"
#include "platform/ui/Component.h"
#include "platform/ui/Focus.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Exception.h"

#include <QApplication>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

namespace TavrinUtils {

namespace {

bool isForm(const QObject* o)
{
    return qobject_cast<const TForm*>(o) != nullptr;
}

bool isFrameOrForm(const QObject* o)
{
    return qobject_cast<const TForm*>(o) || qobject_cast<const TFrame*>(o);
}

// A null object gives nullptr, so callers can pass on the result of a previous link unchecked.
IQorParentLink* parentLink(const QObject* o)
{
    return qobject_cast<IQorParentLink*>(const_cast<QObject*>(o));
}

void logEvent(const QString& text)
{
    TDM1::LogEvent(text);
}

// Called from within catch blocks, because it reads the exception currently being handled.
QString exceptionText()
{
    std::unique_ptr<Exception> e = Exception::FromCurrent();
    return e ? e->Message() : QStringLiteral("unknown error");
}

// Tries three ways up in a fixed order: the parent link, the widget parent, then the owner. A way
// that yields null falls through to the next, so a parentless widget that is no form can still be
// placed by its owner. A sender that is itself a form is returned at once.
QWidget* walkToForm(const QObject* sender)
{
    const QObject* o = sender;
    while (o && !isForm(o)) {
        if (IQorParentLink* link = parentLink(o)) {
            if (QObject* next = link->ParentLink()) {
                o = next;
                continue;
            }
        }
        if (o->isWidgetType()) {
            if (QWidget* parent = static_cast<const QWidget*>(o)->parentWidget()) {
                o = parent;
                continue;
            }
        }
        o = Components::Owner(o);
    }
    return o ? static_cast<QWidget*>(const_cast<QObject*>(o)) : nullptr;
}

// A page of a page control: the stacked widget that holds it and the tab widget around.
void showPage(QWidget* w)
{
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    if (!stack)
        return;
    // The tab widget is switched in preference to its inner stack, because changing the stack
    // alone would leave the tab bar on the old tab.
    if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
        tabs->setCurrentWidget(w);
    else
        stack->setCurrentWidget(w);
}

// Matches just a direct child of the scrolled content (area, viewport, content, w). For a control
// nested deeper, the climb in MakeControlVisible calls this again with its ancestors, and the one
// lying directly on the content is scrolled to.
void scrollIntoView(QWidget* w)
{
    // A scroll area's content sits in its viewport.
    QWidget* content = w->parentWidget();
    QWidget* viewport = content ? content->parentWidget() : nullptr;
    auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    if (area && area->widget() == content)
        area->ensureWidgetVisible(w);
}

bool isPage(const QWidget* w)
{
    return qobject_cast<const QStackedWidget*>(w->parentWidget()) != nullptr;
}

bool canTakeFocus(QWidget* w)
{
    return w->focusPolicy() != Qt::NoFocus && Focus::CanFocus(w);
}

// A widget without a parent counts 0, a control directly on it 1, a control in a group box there
// 2.
int parentCount(const QWidget* w)
{
    int n = 0;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        ++n;
    return n;
}

// Null, or an object without the interface, gives an empty name, which FindModulName takes as the
// signal to try its next source.
QString moduleNameOf(const QObject* o)
{
    if (auto* named = qobject_cast<IFindModuleName*>(const_cast<QObject*>(o)))
        return named->GetModulName();
    return {};
}

} // namespace

QWidget* TavrinGetForm(const QObject* sender, bool getNilIfNotFound, bool topLevelForm)
{
    QWidget* form = nullptr;
    try {
        form = walkToForm(sender);
        // With form B embedded in form A, the first walk stops at B; B has a parent widget, so the
        // search restarts there and reaches A.
        if (topLevelForm && form && form->parentWidget())
            form = TavrinGetForm(form->parentWidget(), getNilIfNotFound, topLevelForm);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(SecureFullName(sender) + QStringLiteral("~TavrinGetForm"));
    }
    if (!form && !getNilIfNotFound)
        form = QorApplication::ActiveForm();
    return form;
}

// Unlike walkToForm, each object has a single way up: a link or widget whose parent is null ends
// the search, without trying the owner.
QWidget* TavrinGetFrameOrForm(const QObject* sender, bool getNilIfNotFound)
{
    const QObject* o = sender;
    try {
        while (o && !isFrameOrForm(o)) {
            if (IQorParentLink* link = parentLink(o))
                o = link->ParentLink();
            else if (o->isWidgetType())
                o = static_cast<const QWidget*>(o)->parentWidget();
            else
                o = Components::Owner(o);
        }
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(SecureFullName(sender) + QStringLiteral("~TavrinGetFrameOrForm"));
    }
    if (!o && !getNilIfNotFound)
        return QorApplication::ActiveForm();
    return static_cast<QWidget*>(const_cast<QObject*>(o));
}

QWidget* TavrinGetActiveControl(const QObject* sender, bool getNilIfNotFound)
{
    try {
        // The form look-up may fall back to the active form whatever getNilIfNotFound says; that
        // flag governs the later substitution of a first control.
        QWidget* form = TavrinGetForm(sender, false, false);
        QWidget* result = nullptr;
        for (QWidget* f = form; f && !result;) {
            QWidget* focus = f->focusWidget();
            // A form that reports itself as its focus widget has no active control, so the search
            // goes on to the form around it.
            if (focus && focus != f)
                result = focus;
            f = f->parentWidget() ? TavrinGetForm(f->parentWidget(), true, false) : nullptr;
        }
        if (!result && !getNilIfNotFound && form) {
            // Tab stops are preferred; the second pass also accepts controls that are none.
            result = FindNextControlIn(form, nullptr, true, true, false);
            if (!result)
                result = FindNextControlIn(form, nullptr, true, false, false);
        }
        QObject* fixed = TavrinFixInnerControl(result, false);
        return fixed && fixed->isWidgetType() ? static_cast<QWidget*>(fixed) : result;
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(SecureFullName(sender) + QStringLiteral("~TavrinGetActiveControl"));
    }
}

// A grid site is resolved over two links, site to view and view to grid control. Where a link is
// missing, the view stands in for the grid control, as it does for a focused item that is null. An
// object that is neither a site nor an inner editor with a container comes back unchanged, null
// included.
QObject* TavrinFixInnerControl(QObject* sender, bool allowNonWinControl)
{
    if (IQorParentLink* link = parentLink(sender); link && link->ParentLinkKind() == IQorParentLink::lkGridSite) {
        QObject* view = link->ParentLink();
        if (allowNonWinControl) {
            IQorParentLink* viewLink = parentLink(view);
            QObject* item = viewLink ? viewLink->FocusedItem() : nullptr;
            return item ? item : view;
        }
        IQorParentLink* viewLink = parentLink(view);
        return viewLink ? viewLink->ParentLink() : view;
    }
    if (auto* inner = qobject_cast<IQorInnerControl*>(sender)) {
        if (QWidget* container = inner->InnerContainer())
            return container;
    }
    return sender;
}

void MakeControlVisible(QObject* component)
{
    try {
        if (IQorParentLink* link = parentLink(component); link && link->ParentLinkKind() == IQorParentLink::lkGridItem) {
            IQorParentLink* view = parentLink(link->ParentLink());
            // The grid must be on screen before its column can be scrolled to. This call comes
            // back into MakeControlVisible with the grid control, which takes the widget path
            // below. The grid gets the focus here too, although the column itself is shown without
            // it.
            SetFocusAndMakeVisible(view ? view->ParentLink() : nullptr);
            link->MakeItemVisible(false);
            return;
        }
        if (!component || !component->isWidgetType())
            return;
        auto* control = static_cast<QWidget*>(component);
        QWidget* parent = control->parentWidget();
        // isHidden tells about the widget itself, not its ancestors. A hidden parent that is a
        // page is let through, since a stack hides its unselected pages and the loop below is
        // there to select them.
        if (control->isHidden() || (parent && parent->isHidden() && !isPage(parent)))
            return;
        // Climbs from the control to its window, so nested tab pages are each selected and nested
        // scroll areas each moved.
        for (QWidget* w = control; w && !w->isWindow(); w = w->parentWidget()) {
            if (isPage(w))
                showPage(w);
            scrollIntoView(w);
        }
    } catch (...) {
        logEvent(QStringLiteral("MakeControlVisible(") + SecureFullName(component) + QStringLiteral("): ")
                 + exceptionText());
    }
}

void SetFocusAndMakeVisible(QObject* component)
{
    try {
        if (IQorParentLink* link = parentLink(component); link && link->ParentLinkKind() == IQorParentLink::lkGridItem) {
            // The grid is shown and focused first; the second call on the item then moves the
            // focus to the column.
            MakeControlVisible(component);
            link->MakeItemVisible(true);
            return;
        }
        // Pages are switched before the focus test, so that canTakeFocus judges the control as it
        // stands once shown.
        MakeControlVisible(component);
        if (component && component->isWidgetType()) {
            auto* control = static_cast<QWidget*>(component);
            if (canTakeFocus(control))
                Focus::Set(control);
        }
    } catch (...) {
        logEvent(QStringLiteral("SetFocusAndMakeVisible(") + SecureFullName(component) + QStringLiteral("): ")
                 + exceptionText());
    }
}

namespace {

// The start control is revealed before the search for its successor. When no successor is found
// the focus stays where it is. Without makeVisible no page is switched, and the focus moves only
// if the next control can take it already.
void focusNext(QWidget* form, QWidget* start, bool makeVisible)
{
    try {
        if (!form)
            return;
        if (start && makeVisible)
            MakeControlVisible(start);
        QWidget* next = FindNextControlIn(form, start, true, true, false);
        if (!next)
            return;
        if (makeVisible)
            SetFocusAndMakeVisible(next);
        else if (canTakeFocus(next))
            Focus::Set(next);
    } catch (...) {
        logEvent(QStringLiteral("SetFocusToNextControl(") + SecureFullName(form) + QStringLiteral("): ")
                 + exceptionText());
    }
}

} // namespace

void SetFocusToNextControl(QWidget* form, QWidget* control, bool makeVisible)
{
    focusNext(form, control, makeVisible);
}

void SetFocusToNextControl(QWidget* form, TActiveControlMarker, bool makeVisible)
{
    if (!form)
        return;
    QWidget* start = form->focusWidget();
    if (start == form)
        start = nullptr;
    // The application's active control serves as the start only if its nearest form is this one; a
    // control inside an embedded form does not count. Otherwise start stays null and the search
    // begins at the first control.
    if (!start) {
        QWidget* screenActive = QorApplication::ActiveControl();
        if (screenActive && TavrinGetForm(screenActive, true) == form)
            start = screenActive;
    }
    focusNext(form, start, makeVisible);
}

void SetFocusToNextControl(QWidget* form)
{
    focusNext(form, nullptr, true);
}

// The first non-empty name wins: the field's own, that of its frame or form, the module's, the
// alternative class name of a TZ48GrundForm, and last the plain class name. With a null modul and
// no name from the field the result is empty.
QString FindModulName(const QObject* modul, const QObject* feld)
{
    QString name = moduleNameOf(feld);
    if (name.isEmpty() && feld)
        name = moduleNameOf(TavrinGetFrameOrForm(feld, true));
    // The field's frame or form is looked up without the active form as fallback, since settings
    // would otherwise be stored under the name of an unrelated form.
    if (name.isEmpty())
        name = moduleNameOf(modul);
    if (name.isEmpty()) {
        if (auto* form = qobject_cast<const TZ48GrundForm*>(modul)) {
            name = form->AlternativeClassName();
            if (name.isEmpty())
                name = TZ48GrundForm::GetParameterStr(form, QStringLiteral("AlternativeClassName"));
        }
    }
    if (name.isEmpty() && modul)
        name = QLatin1String(modul->metaObject()->className());
    return name;
}

bool FormExists(const QWidget* form, bool canHidden)
{
    if (!form)
        return false;
    // The pointer is compared with the living widgets before it is dereferenced, so form may point
    // to a widget already destroyed; isVisible must stay behind this check.
    const QWidgetList all = QApplication::allWidgets();
    if (!all.contains(const_cast<QWidget*>(form)))
        return false;
    return canHidden || form->isVisible();
}

bool IsClass(const QObject* component, const QMetaObject* cls)
{
    // inherits is also true for the class itself, so exact matches and descendants both count.
    return component && cls && component->metaObject()->inherits(cls);
}

bool IsClass(const QObject* component, TClassList classes)
{
    for (const QMetaObject* cls : classes) {
        if (IsClass(component, cls))
            return true;
    }
    return false;
}

QWidget* FindParent(TClassList classes, QWidget* control, bool findFirstIfNoParent)
{
    for (QWidget* w = control; w; w = w->parentWidget()) {
        if (IsClass(w, classes))
            return w;
    }
    if (!findFirstIfNoParent || !control)
        return nullptr;
    QWidget* form = TavrinGetForm(control, true);
    QWidget* best = nullptr;
    int bestDepth = 0;
    const auto candidates = form ? form->findChildren<QWidget*>() : QList<QWidget*>();
    for (QWidget* w : candidates) {
        // isVisible requires the ancestors to be shown as well, which excludes controls on
        // unselected tab pages.
        if (!IsClass(w, classes) || !w->isVisible())
            continue;
        const int depth = parentCount(w);
        // With depths 3, 2 and 2 the second candidate wins: the strict comparison keeps the
        // earlier one on a tie.
        if (!best || depth < bestDepth) {
            best = w;
            bestDepth = depth;
        }
    }
    return best;
}

QWidget* FindParent(const QMetaObject* cls, QWidget* control, bool findFirstIfNoParent)
{
    // The braces select the overload with the class list; a bare cls would call this function
    // again without end.
    return FindParent({cls}, control, findFirstIfNoParent);
}

QList<QObject*> GetComponents(const QObject* owner)
{
    return Components::OwnedComponents(owner);
}

QList<QObject*> GetComponents(const QObject* owner, const QMetaObject* cls)
{
    return GetComponents(owner, {cls});
}

QList<QObject*> GetComponents(const QObject* owner, TClassList classes)
{
    QList<QObject*> result;
    for (QObject* c : Components::OwnedComponents(owner)) {
        if (IsClass(c, classes))
            result.append(c);
    }
    return result;
}

QList<QObject*> GetDBComponents(const QObject* owner)
{
    QList<QObject*> result;
    for (QObject* c : Components::OwnedComponents(owner)) {
        // Finds inherited properties too, but not dynamic ones set on a single object, because the
        // class description is asked.
        if (c->metaObject()->indexOfProperty("DataSource") >= 0)
            result.append(c);
    }
    return result;
}

QString TrimEx(const QString& str)
{
    QString s = str;
    const qsizetype nul = s.indexOf(QChar(0));
    if (nul >= 0)
        s.truncate(nul);
    // The empty test comes first because front and back need at least one character. For example,
    // tab, blank, "Ab", CR, LF becomes blank, "Ab". A text of control characters alone ends with
    // begin equal to end and gives an empty string.
    if (s.isEmpty() || s.front() < QChar(u' ') || s.back() < QChar(u' ')) {
        qsizetype begin = 0;
        qsizetype end = s.size();
        while (begin < end && s.at(begin) < QChar(u' '))
            ++begin;
        while (end > begin && s.at(end - 1) < QChar(u' '))
            --end;
        s = s.mid(begin, end - begin);
    }
    return s;
}

// Turns 0 into 1, for instance for a divisor; negative values pass unchanged.
int Do1If0(int n)
{
    return n == 0 ? 1 : n;
}

// The comparison is exact: 0.0 and -0.0 become 1.0, while 0.000001 stays as it is.
double Do1If0(double n)
{
    return n == 0 ? 1.0 : n;
}

} // namespace TavrinUtils
