/*
 * Colours and marks the tabs of a page control by the data found on each page, and looks after
 * captions, focus and the remembered page. RegisterDataChangeEvent walks the controls of each
 * TQorTabSheet and puts one link per data source into its NavLinks. Data events reach CheckState
 * through those links, and grid filter changes reach it through DoFilterChanged. CheckState works
 * out one state for the whole sheet, lets _OnCheckState adjust it and passes it to SetPageColor.
 * Captions, images and the final style are applied at the first paint, because they depend on
 * globals and on properties set after construction.
 */
#include "Komponenten/Controls/QorControls.PageControl.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorDBControls.Check.h"
#include "Komponenten/Controls/QorDBControls.Date.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/UQorInterfacesVcl.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/data/DataSet.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Focus.h"
#include "platform/ui/Form.h"
#include "platform/ui/Teardown.h"
#include "platform/widgets/TabBar.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Exception.h"
#include "rtl/UQorRtl.Utils.h"

#include <QApplication>

namespace {

bool designing(const QObject* o)
{
    return (Components::State(o) & Components::csDesigning) != 0;
}

// The class name; for a null object the default followed by "[nil]" (the runtime base's
// class helper is not exported from it).
QString secureClassName(const QObject* o, const QString& defaultText)
{
    return o ? QString::fromLatin1(o->metaObject()->className()) : QString(defaultText + QStringLiteral("[nil]"));
}

// A message is wanted when the current level is at least the given one. Callers also use this to
// avoid building log text that reads dataset states and record counts.
bool logs(TTavrinLogLevel level)
{
    return TTavrinLog::FCurrentLogLevel.load() >= level;
}

// True when the object's class or one of its ancestors carries one of the names.
bool classIsNamed(const QObject* o, const QStringList& names)
{
    // A null object gives a null start class, so the loop does not run and the answer is false.
    for (const QMetaObject* m = o ? o->metaObject() : nullptr; m; m = m->superClass())
        if (names.contains(QLatin1String(m->className())))
            return true;
    return false;
}

// Frames that collectDataSources enters although they are not dashboard frames. They are matched
// by class name, ancestors included, so their headers are not needed here.
const QStringList& registerFrameClasses()
{
    static const QStringList names{QStringLiteral("TFrameF2Register"), QStringLiteral("TFrameRecnoParams"),
                                   QStringLiteral("TFrameRecnoEnumGrid"), QStringLiteral("TFrameProduktSerNr")};
    return names;
}

bool isDashboardFrame(QObject* o)
{
    return qobject_cast<IQorDashboardFrame*>(o) != nullptr;
}

// The data sources of the controls under parent, each once, in the order found.
void collectDataSources(QWidget* parent, QList<TDataSource*>& out)
{
    auto add = [&out](TDataSource* ds) {
        if (ds && !out.contains(ds))
            out << ds;
    };
    // The order of the tests matters: a known data control yields its source and is not searched
    // further, while a container is entered recursively at any depth. The shared out list keeps a
    // source used by several controls from being added twice.
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        if (auto* e = qobject_cast<TQorDBEdit*>(w)) {
            add(e->DataSource());
        } else if (auto* c = qobject_cast<TQorDBCheckBox*>(w)) {
            add(c->DataSource());
        } else if (auto* d = qobject_cast<TQorDBDateEdit*>(w)) {
            add(d->DataSource());
        } else if (auto* g = qobject_cast<TQorDBGrid2*>(w)) {
            if (TGridBandedView* view = g->MyGrid(true))
                add(view->DataSource());
        } else if (Components::IsGraphicControl(w)) {
            continue;
        } else if (qobject_cast<TFrame*>(w)) {
            // Any other frame is skipped with everything below it, so its data does not influence
            // the tab of the page it sits on.
            if (classIsNamed(w, registerFrameClasses()) || isDashboardFrame(w))
                collectDataSources(w, out);
        } else {
            collectDataSources(w, out);
        }
    }
}

// The grid views of the grids under parent, each once; frames only when they are dashboard frames.
void collectGridViews(QWidget* parent, QList<TQorGridView*>& out)
{
    // Walks the tree like collectDataSources, but does not enter the frames named in
    // registerFrameClasses unless they are dashboard frames too.
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        if (auto* g = qobject_cast<TQorDBGrid2*>(w)) {
            // Grids whose view is of another class are passed over, because
            // RegisterFilterChangedEvent is called on a TQorGridView.
            if (auto* view = qobject_cast<TQorGridView*>(g->MyGrid(true)); view && !out.contains(view))
                out << view;
        } else if (Components::IsGraphicControl(w)) {
            continue;
        } else if (qobject_cast<TFrame*>(w)) {
            if (isDashboardFrame(w))
                collectGridViews(w, out);
        } else {
            collectGridViews(w, out);
        }
    }
}

// The table is indexed by the enum value, so its order must follow the enum. A new state needs an
// entry here and in both tables of StateImage.
QString stateName(TQorComponentFilledState state)
{
    static const char* const names[] = {"filled_unchecked", "filled_checked_grayed", "filled_checked",
                                        "filled_checked_highlight"};
    return QLatin1String(names[state]);
}

// Indexed by the enum value like stateName, so the order of the names must match TDataSetState.
QString dataSetStateName(TDataSetState state)
{
    static const char* const names[] = {"dsInactive", "dsBrowse",     "dsEdit",    "dsInsert",    "dsSetKey",
                                        "dsCalcFields", "dsFilter", "dsNewValue", "dsOldValue", "dsCurValue"};
    return QLatin1String(names[state]);
}

QString boolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// CheckState uses this to drop the line break at the end of its collected text before it appends
// the state name.
QString trimRight(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

QString sheetName(const TQorTabSheet* sheet)
{
    return sheet ? sheet->objectName() : QString();
}

// The call-path name of a link: links are no components and carry no name.
const QString kLinkName = QStringLiteral("TQorTabSheetDataLink");

} // namespace

// ===================================================================== TQorTabSheetDataLink

TQorTabSheetDataLink::TQorTabSheetDataLink(TQorTabSheet* owner)
    : Owner(owner)
{
}

// A link deleted directly is still held by a unique_ptr in the owner's list, and Detach makes that
// pointer let go so the link is not freed twice. A link freed by Clear has already left the list,
// and Detach then finds nothing.
TQorTabSheetDataLink::~TQorTabSheetDataLink()
{
    try {
        if (Owner)
            Owner->NavLinks.Detach(this);
    } catch (const Exception& e) {
        // A destructor cannot raise: the step is logged with the error.
        TTavrinLog::Error(kLinkName + QStringLiteral(".Destroy: Owner=") + sheetName(Owner) + QStringLiteral("\r\n")
                          + e.Message());
    }
}

void TQorTabSheetDataLink::ActiveChanged()
{
    TDataLink::ActiveChanged();
    // Opening or closing a dataset changes whether it counts as filled, so the sheet is checked
    // here as well as in DataEvent.
    CheckState(QStringLiteral("ActiveChanged:") + DataSetRecordsString());
}

// Forwards to the base unchanged, as do EditingChanged, LayoutChanged and UpdateData. Of the
// link's overrides only ActiveChanged and DataEvent recompute the state.
void TQorTabSheetDataLink::CheckBrowseMode()
{
    TDataLink::CheckBrowseMode();
}

void TQorTabSheetDataLink::EditingChanged()
{
    TDataLink::EditingChanged();
}

void TQorTabSheetDataLink::LayoutChanged()
{
    TDataLink::LayoutChanged();
}

void TQorTabSheetDataLink::UpdateData()
{
    TDataLink::UpdateData();
}

void TQorTabSheetDataLink::DataEvent(TDataEvent event, qintptr info)
{
    TDataLink::DataEvent(event, info);
    // The base has seen every event by now; only these five go on to a check. Scrolling is among
    // them because an _OnCheckState handler receives the dataset and may look at its current
    // record.
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deDisabledStateChange:
        break;
    default:
        return;
    }
    // CheckState uses this text only for its own verbose log, so an empty string is enough at
    // lower levels and the record count is not read for each event.
    const QString records = logs(pllDebugVerbose) ? QStringLiteral("DataEvent:") + DataSetRecordsString() : QString();
    try {
        CheckState(records);
    } catch (const Exception& e) {
        // Raised once with its step; the records text travels in the detail so that the
        // dialog that finally shows the error keeps it.
        TQorExceptionHelper::InsertStackInfo(kLinkName + QStringLiteral(".DataEvent: Owner=") + sheetName(Owner),
                                             QStringLiteral("DataEvent:") + DataSetRecordsString(), &e);
    }
}

QString TQorTabSheetDataLink::DataSetRecordsString() const
{
    TDataSource* ds = DataSource();
    const QString name = ds ? ds->objectName() : QString();
    TDataSet* set = DataSet();
    // Returns before the state and count are read, as both need a dataset. Without a data source
    // the name is empty and the text is just " DataSet=NIL".
    if (!set)
        return name + QStringLiteral(" DataSet=NIL");
    return name + QStringLiteral(" State:") + dataSetStateName(set->State()) + QStringLiteral(" Empty:")
        + boolText(set->IsEmpty()) + QStringLiteral(" RecordCount:") + QString::number(set->RecordCount());
}

void TQorTabSheetDataLink::CheckState(const QString& callDebugString)
{
    // Without a dataset, or while its controls are disabled, the tab keeps the colour it has.
    // FInCheckEvent stops recursion when the check itself causes another event on this link; the
    // flag belongs to one link, so other links of the sheet are not blocked by it.
    TDataSet* set = DataSet();
    // A dataset closed while the form is torn down: the sheet and its controls are going away.
    if (!set || set->ControlsDisabled() || FInCheckEvent || !Owner || Teardown::IsGoingAway(Owner))
        return;
    FInCheckEvent = true;
    TQorComponentFilledState state = filled_unchecked;
    QString d;
    struct TFinish
    {
        // Runs on every way out, exceptions included, so the flag cannot stay set and silence the
        // link for good. It refers to state and d, which must be declared before it, and therefore
        // logs the state as _OnCheckState left it.
        TQorTabSheetDataLink* link;
        TQorComponentFilledState& state;
        QString& d;
        ~TFinish()
        {
            link->FInCheckEvent = false;
            if (logs(pllDebugVerbose))
                TTavrinLog::DebugVerbose(trimRight(d) + QStringLiteral("\r\n") + stateName(state));
        }
    } finish{this, state, d};

    TQorTabSheet* sheet = Owner;
    // With _AutoCheckState off the state stays filled_unchecked, and an _OnCheckState handler
    // alone can raise it.
    if (sheet->_AutoCheckState()) {
        try {
            if (logs(pllDebugVerbose))
                d = QStringLiteral("TQorTabSheetDataLink.") + callDebugString + u':'
                    + (DataSource() ? DataSource()->objectName() : QString()) + QStringLiteral(" ~For TabSheet:")
                    + sheet->objectName() + QStringLiteral("\r\n");
            // All links of the sheet are asked, not only the one that received the event: an
            // emptied dataset must not clear the mark while another source on the page still has
            // rows.
            for (int i = 0; i < sheet->NavLinks.Count(); ++i) {
                TQorTabSheetDataLink* l = sheet->NavLinks[i];
                TDataSource* ds = l->DataSource();
                TDataSet* lset = ds ? ds->DataSet() : nullptr;
                // A link made by DoFilterChanged has no data source and is skipped here.
                if (!lset)
                    continue;
                const bool filled = ds->Enabled() && lset->Active() && !lset->IsEmpty();
                if (logs(pllDebugVerbose))
                    d += QStringLiteral("DataSource:") + ds->objectName() + u'=' + boolText(filled) + QStringLiteral("\r\n");
                // The controls of the sheet are examined only once a source has rows. If the first
                // source is empty and the second has 3 rows, the first leaves filled_unchecked and
                // the second decides. The result replaces the state so far; it is not merged with
                // it.
                if (filled)
                    state = TavrinUtils::IsFilledEditOnComponent_State(sheet, d, true);
                // A checked or highlighted result is final. A grayed one lets the loop go on, as a
                // later source may still give a stronger state.
                if (state == filled_checked || state == filled_checked_highlight)
                    break;
            }
        } catch (const std::exception& e) {
            // An error ends the loop but not the check: the state reached so far still goes to the
            // handler and to the page. It is logged only at debug level or above.
            if (logs(pllDebug))
                TTavrinLog::Error(QStringLiteral("TQorTabSheetDataLink.CheckState:_AutoCheckState\r\n") + sheet->objectName()
                                  + QStringLiteral("\r\n") + QString::fromUtf8(e.what()));
        }
    }
    // The handler is not called while the dataset is being edited or inserted into; the computed
    // state is then painted without its adjustment. The handler gets the dataset of this link,
    // which need not be the one that decided the state.
    if (sheet->_OnCheckState && set->State() != dsEdit && set->State() != dsInsert) {
        try {
            sheet->_OnCheckState(sheet, set, state);
        } catch (const Exception& e) {
            TQorExceptionHelper::InsertStackInfo(kLinkName + QStringLiteral(".CheckState~_OnCheckState: Owner=")
                                                     + sheet->objectName(),
                                                 &e);
        }
    }
    // Null when the sheet is on no page control or on one of another class; the state is then
    // computed and logged but not painted.
    if (TQorPageControl2* pc = sheet->QorPageControl())
        pc->SetPageColor(sheet, state);
}

// ===================================================================== TQorTabSheetDataLinks

TQorTabSheetDataLinks::~TQorTabSheetDataLinks()
{
    Clear();
}

QList<TQorTabSheetDataLink*> TQorTabSheetDataLinks::Items() const
{
    // A snapshot of plain pointers. The sheet keeps ownership, so a pointer is valid only until
    // its link is freed.
    QList<TQorTabSheetDataLink*> result;
    for (const auto& l : m_links)
        result << l.get();
    return result;
}

TQorTabSheetDataLink* TQorTabSheetDataLinks::Append(std::unique_ptr<TQorTabSheetDataLink> link)
{
    m_links.push_back(std::move(link));
    // The returned pointer stays valid when the vector grows, because the vector moves the
    // unique_ptrs and not the links.
    return m_links.back().get();
}

TQorTabSheetDataLink* TQorTabSheetDataLinks::FindBySource(const TDataSource* source) const
{
    // Compares addresses. A null source would match a link that has no data source, so callers
    // looking for a real source must pass one.
    for (const auto& l : m_links)
        if (l->DataSource() == source)
            return l.get();
    return nullptr;
}

void TQorTabSheetDataLinks::Clear()
{
    while (!m_links.empty()) {
        // The link is taken out of the list before it is freed. Its destructor calls Detach on
        // this same list, which must not change the vector in the middle of a removal.
        std::unique_ptr<TQorTabSheetDataLink> last = std::move(m_links.back());
        m_links.pop_back();
        last.reset();
    }
}

void TQorTabSheetDataLinks::Detach(TQorTabSheetDataLink* link)
{
    // The pointer is released before the erase, since erasing a filled unique_ptr would delete a
    // link whose destructor is already running. The erase invalidates the iterator, hence the
    // immediate return. Finding no entry is normal when Clear frees the link.
    for (auto it = m_links.begin(); it != m_links.end(); ++it) {
        if (it->get() == link) {
            (void)it->release();
            m_links.erase(it);
            return;
        }
    }
}

// ===================================================================== TQorTabSheet

TQorTabSheet::TQorTabSheet(QWidget* owner)
    : TKitTabSheet(owner)
{
    // The unchecked image outside input mode, matching the defaults of m_autoCheckState and
    // m_imageInputMode.
    TKitTabSheet::SetImageIndex(258);
    // With any other owner the sheet joins no page control here; CreateTabSheet or the caller has
    // to attach it.
    if (auto* pc = qobject_cast<TQorPageControl2*>(owner)) {
        Components::SetOwner(this, pc);
        SetPageControl(pc);
    }
}

TQorTabSheet::~TQorTabSheet()
{
    try {
        // The links are freed while the sheet is still complete, because each link's destructor
        // goes back to Owner and its NavLinks.
        NavLinks.Clear();
    } catch (const Exception& e) {
        TTavrinLog::Error((objectName().isEmpty() ? QStringLiteral("TQorTabSheet") : Components::FullName(this))
                          + QStringLiteral(".Destroy\r\n") + e.Message());
    }
}

TQorPageControl2* TQorTabSheet::QorPageControl() const
{
    return qobject_cast<TQorPageControl2*>(PageControl());
}

void TQorTabSheet::Set_ImageInputMode(bool value)
{
    if (value == m_imageInputMode)
        return;
    m_imageInputMode = value;
    // Shows the unchecked image of the new mode, whatever the state was; the next check puts the
    // matching state image in place. Sheets that do not check themselves keep their own image.
    if (m_autoCheckState)
        SetImageIndex(value ? 286 : 258);
}

void TQorTabSheet::Set_AutoCheckState(bool value)
{
    if (value == m_autoCheckState)
        return;
    m_autoCheckState = value;
    // Switching on starts with the unchecked image. Switching off removes the image only if it is
    // one of the two unchecked ones, so an image of another state or one chosen by hand stays.
    if (value)
        SetImageIndex(m_imageInputMode ? 286 : 258);
    else if (ImageIndex() == 286 || ImageIndex() == 258)
        SetImageIndex(-1);
}

void TQorTabSheet::Set_TextNr(int value)
{
    // The number is kept even when no caption can be set yet; firstPaint reads it later.
    m_textNr = qMax(0, value);
    // A sheet not yet on a page control (being read) is captioned at the control's first paint.
    if (m_textNr <= 0 || !PageControl())
        return;
    TQorPageControl2* pc = QorPageControl();
    if (!pc)
        throw EInvalidCast(QStringLiteral("TQorTabSheet._TextNr: the page control of ") + objectName() + QStringLiteral(" is a ")
                           + secureClassName(PageControl(), QString())
                           + QStringLiteral(", not a TQorPageControl2"));
    // PageIndex counts from 0 and the hot key from 1, so the second page gets "&2 " before its
    // text. firstPaint builds captions the same way, and the two must stay alike.
    const QString prefix = pc->_AutoHotKey() ? u'&' + QString::number(PageIndex() + 1) + u' ' : QString();
    SetCaption(prefix + TavrinCommon::makeText(m_textNr, QStringLiteral("*")));
}

void TQorTabSheet::DoFilterChanged(QObject*)
{
    if (NavLinks.IsEmpty()) {
        auto link = std::make_unique<TQorTabSheetDataLink>(this);
        link->VisualControl = true;
        NavLinks.Append(std::move(link));
    }
    // One link is enough, because CheckState goes through all NavLinks of the sheet. Its early
    // tests, however, look at the dataset of this first link.
    NavLinks[0]->CheckState(QStringLiteral("GridView.DataController.Filter.OnChanged: ") + objectName());
}

bool TQorTabSheet::IsPropertyStored(const char* property) const
{
    // A self-checking sheet sets its image from its state, so storing the image would only
    // preserve a passing state. -1 means no image and is not stored either.
    if (qstrcmp(property, "ImageIndex") == 0)
        return ImageIndex() != -1 && !m_autoCheckState;
    return true;
}

// ===================================================================== TQorTabSheetControlProperties

TQorTabSheetControlProperties::TQorTabSheetControlProperties(TKitPageControl* owner)
    : TKitPageControlProperties(owner)
{
}

TKitTabSheet* TQorTabSheetControlProperties::CreateTabSheet()
{
    auto* sheet = new TQorTabSheet(Owner());
    // The constructor has already joined a TQorPageControl2; this call also covers an owner that
    // is a page control of another class.
    sheet->SetPageControl(Owner());
    return sheet;
}

void TQorTabSheetControlProperties::DoPageChange()
{
    // Reading the stored properties switches pages too, and those switches must not be reported as
    // page changes.
    if (Components::State(Owner()) & Components::csLoading)
        return;
    TKitPageControlProperties::DoPageChange();
}

void TQorTabSheetControlProperties::DoPageChanging(TKitTabSheet* newPage, bool& allowChange)
{
    // Returns without touching allowChange, so the caller's value decides while loading.
    if (Components::State(Owner()) & Components::csLoading)
        return;
    TKitPageControlProperties::DoPageChanging(newPage, allowChange);
}

void TQorTabSheetControlProperties::DoPrepareTabCanvasFont(int tabIndex, QFont& font) const
{
    auto* pc = qobject_cast<TQorPageControl2*>(Owner());
    // Compares tab indexes, not page indexes. Bold is set before the base runs, so the base
    // receives the bold font and may still change it.
    if (pc && pc->ActivePage() && tabIndex == pc->ActivePage()->TabIndex() && pc->GetActivePageBold())
        font.setBold(true);
    TKitPageControlProperties::DoPrepareTabCanvasFont(tabIndex, font);
}

// ===================================================================== TQorPageControl2

TQorPageControl2::TQorPageControl2(QWidget* parent)
    : TKitPageControl(parent)
{
    SetTabStop(false);
    m_parentColor = false;
    m_autoHotKey = true;
    m_activePageBold = true;
    BeginUpdate();
    QFont f = QorDBControls::QorLabelFont();
    // IsPropertyStored compares against this same default, the label font plus one point. Change
    // both together, or untouched controls will start storing their font.
    f.setPointSize(f.pointSize() + 1);
    setFont(f);
    SetTabPosition(tpTop);
    SetImages(QorDBControls::DBControlsImagesList);
    SetFocusable(false);
    SetOptions(Options() | pcoHotTrack);
    applyDefaultStyle();
    EndUpdate();
    m_painted = false;
}

TQorPageControl2::~TQorPageControl2() = default;

TKitPageControl::TPropertiesClass TQorPageControl2::GetPropertiesClass() const
{
    // Through this factory the control gets TQorTabSheetControlProperties, and with it
    // TQorTabSheet pages, the silence while loading and the bold active tab.
    return [](TKitPageControl* owner) { return std::make_unique<TQorTabSheetControlProperties>(owner); };
}

void TQorPageControl2::Set_ActivePageOnStartup(TKitTabSheet* page)
{
    // Null forgets the startup page but leaves the active page alone. The field is a QPointer, so
    // it also becomes null when the page is deleted, and IsPropertyStored then stores _ActivePage
    // again.
    m_startupPage = page;
    if (page)
        SetActivePage(page);
}

void TQorPageControl2::SetActivePageBold(bool value)
{
    if (value == m_activePageBold)
        return;
    m_activePageBold = value;
    UpdateTabFont();
}

void TQorPageControl2::Set_TabPosition(TcxTabPosition value)
{
    SetTabPosition(value);
    if (value == tpLeft)
        SetOptions(Options() | pcoTopToBottomText);
    else
        SetOptions(Options() & ~pcoTopToBottomText);
}

void TQorPageControl2::SetTabStop(bool value)
{
    // The wish is remembered even when the control cannot take focus; the focus policy is touched
    // only when it can. Without a tab stop a focusable control still takes focus by mouse click.
    m_tabStop = value;
    if (!Focusable())
        return;
    setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

void TQorPageControl2::SetParentFont(bool value)
{
    // ParentFont has no field of its own but is read back from WA_SetFont, so both the own font
    // and that attribute are cleared here.
    if (value) {
        setFont(QFont());
        setAttribute(Qt::WA_SetFont, false);
    } else {
        setFont(font());
    }
}

void TQorPageControl2::SetFont(const QFont& f)
{
    setFont(f);
}

bool TQorPageControl2::IsPropertyStored(const char* property) const
{
    // Keeps default values out of the stored form: _AutoHotKey starts true and is stored only when
    // false, TabStop starts false and is stored only when true. Names not listed here are stored.
    const QByteArray p(property);
    // A startup page already sets the active page when it is read, so only one of the two is
    // stored.
    if (p == "_ActivePage")
        return ActivePage() && !m_startupPage;
    if (p == "_ActivePageOnStartup")
        return m_startupPage != nullptr;
    if (p == "_AutoHotKey")
        return !m_autoHotKey;
    if (p == "_AutoFocusOnTabChange")
        return m_autoFocus;
    if (p == "_ActivePageByUser")
        return m_userPage;
    if (p == "_ActivePageBold")
        return !GetActivePageBold();
    if (p == "_TabPosition")
        return TabPosition() != tpTop;
    if (p == "_TabRotate")
        return Rotate();
    if (p == "Focusable")
        return Focusable();
    if (p == "TabStop")
        return m_tabStop;
    if (p == "ParentColor")
        return m_parentColor;
    if (p == "ParentFont")
        return ParentFont();
    if (p == "Font") {
        if (ParentFont())
            return false;
        // The default is the constructor's font: with a label font of 8 points, the same font at 9
        // points is not stored, and at 10 points it is. The family is compared without regard to
        // case.
        const QFont label = QorDBControls::QorLabelFont();
        const QFont f = font();
        return f.family().compare(label.family(), Qt::CaseInsensitive) != 0 || f.pointSize() != label.pointSize() + 1
            || f.bold() != label.bold() || f.italic() != label.italic() || f.underline() != label.underline()
            || f.strikeOut() != label.strikeOut();
    }
    return true;
}

void TQorPageControl2::applyDefaultStyle()
{
    BeginUpdate();
    // UseSkin is read at each call. The constructor and firstPaint both call this, so a value set
    // between the two still takes effect.
    if (QorDBControls::UseSkin <= 0) {
        SetNativeStyle(false);
        SetStyle(9);
    } else {
        SetLookAndFeelKind(lfStandard);
        SetNativeStyle(true);
        SetStyle(11);
    }
    EndUpdate();
}

void TQorPageControl2::paintEvent(QPaintEvent* e)
{
    // Done before the base paints, so the first picture already has the final captions, font and
    // style.
    if (!m_painted)
        EventBoundary::Run([this] { EnsurePainted(); });
    TKitPageControl::paintEvent(e);
}

void TQorPageControl2::EnsurePainted()
{
    if (m_painted)
        return;
    BeginUpdate();
    struct TDone
    {
        // Marks the work as done even if firstPaint throws, so a failing setup is not repeated at
        // each paint. The flag is set before EndUpdate, so a paint that EndUpdate causes does not
        // start the work again, and BeginUpdate is always balanced.
        TQorPageControl2* pc;
        ~TDone()
        {
            pc->m_painted = true;
            pc->EndUpdate();
        }
    } done{this};
    firstPaint();
}

void TQorPageControl2::firstPaint()
{
    // The shared image list may have been null or a different one when the constructor assigned
    // it.
    if (QorDBControls::DBControlsImagesList && Images() != QorDBControls::DBControlsImagesList)
        SetImages(QorDBControls::DBControlsImagesList);
    // A font of another family is replaced by the label font at 9 points; an Arial font keeps its
    // size and style.
    if (font().family().compare(QStringLiteral("Arial"), Qt::CaseInsensitive) != 0) {
        QFont f = QorDBControls::QorLabelFont();
        f.setPointSize(9);
        setFont(f);
    }
    if (QWidget* form = TavrinUtils::TavrinGetForm(this, false, false)) {
        // Only the direct base class of the form is compared, not the form's own class or more
        // distant ancestors. This comes after the font step so that the inherited font wins.
        const QMetaObject* parentClass = form->metaObject()->superClass();
        if (parentClass && qstrcmp(parentClass->className(), "TFormAssistPart") == 0)
            SetParentFont(true);
    }
    const bool design = designing(this);
    const QList<TKitTabSheet*> pages = Pages();
    for (int i = 0; i < pages.size(); ++i) {
        TKitTabSheet* page = pages[i];
        auto* sheet = qobject_cast<TQorTabSheet*>(page);
        const qint64 tag = Components::Tag(page);
        // In the designer a text number kept in the tag moves to _TextNr: tag 120 with _TextNr 0
        // becomes _TextNr 120 with tag 0. An existing _TextNr is not overwritten.
        if (design && sheet && tag > 0 && sheet->_TextNr() < 1) {
            sheet->Set_TextNr(int(tag));
            Components::SetTag(sheet, 0);
        }
        // _TextNr wins over the tag: tag 120 with _TextNr 45 gives 45, tag 120 with _TextNr 0
        // gives 120. A page that is not a TQorTabSheet has only its tag.
        const qint64 nr = sheet && (Components::Tag(page) < 1 || sheet->_TextNr() > 0) ? sheet->_TextNr()
                                                                                        : Components::Tag(page);
        // Numbered captions are built only at run time here; pages without a number keep the
        // caption they have.
        if (!design && nr > 0) {
            const QString prefix = m_autoHotKey ? u'&' + QString::number(i + 1) + u' ' : QString();
            page->SetCaption(prefix + TavrinCommon::makeText(int(nr), QStringLiteral("*")));
        }
    }
    applyDefaultStyle();
}

void TQorPageControl2::Change()
{
    TKitPageControl::Change();
    if (!m_autoFocus || designing(this))
        return;
    // Focus moves only if it is already on this control or inside it, so a page change made by
    // code does not pull the user out of another part of the form.
    QWidget* active = QApplication::focusWidget();
    if (!active || (active != this && !isAncestorOf(active)))
        return;
    auto canFocus = [](QWidget* w) {
        return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus
            && !Components::IsGraphicControl(w);
    };
    // Stays the target when there is no active page or the page cannot take focus; the controls on
    // the page are then not searched.
    QWidget* target = this;
    TKitTabSheet* page = ActivePage();
    if (page && canFocus(page)) {
        QWidget* any = nullptr;
        QWidget* tabStop = nullptr;
        // The window's focus chain is the tab order; the page's controls need not follow
        // the page directly in it.
        int guard = 0;
        // The focus chain is circular, so the walk ends when it returns to the page; the counter
        // bounds it should that not happen.
        for (QWidget* w = page->nextInFocusChain(); w && w != page && guard < 100000; w = w->nextInFocusChain(), ++guard) {
            if (!page->isAncestorOf(w) || !canFocus(w))
                continue;
            // Remembers the first control that can take focus at all, as a fallback when none is
            // reachable by Tab.
            if (!any)
                any = w;
            if (w->focusPolicy() & Qt::TabFocus) {
                tabStop = w;
                break;
            }
        }
        // Order of preference: the first tab stop on the page, then the first focusable control,
        // then the page itself.
        target = tabStop ? tabStop : any ? any : page;
    }
    // The target may still be this control, which canFocus has not tested and which the
    // constructor makes non-focusable.
    if (Focus::CanFocus(target) && target->focusPolicy() != Qt::NoFocus)
        target->setFocus(Qt::TabFocusReason);
}

void TQorPageControl2::ClearPageColors()
{
    // Resets only what is shown. The links stay in place, so the next data event colours a page
    // again; sheets with _AutoCheckState off keep their image.
    for (TKitTabSheet* page : Pages()) {
        page->SetColor(Color());
        if (auto* sheet = qobject_cast<TQorTabSheet*>(page); sheet && sheet->_AutoCheckState())
            sheet->SetImageIndex(sheet->_ImageInputMode() ? 286 : 258);
    }
}

TColor TQorPageControl2::StateColor(TQorComponentFilledState state, TColor uncheckedColor)
{
    // Grayed and checked share one colour, so only the image tells filtered-away data from visible
    // data.
    switch (state) {
    case filled_checked_grayed:
    case filled_checked:
        return ColorChecked;
    case filled_checked_highlight:
        return ColorHighlight;
    default:
        return uncheckedColor;
    }
}

int TQorPageControl2::StateImage(TQorComponentFilledState state, bool inputMode)
{
    // Both tables are indexed by the state. Their first entries, 258 and 286, are repeated as
    // literals in the TQorTabSheet constructor, its setters and ClearPageColors, and must be
    // changed together.
    static const int off[] = {258, 259, 28, 2};
    static const int on[] = {286, 287, 285, 284};
    return inputMode ? on[state] : off[state];
}

bool TQorPageControl2::SetPageColor(TKitTabSheet* page)
{
    // Judges the page by its controls alone, without the data links or the _OnCheckState handler.
    return SetPageColor(page, TavrinUtils::IsFilledEditOnComponent_State(page));
}

bool TQorPageControl2::SetPageColor(TKitTabSheet* page, TQorComponentFilledState state)
{
    // Nothing is painted without a page, but the result still reports the state.
    if (!page)
        return state != filled_unchecked;
    auto* sheet = qobject_cast<TQorTabSheet*>(page);
    const TColor color = StateColor(state, Color());
    // Colour and image are set only when they differ, so frequent data events with an unchanged
    // state leave the page alone.
    if (page->Color() != color)
        page->SetColor(color);
    // A page of another class gets the image as well, from the set for normal mode. A TQorTabSheet
    // with _AutoCheckState off gets the colour but keeps its own image.
    if (!sheet || sheet->_AutoCheckState()) {
        const int image = StateImage(state, sheet && sheet->_ImageInputMode());
        if (page->ImageIndex() != image)
            page->SetImageIndex(image);
    }
    return state != filled_unchecked;
}

bool TQorPageControl2::SetPageColor(TKitTabSheet* page, bool filled, bool red)
{
    // red counts only together with filled: filled false and red true still gives
    // filled_unchecked.
    const TQorComponentFilledState state = filled && red ? filled_checked_highlight
                                           : filled       ? filled_checked
                                                          : filled_unchecked;
    return SetPageColor(page, state);
}

bool TQorPageControl2::SetPageColor(TKitTabSheet* page, TDataSource* dataSource, bool red)
{
    // Without a data source the page is left as it is, not reset to unchecked.
    if (!dataSource)
        return false;
    TDataSet* set = dataSource->DataSet();
    const bool present = set && set->Active() && dataSource->Enabled();
    bool filled = false;
    auto* business = qobject_cast<TQorClass2*>(dataSource);
    const QString paramField = business ? business->FGetQuerySql()->FieldIsParam(0) : QString();
    // When the query names a field for its first parameter, rows count only if the current record
    // matches that parameter. With parameter 17 and a current record holding 12, the page is not
    // filled even if there are 5 rows. The values are compared as text, and a missing field or an
    // empty parameter list means not filled.
    if (!paramField.isEmpty()) {
        TQorClassQuery* query = business->FGetQuerySql();
        const TField* field = present ? set->FindField(paramField) : nullptr;
        filled = field && !query->Params().isEmpty() && query->Params().first().AsString() == field->AsString()
            && set->RecordCount() > 0;
    } else {
        filled = present && set->RecordCount() > 0;
    }
    return SetPageColor(page, filled, red);
}

bool TQorPageControl2::SetPageColor(TKitTabSheet* page, TQorDBGrid2* grid, bool red)
{
    QWidget* active = grid ? grid->ActiveView() : nullptr;
    auto* view = qobject_cast<TGridBandedView*>(active);
    // A null grid ends here too, with "[nil]" as its name in the message.
    if (!view)
        throw EInvalidCast(QStringLiteral("TQorPageControl2.SetPageColor: the active view of ")
                           + (grid ? grid->objectName() : QStringLiteral("[nil]")) + QStringLiteral(" is a ")
                           + secureClassName(active, QString())
                           + QStringLiteral(", not a data-bound banded table view"));
    TQorComponentFilledState state = filled_unchecked;
    // Here red alone gives the highlight, whether or not there are rows, unlike the overload with
    // filled and red.
    if (red) {
        state = filled_checked_highlight;
    } else if (view->DataController().FilteredRecordCount() >= 1) {
        state = filled_checked;
    } else {
        // No row passes the filter, so the dataset itself is asked. 0 filtered rows out of 5 gives
        // grayed; 0 out of 0 stays unchecked.
        TDataSource* ds = view->DataSource();
        TDataSet* set = ds ? ds->DataSet() : nullptr;
        if (ds && ds->Enabled() && set && set->Active() && set->RecordCount() > 0)
            state = filled_checked_grayed;
    }
    return SetPageColor(page, state);
}

void TQorPageControl2::RegisterDataChangeEvent()
{
    QString log = QStringLiteral("TQorPageControl2.RegisterDataChangeEvent\r\n");
    for (TKitTabSheet* page : Pages()) {
        auto* sheet = qobject_cast<TQorTabSheet*>(page);
        if (!sheet)
            continue;
        log += u'*' + sheet->objectName() + QStringLiteral("\r\n");
        // Collected at the moment of the call: controls added to the page later are linked only by
        // another call.
        QList<TDataSource*> sources;
        collectDataSources(sheet, sources);
        for (TDataSource* ds : sources) {
            // Sources that already have a link are skipped, so a repeated call adds links only for
            // new ones.
            if (sheet->NavLinks.FindBySource(ds))
                continue;
            auto link = std::make_unique<TQorTabSheetDataLink>(sheet);
            link->VisualControl = true;
            TQorTabSheetDataLink* added = sheet->NavLinks.Append(std::move(link));
            // Set after the link has joined NavLinks, so a check raised while the source is being
            // attached already finds the new link there.
            added->SetDataSource(ds);
            log += u' ' + ds->objectName() + QStringLiteral("\r\n");
        }
        QList<TQorGridView*> views;
        collectGridViews(sheet, views);
        for (TQorGridView* view : views) {
            // The callback is held by the view and may be called after the sheet is gone; the
            // QPointer is null by then.
            QPointer<TQorTabSheet> guard(sheet);
            view->RegisterFilterChangedEvent(sheet, [guard](QObject* sender) {
                if (guard)
                    guard->DoFilterChanged(sender);
            });
        }
    }
    TTavrinLog::Debug(log);
}

QString TQorPageControl2::UserPageKey() const
{
    // For a form class TFormOrder and a control pcMain the key is "TFormOrder.pcMain_ActivePage",
    // so all instances of a form class share one entry. Without a form the first part is "[nil]".
    return secureClassName(TavrinUtils::TavrinGetForm(this, true, false), QString()) + u'.' + objectName()
        + QStringLiteral("_ActivePage");
}

void TQorPageControl2::LoadUserPage()
{
    if (!m_userPage || HideTabs() || UQorRtl::Utils::IsIDEProcess())
        return;
    const QString value = TavrinCommon::LoadLastVal(UserPageKey(), QString());
    if (value.isEmpty())
        return;
    const QList<TKitTabSheet*> pages = Pages();
    // The saved value is tried as a page name first. A page that matches but has a hidden tab ends
    // the search, and the active page stays.
    for (int i = pages.size() - 1; i >= 0; --i) {
        if (pages[i]->objectName().compare(value, Qt::CaseInsensitive) == 0) {
            if (pages[i]->TabVisible())
                SetActivePage(pages[i]);
            return;
        }
    }
    bool ok = false;
    const int index = value.trimmed().toInt(&ok);
    // SaveUserPage writes the zero-based PageIndex for a page without a name: "2" selects the
    // third page, and with 4 pages "4" is out of range. Index 0 is not applied, which also covers
    // text that is no number.
    if (ok && index > 0 && index < PageCount() && Page(index)->TabVisible())
        SetActivePageIndex(index);
}

void TQorPageControl2::SaveUserPage()
{
    if (!m_userPage || UQorRtl::Utils::IsIDEProcess())
        return;
    TKitTabSheet* page = ActivePage();
    // With no active page an empty value is saved, which LoadUserPage takes as nothing remembered.
    // The name is preferred to the index because it still fits after pages have been reordered.
    if (!page)
        TavrinCommon::SaveLastVal(UserPageKey(), QString(), true);
    else if (!page->objectName().isEmpty())
        TavrinCommon::SaveLastVal(UserPageKey(), page->objectName(), true);
    else
        TavrinCommon::SaveLastValInt(UserPageKey(), page->PageIndex(), true);
}

// ===================================================================== registration

namespace QorControlsPageControl {

void Register()
{
    ClassRegistry::RegisterClass(&TQorPageControl2::staticMetaObject, [](QObject* owner) -> QObject* {
        // An owner that is not a widget gives a null parent; the control is then created without
        // one but still belongs to that owner.
        auto* control = new TQorPageControl2(qobject_cast<QWidget*>(owner));
        if (owner)
            Components::SetOwner(control, owner);
        return control;
    });
    ClassRegistry::SetStreamable(&TQorPageControl2::staticMetaObject);
    // A sheet created for a page control joins it as a page and belongs to it.
    ClassRegistry::RegisterClass(&TQorTabSheet::staticMetaObject, [](QObject* owner) -> QObject* {
        auto* sheet = new TQorTabSheet(qobject_cast<QWidget*>(owner));
        // The constructor has already set the owner when it is a TQorPageControl2, so only the
        // other cases are handled here.
        if (owner && !Components::Owner(sheet))
            Components::SetOwner(sheet, owner);
        return sheet;
    });
    ClassRegistry::SetStreamable(&TQorTabSheet::staticMetaObject);
}

void Unregister()
{
    ClassRegistry::UnregisterClass(&TQorPageControl2::staticMetaObject);
    ClassRegistry::UnregisterClass(&TQorTabSheet::staticMetaObject);
}

} // namespace QorControlsPageControl
