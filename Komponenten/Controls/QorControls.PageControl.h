#pragma once
#include "Brevant280Export.h"
// The page control of the module forms and its tab sheets: tab captions from numbered UI
// texts with automatic hot keys ("&1 ", "&2 " ...), the active tab drawn bold, a start
// page or the page the user last used, the focus moved into a newly chosen page, and tabs
// coloured and marked by whether the data on their page is present, filtered away or
// highlighted. Data links on the sheets (one per data source on a page) and the grid
// views' filter changes recompute a sheet's state.
#include "Komponenten/TavrinUtils.Colors.h"
#include "platform/data/DataSource.h"
#include "platform/ui/StoredCondition.h"
#include "platform/widgets/PageControl.h"

#include <QFont>
#include <QList>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TQorDBGrid2;
class TQorPageControl2;
class TQorTabSheet;

// Recomputes and paints the state of its sheet whenever the data of its source changes.
class BREVANT280_EXPORT TQorTabSheetDataLink : public TDataLink
{
public:
    explicit TQorTabSheetDataLink(TQorTabSheet* owner);
    // Leaves the owner's NavLinks.
    ~TQorTabSheetDataLink() override;

    // Sees every event of the data source as the dataset sent it.
    void DataEvent(TDataEvent event, qintptr info) override;
    // "<source> State:dsBrowse Empty:False RecordCount:3", or "<source> DataSet=NIL".
    QString DataSetRecordsString() const;
    // Recomputes the sheet's state and has its page control paint it.
    void CheckState(const QString& callDebugString);

    TQorTabSheet* Owner = nullptr;
    bool FInCheckEvent = false;
    // The link of a visual control (set by the page control when it creates a link).
    bool VisualControl = false;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void UpdateData() override;
};

// The data links of a sheet, which the sheet owns. A link that is freed leaves the list.
class BREVANT280_EXPORT TQorTabSheetDataLinks
{
public:
    TQorTabSheetDataLinks() = default;
    TQorTabSheetDataLinks(const TQorTabSheetDataLinks&) = delete;
    TQorTabSheetDataLinks& operator=(const TQorTabSheetDataLinks&) = delete;
    ~TQorTabSheetDataLinks();

    int Count() const { return int(m_links.size()); }
    bool IsEmpty() const { return m_links.empty(); }
    TQorTabSheetDataLink* operator[](int index) const { return m_links[size_t(index)].get(); }
    QList<TQorTabSheetDataLink*> Items() const;
    // Appends the link and takes it over.
    TQorTabSheetDataLink* Append(std::unique_ptr<TQorTabSheetDataLink> link);
    // The link that serves this data source, or nullptr.
    TQorTabSheetDataLink* FindBySource(const TDataSource* source) const;
    // Frees every link, last first.
    void Clear();

private:
    friend class TQorTabSheetDataLink;
    // Hands the link back without freeing it (the link is being freed).
    void Detach(TQorTabSheetDataLink* link);

    std::vector<std::unique_ptr<TQorTabSheetDataLink>> m_links;
};

class BREVANT280_EXPORT TQorTabSheet : public TKitTabSheet, public IStoredCondition
{
    Q_OBJECT
    Q_PROPERTY(bool _ImageInputMode READ _ImageInputMode WRITE Set_ImageInputMode)
    Q_PROPERTY(int _TextNr READ _TextNr WRITE Set_TextNr)
    Q_PROPERTY(bool _AutoCheckState READ _AutoCheckState WRITE Set_AutoCheckState)

public:
    // Lets the form adjust the computed state; sender is the sheet.
    using TCheckStateProcedure = std::function<void(QObject* sender, TDataSet* dataSet, TQorComponentFilledState& state)>;

    // On a TQorPageControl2 the sheet joins it as its last page.
    explicit TQorTabSheet(QWidget* owner = nullptr);
    ~TQorTabSheet() override;

    TQorPageControl2* QorPageControl() const;

    bool _ImageInputMode() const { return m_imageInputMode; }
    void Set_ImageInputMode(bool value);
    int _TextNr() const { return m_textNr; }
    // Negative numbers become 0; a number above 0 captions the tab with its text.
    void Set_TextNr(int value);
    bool _AutoCheckState() const { return m_autoCheckState; }
    void Set_AutoCheckState(bool value);

    TCheckStateProcedure _OnCheckState;
    TQorTabSheetDataLinks NavLinks;

    // A grid view on the page changed its filter: the first link checks the state (a link
    // without data source is created for it when the sheet has none).
    void DoFilterChanged(QObject* sender);

    bool IsPropertyStored(const char* property) const override;

private:
    bool m_imageInputMode = false;
    int m_textNr = 0;
    bool m_autoCheckState = true;
};

// The page control's properties: new pages are TQorTabSheets, no page-change events while
// the control is loading, the active tab bold while the control asks for it.
class BREVANT280_EXPORT TQorTabSheetControlProperties : public TKitPageControlProperties
{
public:
    explicit TQorTabSheetControlProperties(TKitPageControl* owner);

    TKitTabSheet* CreateTabSheet() override;
    void DoPageChange() override;
    void DoPageChanging(TKitTabSheet* newPage, bool& allowChange) override;
    void DoPrepareTabCanvasFont(int tabIndex, QFont& font) const override;
};

class BREVANT280_EXPORT TQorPageControl2 : public TKitPageControl, public IStoredCondition
{
    Q_OBJECT
    Q_PROPERTY(bool _AutoHotKey READ _AutoHotKey WRITE Set_AutoHotKey)
    Q_PROPERTY(bool _AutoFocusOnTabChange READ _AutoFocusOnTabChange WRITE Set_AutoFocusOnTabChange)
    Q_PROPERTY(TKitTabSheet* _ActivePage READ _ActivePage WRITE Set_ActivePage)
    Q_PROPERTY(TKitTabSheet* _ActivePageOnStartup READ _ActivePageOnStartup WRITE Set_ActivePageOnStartup)
    Q_PROPERTY(bool _ActivePageByUser READ _ActivePageByUser WRITE Set_ActivePageByUser)
    Q_PROPERTY(bool _ActivePageBold READ GetActivePageBold WRITE SetActivePageBold)
    Q_PROPERTY(TKitPageControl::TcxTabPosition _TabPosition READ _TabPosition WRITE Set_TabPosition)
    Q_PROPERTY(bool _TabRotate READ _TabRotate WRITE Set_TabRotate)
    Q_PROPERTY(bool Focusable READ Focusable WRITE SetFocusable)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(QFont Font READ font WRITE SetFont)

public:
    // Tab colours of the filled states (blue-green-red).
    static constexpr TColor ColorChecked = 0xC8C8C8;
    static constexpr TColor ColorHighlight = 0xA6B6F7;

    explicit TQorPageControl2(QWidget* parent = nullptr);
    ~TQorPageControl2() override;

    TPropertiesClass GetPropertiesClass() const override;

    // --- published properties
    bool _AutoHotKey() const { return m_autoHotKey; }
    void Set_AutoHotKey(bool value) { m_autoHotKey = value; }
    bool _AutoFocusOnTabChange() const { return m_autoFocus; }
    void Set_AutoFocusOnTabChange(bool value) { m_autoFocus = value; }
    TKitTabSheet* _ActivePage() const { return ActivePage(); }
    void Set_ActivePage(TKitTabSheet* page) { SetActivePage(page); }
    TKitTabSheet* _ActivePageOnStartup() const { return m_startupPage.data(); }
    // Stores the page; a page also becomes the active page.
    void Set_ActivePageOnStartup(TKitTabSheet* page);
    bool _ActivePageByUser() const { return m_userPage; }
    void Set_ActivePageByUser(bool value) { m_userPage = value; }
    virtual bool GetActivePageBold() const { return m_activePageBold; }
    // On change: stores the value and repaints the active tab.
    virtual void SetActivePageBold(bool value);
    TcxTabPosition _TabPosition() const { return TabPosition(); }
    // tpLeft also turns on top-to-bottom tab text; every other position turns it off.
    void Set_TabPosition(TcxTabPosition value);
    bool _TabRotate() const { return Rotate(); }
    void Set_TabRotate(bool value) { SetRotate(value); }
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool value);
    bool ParentColor() const { return m_parentColor; }
    void SetParentColor(bool value) { m_parentColor = value; }
    bool ParentFont() const { return !testAttribute(Qt::WA_SetFont); }
    void SetParentFont(bool value);
    void SetFont(const QFont& font);

    bool IsPropertyStored(const char* property) const override;

    // True once the first paint applied images, font, captions and style.
    bool Painted() const { return m_painted; }
    // The first-paint work (runs once; the first paint event calls it).
    void EnsurePainted();

    // --- tab colours and state images
    // Every page gets the control's Color, every self-checking sheet its "unchecked" image.
    void ClearPageColors();
    // Each returns true when the state it set is not filled_unchecked.
    bool SetPageColor(TKitTabSheet* page);
    bool SetPageColor(TKitTabSheet* page, TQorComponentFilledState state);
    bool SetPageColor(TKitTabSheet* page, bool filled, bool red);
    bool SetPageColor(TKitTabSheet* page, TDataSource* dataSource, bool red);
    // The grid's active view must be a data-bound banded view (else an invalid-cast error).
    bool SetPageColor(TKitTabSheet* page, TQorDBGrid2* grid, bool red);

    // The colour and image of a state (image for a page in input mode or not).
    static TColor StateColor(TQorComponentFilledState state, TColor uncheckedColor);
    static int StateImage(TQorComponentFilledState state, bool inputMode);

    // Links every data source and grid view on the TQorTabSheet pages to its page.
    void RegisterDataChangeEvent();

    // --- the page the user last used
    // "<FormClass>.<Name>_ActivePage"
    QString UserPageKey() const;
    void LoadUserPage();
    void SaveUserPage();

protected:
    void Change() override;
    void paintEvent(QPaintEvent* e) override;

private:
    void applyDefaultStyle();
    void firstPaint();

    bool m_painted = false;
    QPointer<TKitTabSheet> m_startupPage;
    bool m_userPage = false;
    bool m_autoHotKey = true;
    bool m_autoFocus = false;
    bool m_activePageBold = true;
    bool m_tabStop = false;
    bool m_parentColor = false;
};

namespace QorControlsPageControl {
// Registers the page control and the tab sheet with the class registry (streamable); a
// registered control created with a widget owner is parented and owned by it.
BREVANT280_EXPORT void Register();
BREVANT280_EXPORT void Unregister();
} // namespace QorControlsPageControl
