#pragma once
// The dynamic settings dialog: a tree of groups and menu entries built from `SettingsDyn`
// on the left, one hidden-tab page per group or entry on the right whose controls are built
// from the item definitions when the entry is first selected. Values load when a page is
// shown and are saved with "Speichern" or after the leave question.
#include "System/UDynSettings.h"
#include "System/UTavrinEinstellungenDyn.Controls.h"
#include "outside/Heskel280/UModulForm.h"

#include <QColor>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QSplitter;
class TADK;
class TADK1;
class TLayoutControl;
class TLayoutCustomizeForm;
class TLayoutGroup;
class TLayoutItem;
class TLoadForm;
class TQorButton;
class TQorMemo;
class TQorPageControl2;
class TQorStandardPanel;
class TQorTabSheet;
class TQorTreeView2;
class TTreeListNode;

class TFormEinstellungenDyn : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormEinstellungenDyn(QObject* owner);
    ~TFormEinstellungenDyn() override;

    // Tree columns.
    enum { colTitle = 0, colPageIndex = 1, colItemId = 2, colAbsIdx = 3 };

    void CreateTree();
    void CreateChilds(int menuItemId);
    void CreateItem(const TItem& item, const QString& modul = {});
    // The page of an item's owner, created when missing; null when the owner is not found.
    TQorTabSheet* GetPage(int parentId, bool mainNodeOnly);
    QObject* GetParentControl(int parentId, const QString& name, const QString& modul = {});
    int GetParentItemNum(int parentId);
    static QString CreateAutoHint(const TItem& item, const QString& zHint);
    static QString CreateCaption(const QString& name, const QString& title);
    // Applies the item's configuration lines to the component (layoutItem may be null).
    void SetProperties(QObject* component, int itemId, TLayoutItem* layoutItem);
    // The property a path names, and the object owning it; false when there is none.
    bool GetTargetProperty(const QString& path, QObject*& instance, QObject* context, TLayoutItem* layoutItem,
                           QMetaProperty* property) const;

    void SettingOnChange(QObject* sender);
    void btSaveClick();
    void btExitClick();
    void ShowLayoutStructure();
    void pSaveMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void ToolButtonAuditLogMouseDown();
    void mLayoutControlCustomization(TLayoutControl* control, TLayoutCustomizeForm* form);
    void miDefinitionClick();
    // Focuses the node at that absolute index (pre-order); false when there is none.
    bool FocusNodeAt(int absoluteIndex);

    // The brush of a tree node that has child nodes: focused, group or other; none else.
    static std::optional<QColor> NodeBrushColor(bool hasChildren, bool focused, TItemTypes type);
    // Opens a help keyword in the application help. A keyword that is a URL opens only as
    // http, https or mailto; false when nothing was opened.
    static bool OpenHelpKeyword(const QString& keyword);
    // The application help; without one, URLs open in the desktop's browser.
    static std::function<void(const QString& keyword)> HelpHandler;

    // Called at each step of a page with more than ten children (the wait form's text).
    std::function<void(const QString& text)> OnProgress;

    QAction* ToolButtonAuditLog = nullptr;
    TQorTreeView2* mTree = nullptr;
    QSplitter* QorSplitter1 = nullptr;
    TQorStandardPanel* QorStandardPanel1 = nullptr;
    TQorPageControl2* mPages = nullptr;
    TQorMemo* mLog = nullptr;
    QWidget* pSave = nullptr;
    TQorButton* btSave = nullptr;
    TQorButton* btExit = nullptr;
    TQorButton* btLayoutStructure = nullptr;
    TADK* ADK1 = nullptr;
    TADK1* ADK11 = nullptr;

    bool FChangeEventLocked = false;
    // The module whose settings are shown (the entry point's "Modul"); empty for all.
    QString FModulName;
    std::unique_ptr<TDynSettings> Settings;

    TTreeListNode* NodeAt(int absoluteIndex) const;
    int AbsoluteIndexOf(const TTreeListNode* node) const;

protected:
    void DoClose(TCloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mTreeFocusedNodeChanged(TTreeListNode* previous, TTreeListNode* node);
    void FormCreate();
    void Place(QWidget* control, const TItem& item, TLayoutGroup* group, bool standard, TLayoutItem** placed);
    void Register(QObject* control, const TItem& item, const QString& settingsName);
    void AddLog(const QString& line);
    TLayoutGroup* ParentGroup(const TItem& item);
    void ApplyLine(QObject* component, const TItem& item, TLayoutItem* layoutItem, const QString& prefix,
                   const QString& name, const QString& value, const QString& line);
    void ApplyListLine(QObject* component, const TItem& item, const QStringList& entries, const QString& prefix,
                       const QString& lname);
    void ApplyDataSetLine(QObject* component, const TItem& item, const QString& lname, const QString& value);
    bool MayShowAdmin() const;
    bool MayShowSuperAdmin() const;

    QPointer<TTreeListNode> m_focused;
};

namespace UTavrinEinstellungenDyn {
// The "name=value" lines of the section [properties] of an INI text, in order; names
// trimmed, values as written. Read in one linear pass; lines longer than kMaxLine and
// sections past kMaxLines lines are cut.
QList<QPair<QString, QString>> ReadPropertiesSection(const QString& ini);
inline constexpr int kMaxLines = 10000;
inline constexpr int kMaxLine = 65536;
// The frame class registry: frames the dialog may create by their qualified name.
using TFrameFactory = std::function<QWidget*(QObject* owner)>;
void RegisterFrameClass(const QString& qualifiedName, TFrameFactory factory);
QStringList RegisteredFrameClasses();
} // namespace UTavrinEinstellungenDyn
