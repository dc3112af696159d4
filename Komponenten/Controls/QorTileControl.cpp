/*
 * Shows dashboard tiles that can be linked to main-menu entries, and lets the user rearrange them
 * in an edit mode. A click runs from the tile's DoClick to the control's ItemClick, which edits
 * the tile or reports the click and sends the linked id to the main-menu window. While a page is
 * read, links are only marked as pending; Loaded resolves them afterwards, in the control with one
 * query for the waiting tiles, and applyMainMenuEntry puts text and picture in place. The pending
 * flags also record whether a picture is newer than the link. The edit menu is filled when it pops
 * up, and its commands are told apart by item name.
 */
#include "Komponenten/Controls/QorTileControl.h"

#include "Komponenten/Controls/QorControls.Units.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/TavrinCommonVcl.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "Komponenten/UQorRTL.WM_USER_CONST.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/stream/StreamProperties.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QVBoxLayout>
#include <mutex>

namespace {

// The columns are read by position: here 0 is the text and 1 the picture, while the batch query
// has mm_id in front, so there they are 1 and 2.
const QString kMenuSql = QStringLiteral("SELECT lang_text(mm_textno) AS mm_text, mm_image FROM mainmenu WHERE mm_id = :id");
// The same for all tiles of a page at once; the ids travel as one array literal of integers.
const QString kMenuBatchSql = QStringLiteral(
    "SELECT mm_id, lang_text(mm_textno) AS mm_text, mm_image FROM mainmenu WHERE mm_id = ANY(CAST(:ids AS integer[]))");

bool reading(const QObject* component)
{
    return Components::State(component) & Components::csReading;
}

bool designing(const QObject* component)
{
    // Null counts as not designing, so DoClick may pass a view it has not tested.
    return component && (Components::State(component) & Components::csDesigning);
}

// A picture no larger than the tile keeps.
QImage bounded(const QImage& image)
{
    // Both sides are held to the limit and the proportions stay. If the limit were 100, a picture
    // of 400 x 200 would become 100 x 50; a smaller one is never enlarged.
    const int side = TQorTileControlItem::MaxPictureSide;
    if (image.width() <= side && image.height() <= side)
        return image;
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Decodes picture bytes after checking the size they declare, so that a small file
// claiming a huge picture is refused before any pixel memory is taken.
QImage decodeBounded(const QByteArray& bytes, const char* format, const QString& what, QSize* original = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize declared = reader.size();
    // The product needs 64 bits: 65536 x 65536 is 2^32, which would not fit an int and could slip
    // under the limit.
    if (declared.isValid() && qint64(declared.width()) * declared.height() > TQorTileControlItem::MaxPicturePixels)
        throw EConvertError(QStringLiteral("%1: the picture of %2 x %3 pixels is larger than a tile picture may be (%4 pixels)")
                                .arg(what)
                                .arg(declared.width())
                                .arg(declared.height())
                                .arg(TQorTileControlItem::MaxPicturePixels));
    const QImage image = reader.read();
    // Unreadable bytes give a null image and leave `original` unset. The caller decides what that
    // means: Set_Picture raises, applyMainMenuEntry shows no picture.
    if (image.isNull())
        return {};
    // The size before scaling, by which Set_Picture sees whether its bytes can be kept.
    if (original)
        *original = image.size();
    return bounded(image);
}

QByteArray toPng(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

struct TEditCommand
{
    // Becomes the object name of the menu item, by which setEditMenuStates and EditMenuClick
    // recognise the command.
    const char* name;
    QString caption;
    int image;
};

// The edit menu, in menu order. The captions keep their inner runs of blanks.
const QList<TEditCommand>& editCommands()
{
    // miTCItemAdd has to stay first: BuildEditMenu takes a menu that starts with it as already
    // built.
    static const QList<TEditCommand> commands{
        {"miTCItemAdd", QStringLiteral("Item erstellen"), 143},
        {"miTCItemSelect", QStringLiteral("Item auswählen         (Strg+Linksklick)"), -1},
        {"miTCItemSize", QStringLiteral("Item-Größe ändern   (Shift+Linksklick)"), -1},
        {"miTCItemEdit", QStringLiteral("Item bearbeiten"), -1},
        {"miTCItemImageFile", QStringLiteral("Item-ImageFile laden"), -1},
        {"miTCItemsDelete", QStringLiteral("Ausgewählte Items entfernen"), 69},
        {"miTCClear", QStringLiteral("TileControl leeren"), 41},
        {"miTCDelete", QStringLiteral("TileControl löschen"), 89},
    };
    return commands;
}

bool is(const QString& name, const char* command)
{
    return name.compare(QLatin1String(command), Qt::CaseInsensitive) == 0;
}

} // namespace

// ------------------------------------------------------------------------- group

TQorTileControlGroup::TQorTileControlGroup(QObject* owner)
    : TTileViewGroup(owner)
{
}

void TQorTileControlGroup::Set_TextNr(int number)
{
    // A negative number counts as 0. With 0 the caption is left as it is, so a caption of the
    // group's own survives.
    m_textNr = qMax(0, number);
    if (m_textNr > 0)
        SetCaption(TavrinCommon::makeText(m_textNr, QStringLiteral("*")));
}

bool TQorTileControlGroup::IsPropertyStored(const char* property) const
{
    // With a text number the caption follows from the number, so it is not stored; with number 0
    // it is the group's own and has to be.
    return !(qstrcmp(property, "Caption") == 0 && m_textNr != 0);
}

// ------------------------------------------------------------------------- item

TQorTileControlItem::TQorTileControlItem(QObject* owner)
    : TTileViewItem(owner)
{
    SetGlyphImages(TQorTileControl::FDashBoardsImageList);
}

void TQorTileControlItem::Set_ImageIndex(int index)
{
    SetGlyphImageIndex(index);
    // -1 means no list image: the linked entry is applied again, which brings its picture back.
    // Any other index replaces the tile's picture, so picture and stored bytes are dropped.
    if (index == -1) {
        Set_MainMenuID(m_mainMenuId);
    } else {
        // Marks the list image as newer than a link still waiting, so that the entry's picture
        // does not cover it later.
        m_pictureAfterMenu = m_menuPending;
        m_pictureData.clear();
        SetGlyphPicture({});
    }
}

void TQorTileControlItem::Set_MainMenuID(int id)
{
    m_mainMenuId = id;
    // While a page is read the entries of all its tiles are fetched together afterwards.
    if (id != 0 && reading(this)) {
        m_menuPending = true;
        // A picture read before the link is older than it and gives way to the entry's picture;
        // only what is set from here on raises the flag again.
        m_pictureAfterMenu = false;
        return;
    }
    // With the flag down, applyMainMenuEntry takes the entry's picture in place of the present
    // one.
    m_menuPending = false;
    QString text;
    QByteArray bytes;
    // mm_id is a serial from 1: no entry answers to 0, so 0 is "unlinked" without a query.
    if (id != 0) {
        // A session is needed only for a real link; unlinking with 0 works without one.
        if (!DM1)
            throw Exception(QStringLiteral("%1: no database session to read main-menu entry %2").arg(Components::FullName(this)).arg(id));
        const TPgResult rows = DM1->GetQorDatabase().Select(kMenuSql, {id});
        // An id without a row ends like an unlinked tile, with empty text and no picture, but
        // m_mainMenuId keeps the id.
        if (rows.RowCount() > 0) {
            text = rows.Value(0, 0).toString();
            bytes = rows.Value(0, 1).toByteArray();
        }
    }
    applyMainMenuEntry(text, bytes);
}

void TQorTileControlItem::applyMainMenuEntry(const QString& text, const QByteArray& picture)
{
    // Has to be worked out before the two flags are cleared below.
    const bool keepPicture = m_menuPending && m_pictureAfterMenu;
    m_menuPending = false;
    m_pictureAfterMenu = false;
    m_mainMenuText = text;
    // A picture read after the link (a file picture, a list entry) is newer than the entry's.
    if (!keepPicture) {
        // The bytes of an entry's picture are not kept here; m_pictureData holds only a picture of
        // the tile's own.
        m_pictureData.clear();
        QImage image;
        if (!picture.isEmpty())
            image = decodeBounded(picture, nullptr,
                                  QStringLiteral("%1._MainMenuID %2").arg(Components::FullName(this)).arg(m_mainMenuId));
        SetGlyphPicture(image);
    }
    // Set_TextNr1 asked for the entry's text before it was there. A text number set in the
    // meantime does not clear that request, so the number is tested again and wins.
    if (m_textFromMenuPending) {
        m_textFromMenuPending = false;
        if (m_textNr1 == 0)
            SetText1(m_mainMenuText);
    }
}

void TQorTileControlItem::Loaded()
{
    if (m_menuPending)
        Set_MainMenuID(m_mainMenuId);
}

void TQorTileControlItem::LoadMainMenuEntries(const QList<TQorTileControlItem*>& items)
{
    // Guarded pointers, so that a tile destroyed before its turn is skipped.
    QList<QPointer<TQorTileControlItem>> linked;
    QStringList ids;
    QSet<int> seen;
    for (TQorTileControlItem* item : items) {
        if (!item || item->m_mainMenuId == 0)
            continue;
        linked.append(item);
        // Each id is asked for once, but every tile stays in `linked`. Tiles with the ids 5, 7 and
        // 5 give the array "{5,7}", and both tiles with 5 use the same row.
        if (!seen.contains(item->m_mainMenuId)) {
            seen.insert(item->m_mainMenuId);
            ids.append(QString::number(item->m_mainMenuId));
        }
    }
    if (linked.isEmpty())
        return;
    if (!DM1)
        throw Exception(QStringLiteral("no database session to read %1 main-menu entries").arg(ids.size()));
    const TPgResult rows =
        DM1->GetQorDatabase().Select(kMenuBatchSql, {QStringLiteral("{%1}").arg(ids.join(QLatin1Char(',')))});
    // The query promises no order and leaves out unknown ids, so rows are found by mm_id.
    QHash<int, int> rowOf;
    for (int r = 0; r < rows.RowCount(); ++r)
        rowOf.insert(rows.Value(r, 0).toInt(), r);
    QStringList failures;
    for (const QPointer<TQorTileControlItem>& item : std::as_const(linked)) {
        if (!item)
            continue;
        // -1 stands for an entry that was not found; the tile then gets an empty text and no
        // picture.
        const int r = rowOf.value(item->m_mainMenuId, -1);
        try {
            if (r < 0)
                item->applyMainMenuEntry({}, {});
            else
                item->applyMainMenuEntry(rows.Value(r, 1).toString(), rows.Value(r, 2).toByteArray());
        } catch (const Exception& e) {
            // One bad picture leaves the others shown; the tile keeps its text without it.
            item->m_menuPending = false;
            failures.append(e.Message());
        }
    }
    // Raised once all tiles have had their turn, with one message per line.
    if (!failures.isEmpty())
        throw EConvertError(failures.join(QLatin1Char('\n')));
}

void TQorTileControlItem::Set_TextNr1(int number)
{
    // A positive number shows its own text. Any other value is stored as 0 and shows the text of
    // the linked entry.
    if (number > 0) {
        m_textNr1 = number;
        SetText1(TavrinCommon::makeText(number, QStringLiteral("*")));
    } else {
        m_textNr1 = 0;
        // The linked entry's text arrives after the page was read.
        m_textFromMenuPending = m_menuPending;
        SetText1(m_mainMenuText);
    }
}

void TQorTileControlItem::Set_Picture(const QByteArray& png)
{
    if (png.isEmpty()) {
        ClearPicture();
        return;
    }
    QSize original;
    // Only PNG is accepted. Nothing of the tile has changed up to the checks, so a refused picture
    // leaves the old one in place.
    const QImage kept = decodeBounded(png, "PNG", QStringLiteral("%1._Picture").arg(Components::FullName(this)), &original);
    if (kept.isNull())
        throw EConvertError(QStringLiteral("%1._Picture: no PNG picture").arg(Components::FullName(this)));
    // Bytes of a picture that was not scaled are kept as they came; only a scaled one is encoded
    // again.
    m_pictureData = kept.size() == original ? png : toPng(kept);
    m_pictureAfterMenu = m_menuPending;
    SetGlyphPicture(kept);
}

void TQorTileControlItem::LoadPictureFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (!info.isFile())
        throw Exception(QStringLiteral("Die Bilddatei \"%1\" gibt es nicht").arg(fileName));
    // The file size is tested before the picture is opened, the declared pixel count before it is
    // decoded.
    if (info.size() > MaxPictureFileBytes)
        throw Exception(QStringLiteral("Die Bilddatei \"%1\" ist größer als %2 MB").arg(fileName).arg(MaxPictureFileBytes / (1024 * 1024)));
    QImageReader reader(fileName);
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * declared.height() > MaxPicturePixels)
        throw Exception(QStringLiteral("Das Bild \"%1\" ist mit %2 x %3 Pixeln zu groß").arg(fileName).arg(declared.width()).arg(declared.height()));
    const QImage image = reader.read();
    if (image.isNull())
        throw Exception(QStringLiteral("Die Datei \"%1\" ist kein lesbares Bild: %2").arg(fileName, reader.errorString()));
    const QImage kept = bounded(image);
    // Goes to the glyph index directly. Set_ImageIndex(-1) would apply the linked entry again and
    // could query the database for a picture that is replaced at once.
    SetGlyphImageIndex(-1);
    // Whatever format the file has, PNG is kept, the one format Set_Picture reads back.
    m_pictureData = toPng(kept);
    m_pictureAfterMenu = m_menuPending;
    SetGlyphPicture(kept);
}

void TQorTileControlItem::ClearPicture()
{
    // Clearing counts as a change too: if the link is still waiting, the tile stays without a
    // picture when the entry arrives.
    m_pictureAfterMenu = m_menuPending;
    m_pictureData.clear();
    SetGlyphPicture({});
}

void TQorTileControlItem::DoClick(Qt::KeyboardModifiers modifiers)
{
    TTileView* view = View();
    auto* control = qobject_cast<TQorTileControl*>(view);
    // In a view of another kind the tile behaves like a plain one and does nothing at design time.
    if (!control) {
        if (!designing(view))
            TTileViewItem::DoClick(modifiers);
        return;
    }
    // The inherited click can run handlers that destroy the tile or the control, so both are
    // tested before ItemClick.
    QPointer<TQorTileControl> controlAlive(control);
    QPointer<TQorTileControlItem> self(this);
    // Neither designing nor editing runs the tile's normal click action; ItemClick is still called
    // and handles the modifier keys.
    if (!designing(control) && !control->_Editing())
        TTileViewItem::DoClick(modifiers);
    if (controlAlive && self)
        controlAlive->ItemClick(this, modifiers);
}

// ------------------------------------------------------------------------- control

TQorTileControl::TQorTileControl(QWidget* parent)
    : TTileView(parent)
{
    SetImages(FDashBoardsImageList);
}

TQorTileControl::~TQorTileControl() = default;

TTileViewGroup* TQorTileControl::NewGroup()
{
    // The owner is the control's owner, not the control. That is also where CreateNewName looks
    // for names already taken.
    return new TQorTileControlGroup(Components::Owner(this));
}

TTileViewItem* TQorTileControl::NewItem()
{
    return new TQorTileControlItem(Components::Owner(this));
}

void TQorTileControl::Set_Editing(bool value)
{
    GroupMoving = value;
    GroupRenaming = value;
    ItemMoving = value;
    CheckMode = value ? cmMultiple : cmNone;
    // Lets go of the menu before the next line destroys it. A menu assigned from outside is
    // dropped as well, whether editing goes on or off.
    m_popupMenu = nullptr;
    m_editMenu.reset();
    m_focusedItem = nullptr;
    if (value) {
        SetBorderStyle(1);
        m_editMenu = std::make_unique<TQorPopupMenu>();
        // Filling waits for the popup, because the states depend on the tile under the pointer and
        // on what is checked then.
        m_editMenu->OnPopup = [this](QObject*) { BuildEditMenu(); };
        m_popupMenu = m_editMenu.get();
    } else {
        SetBorderStyle(0);
    }
    update();
}

bool TQorTileControl::IsPropertyStored(const char* property) const
{
    // The edit menu is the control's own; only a menu assigned from outside is stored.
    return !(qstrcmp(property, "PopupMenu") == 0 && m_editMenu && m_popupMenu == m_editMenu.get());
}

void TQorTileControl::Loaded()
{
    QList<TQorTileControlItem*> waiting;
    // Tiles that are no longer pending are left out; without any waiting tile no query is sent.
    for (TTileViewItem* item : AllItems()) {
        auto* tile = qobject_cast<TQorTileControlItem*>(item);
        if (tile && tile->m_menuPending)
            waiting.append(tile);
    }
    TQorTileControlItem::LoadMainMenuEntries(waiting);
}

bool TQorTileControl::IsItemsChecked() const
{
    for (const TTileViewItem* item : AllItems())
        if (item->Checked())
            return true;
    return false;
}

TQorTileControlGroup* TQorTileControl::_AddGroup()
{
    // The cast depends on NewGroup, and the one in _AddItem on NewItem; both have to go on
    // creating these types.
    return static_cast<TQorTileControlGroup*>(AddGroup());
}

TQorTileControlItem* TQorTileControl::_AddItem(TQorTileControlGroup* parentGroup)
{
    TTileViewGroup* group = parentGroup;
    // Without a group the tile goes into the last one, and an empty control gets its first group
    // here.
    if (!group)
        group = GroupCount() > 0 ? Groups().last() : AddGroup();
    return static_cast<TQorTileControlItem*>(AddItem(group));
}

QString TQorTileControl::CreateNewName(const QString& prefix, const QObject* component) const
{
    const QObject* search = component ? component : Components::Owner(this);
    // Takes the lowest free number: with item_1 and item_3 present the result is item_2. Without
    // anything to search in it is the first name, such as item_1.
    for (int i = 1;; ++i) {
        const QString name = QStringLiteral("%1_%2").arg(prefix).arg(i);
        if (!search || !Components::FindComponent(search, name))
            return name;
    }
}

void TQorTileControl::SizeStep(TTileViewItem* item)
{
    // Small and Regular pass through a second row before they grow: Small with one row, Small with
    // two rows, then the next size.
    if (item->RowCount() == 1 && (item->Size() == TTileViewItem::Small || item->Size() == TTileViewItem::Regular)) {
        item->SetRowCount(2);
        return;
    }
    // Four sizes in a ring: 3 + 1 = 4 gives 0 again. The row count falls back to one except on the
    // step to ExtraLarge, which keeps it.
    const int size = (item->Size() + 1) % 4;
    item->SetSize(size);
    if (size != TTileViewItem::ExtraLarge)
        item->SetRowCount(1);
}

void TQorTileControl::ItemClick(TQorTileControlItem* item, Qt::KeyboardModifiers modifiers)
{
    if (_Editing()) {
        // Ctrl goes before Shift when both are held. A click without either changes nothing, and
        // in edit mode no click is reported or sent to the main menu.
        if (modifiers & Qt::ControlModifier)
            item->SetChecked(!item->Checked());
        else if (modifiers & Qt::ShiftModifier)
            SizeStep(item);
        return;
    }
    // Handlers of OnItemClick may destroy the tile, so it is used afterwards only through the
    // guarded pointer.
    QPointer<TQorTileControlItem> alive(item);
    Q_EMIT OnItemClick(this, item);
    if (!alive || alive->_MainMenuID() == 0)
        return;
    // The main-menu window: a window of its own or held by the main form.
    const auto isMainMenu = [](const QObject* w) { return qstrcmp(w->metaObject()->className(), "TFormMainMenu") == 0; };
    const QList<QWidget*> windows = QorApplication::TopLevelWindows();
    // Searches from the last window back and stops at the first that is or contains a main-menu
    // window, so a single window gets the message. The window itself goes before its children.
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        QWidget* target = isMainMenu(windows[i]) ? windows[i] : nullptr;
        for (QWidget* child : windows[i]->findChildren<QWidget*>()) {
            if (!target && isMainMenu(child))
                target = child;
        }
        if (target) {
            Messages::Send(target, WM_START_MAINMENU, alive->_MainMenuID(), 0);
            return;
        }
    }
}

// ------------------------------------------------------------------------- edit menu

void TQorTileControl::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_popupMenu)
        return;
    EventBoundary::Run([&] {
        // Must be set before Popup: BuildEditMenu, run by OnPopup, finds the tile from this
        // position, which is in the control's own coordinates.
        m_popupPos = event->pos();
        m_popupMenu->SetPopupComponent(this);
        const QPoint at = event->globalPos();
        m_popupMenu->Popup(at.x(), at.y());
    });
}

void TQorTileControl::PopupAt(const QPoint& pos)
{
    if (!m_popupMenu)
        return;
    m_popupPos = pos;
    m_popupMenu->SetPopupComponent(this);
    const QPoint at = mapToGlobal(pos);
    m_popupMenu->Popup(at.x(), at.y());
}

void TQorTileControl::BuildEditMenu()
{
    if (!m_editMenu)
        return;
    // Empty when the popup is not over a tile; the commands for a single tile are then disabled.
    m_focusedItem = qobject_cast<TQorTileControlItem*>(ItemAt(m_popupPos));
    TMenuItem* root = m_editMenu->Items();
    // Auto-link entries go first, since one at the top would hide miTCItemAdd from the test below
    // and make the menu be built again.
    for (TMenuItem* item : root->Items()) {
        if (auto* qor = qobject_cast<TQorMenuItem*>(item); qor && qor->IsAutoLink())
            delete qor;
    }
    // A menu already built is kept, and only its states are brought up to date.
    if (root->Count() > 0 && is(root->Item(0)->objectName(), "miTCItemAdd")) {
        setEditMenuStates();
        return;
    }
    root->Clear();
    for (const TEditCommand& command : editCommands()) {
        auto* item = new TQorMenuItem(m_editMenu.get());
        item->SetName(QLatin1String(command.name));
        item->SetCaption(command.caption);
        item->SetImageIndex(command.image);
        item->OnClick = [this](QObject* sender) { EditMenuClick(sender); };
        root->Add(item);
    }
    setEditMenuStates();
}

void TQorTileControl::setEditMenuStates()
{
    const bool onItem = m_focusedItem != nullptr;
    for (TMenuItem* item : m_editMenu->Items()->Items()) {
        const QString name = item->objectName();
        // These act on the tile under the pointer. The same items serve every popup, so their
        // state is set each time, on as well as off.
        if (is(name, "miTCItemSelect") || is(name, "miTCItemSize") || is(name, "miTCItemEdit")) {
            item->SetEnabled(onItem);
        } else if (is(name, "miTCItemImageFile")) {
            item->SetEnabled(onItem);
            item->SetVisible(false);
        } else if (is(name, "miTCItemsDelete")) {
            item->SetEnabled(IsItemsChecked());
        } else if (is(name, "miTCClear")) {
            item->SetEnabled(ItemCount() > 0);
        } else {
            item->SetEnabled(true);
        }
    }
}

void TQorTileControl::EditMenuClick(QObject* sender)
{
    // Without a sender the command is empty and no branch matches.
    const QString command = sender ? sender->objectName() : QString();
    // Null if the popup was not over a tile or the tile has gone since, so each command for a
    // single tile tests it.
    TQorTileControlItem* focused = m_focusedItem.data();
    const auto question = [this](const char* pattern) {
        return TavrinUtils::RaiseQuestion(QString::fromUtf8(pattern).arg(objectName()), QStringLiteral("DEFAULT"),
                                          QStringLiteral("DEFAULT"), true);
    };
    if (is(command, "miTCItemAdd")) {
        TQorTileControlItem* item = _AddItem(nullptr);
        item->SetName(CreateNewName(QStringLiteral("item")));
        item->SetText1(item->objectName());
    } else if (is(command, "miTCItemSelect")) {
        if (focused)
            focused->SetChecked(!focused->Checked());
    } else if (is(command, "miTCItemSize")) {
        if (focused)
            SizeStep(focused);
    } else if (is(command, "miTCItemEdit")) {
        if (focused)
            editItem(focused);
    } else if (is(command, "miTCItemImageFile")) {
        if (focused)
            loadItemPicture(focused);
    } else if (is(command, "miTCItemsDelete")) {
        if (question("Alle ausgewählte Items von TileControl \"%1\" entfernen?")) {
            // Works on a list taken before the first deletion, so removing tiles from the control
            // does not disturb the walk.
            const QList<TTileViewItem*> all = AllItems();
            for (qsizetype i = all.size() - 1; i >= 0; --i)
                if (all[i]->Checked())
                    delete all[i];
        }
    } else if (is(command, "miTCClear")) {
        if (question("Alle Objekte von TileControl \"%1\" entfernen?"))
            ClearItems();
    } else if (is(command, "miTCDelete")) {
        if (question("TileControl \"%1\" wirklich entfernen?")) {
            // The tiles have the control's owner as their owner, so they are removed here
            // explicitly before the control goes.
            ClearItems();
            // The menu that called us belongs to this control: go once it has returned.
            deleteLater();
        }
    }
}

void TQorTileControl::editItem(TQorTileControlItem* item)
{
    // Other code can run while a box is open, so the tile may be gone when an answer comes. Each
    // answer is applied before the next box opens; cancelling a later one does not take back the
    // earlier ones.
    QPointer<TQorTileControlItem> alive(item);
    const QString caption = objectName();
    // A cancelled box keeps the value it showed.
    const auto ask = [&caption](const QString& prompt, const QString& value) {
        return UQorDialogAnswerer::InputLine(caption, prompt, value).value_or(value);
    };
    // A name that is taken or no identifier raises here; the later boxes are not shown.
    item->SetName(ask(QStringLiteral("Name"), item->objectName()));
    const QString text = ask(QStringLiteral("Überschrift"), item->Text1());
    if (!alive)
        return;
    item->SetText1(text);
    bool ok = false;
    // " 12 " gives 12. A text that is no number, such as "12a" or an empty one, leaves ok false,
    // and the tile is unlinked with 0.
    const int id = ask(QStringLiteral("MainMenu-Link (mm_id)"), QString::number(item->_MainMenuID())).trimmed().toInt(&ok);
    if (!alive)
        return;
    item->Set_MainMenuID(ok ? id : 0);
    // An unreadable size gives the default font size, so clearing the field resets it.
    const int size = ask(QStringLiteral("Schriftgröße"), QString::number(item->Text1FontSize())).trimmed().toInt(&ok);
    if (alive)
        item->SetText1FontSize(ok ? size : TTileViewItem::DefaultFontSize);
}

void TQorTileControl::loadItemPicture(TQorTileControlItem* item)
{
    QPointer<TQorTileControlItem> alive(item);
    const bool chosen = TavrinCommonVcl::RaiseOpenDialog(this, QLatin1String(metaObject()->className()), {}, {}, {},
                                                         QStringLiteral("Bilder|*.png;*.jpg;*.jpeg;*.bmp;*.gif"),
                                                         QStringLiteral("Item-ImageFile laden"), false);
    if (!alive)
        return;
    // The file name belongs to the dialog just closed and has to be read before another one is
    // opened. Without a chosen file the user is asked whether to remove the picture.
    if (chosen && !TavrinCommonVcl::RaiseDialogFileName().isEmpty()) {
        item->LoadPictureFile(TavrinCommonVcl::RaiseDialogFileName());
    } else if (TavrinUtils::RaiseQuestionYes(QStringLiteral("Bild löschen?"), false) && alive) {
        // Sets the glyph index directly, because Set_ImageIndex(-1) would bring back the picture
        // of the linked entry.
        item->SetGlyphImageIndex(-1);
        item->ClearPicture();
    }
}

// ------------------------------------------------------------------------- streaming

namespace {

void registerClassesOnce()
{
    ClassRegistry::RegisterClass(&TQorTileControl::staticMetaObject, [](QObject* owner) -> QObject* {
        // An owner that is no widget cannot be the parent; the control is then created without one
        // but still gets the owner.
        auto* control = new TQorTileControl(qobject_cast<QWidget*>(owner));
        if (owner)
            Components::SetOwner(control, owner);
        return control;
    });
    ClassRegistry::Register<TQorTileControlGroup>();
    ClassRegistry::Register<TQorTileControlItem>();
    // Registering lets the classes be created by name; marking them streamable lets page texts
    // create them without an entry in a TQorSerializer.
    for (const QMetaObject* meta : {&TQorTileControl::staticMetaObject, &TQorTileControlGroup::staticMetaObject,
                                    &TQorTileControlItem::staticMetaObject})
        ClassRegistry::SetStreamable(meta);
    // Only for the control: the rule casts the object to QWidget to read its bounds, so it must
    // not be set for a class that is no widget.
    QorStreamRules::AddExplicitBounds(&TQorTileControl::staticMetaObject);
}

} // namespace

// Called by the package start-up (and by tests that stream without it); later calls change
// nothing.
void QorTileControl::RegisterClasses()
{
    static std::once_flag once;
    std::call_once(once, registerClassesOnce);
}
