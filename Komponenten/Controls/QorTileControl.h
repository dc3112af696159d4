#pragma once
#include "Brevant280Export.h"
// Tiles on dashboard pages. A tile can stand for an entry of the main menu, whose
// translated text and picture it shows; a click on it asks the main-menu window to start
// that entry. In edit mode users arrange tiles, change their size and texts, link them to
// menu entries and delete them through an edit menu the control builds for itself.
#include "platform/ui/Menus.h"
#include "platform/ui/StoredCondition.h"
#include "platform/widgets/TileView.h"

#include <QByteArray>
#include <QPointer>
#include <memory>

class TQorPopupMenu;

class BREVANT280_EXPORT TQorTileControlGroup : public TTileViewGroup, public IStoredCondition
{
    Q_OBJECT
    Q_PROPERTY(int _TextNr READ _TextNr WRITE Set_TextNr)

public:
    explicit TQorTileControlGroup(QObject* owner = nullptr);

    // A number above 0 sets the caption from the UI texts; negative numbers become 0.
    int _TextNr() const { return m_textNr; }
    void Set_TextNr(int number);

    // The caption is stored only while the caption does not come from a text number.
    bool IsPropertyStored(const char* property) const override;

private:
    int m_textNr = 0;
};

class BREVANT280_EXPORT TQorTileControlItem : public TTileViewItem
{
    Q_OBJECT
    Q_PROPERTY(int _ImageIndex READ _ImageIndex WRITE Set_ImageIndex)
    Q_PROPERTY(int _MainMenuID READ _MainMenuID WRITE Set_MainMenuID)
    Q_PROPERTY(QString _MainMenuText READ _MainMenuText STORED false)
    Q_PROPERTY(int _TextNr1 READ _TextNr1 WRITE Set_TextNr1)
    Q_PROPERTY(QByteArray _Picture READ _Picture WRITE Set_Picture)

public:
    // A picture file larger than this is refused; a picture is kept at most this wide and high.
    static constexpr qint64 MaxPictureFileBytes = 8 * 1024 * 1024;
    static constexpr int MaxPictureSide = 256;
    // Pictures that declare more pixels than this are refused before they are decoded.
    static constexpr qint64 MaxPicturePixels = 4096 * 4096;

    explicit TQorTileControlItem(QObject* owner = nullptr);

    // Index into the dashboard pictures; -1 shows the linked menu entry's picture again.
    int _ImageIndex() const { return GlyphImageIndex(); }
    void Set_ImageIndex(int index);
    // mm_id of the linked main-menu entry (0: none). Setting it reads the entry's text and
    // picture; a database error reaches the caller. While the item is read from form text
    // the entry is read later, together with the other tiles of the page (see Loaded).
    int _MainMenuID() const { return m_mainMenuId; }
    void Set_MainMenuID(int id);
    QString _MainMenuText() const { return m_mainMenuText; }
    // A number above 0 sets the first text from the UI texts; otherwise the number is 0
    // and the first text is the linked entry's text.
    int _TextNr1() const { return m_textNr1; }
    void Set_TextNr1(int number);

    // The picture loaded from a file, kept with the item as PNG (empty: none).
    QByteArray _Picture() const { return m_pictureData; }
    void Set_Picture(const QByteArray& png);
    // Loads the glyph picture from a file (scaled down to MaxPictureSide); raises, leaving
    // the item as it was, for a file that is too big or no picture.
    void LoadPictureFile(const QString& fileName);
    // Clears the glyph picture and the kept file picture.
    void ClearPicture();

    // Reads the entries of the linked items that are still waiting for theirs, in one query.
    // A database error reaches the caller; a picture that cannot be shown is reported after
    // all others were set.
    static void LoadMainMenuEntries(const QList<TQorTileControlItem*>& items);
    // After reading: an entry still waiting (the item was read without its control) is read now.
    Q_INVOKABLE void Loaded();

    // The item's own OnClick runs only outside design time and edit mode; the control's
    // item click runs after it in every case.
    void DoClick(Qt::KeyboardModifiers modifiers) override;

private:
    friend class TQorTileControl;
    void applyMainMenuEntry(const QString& text, const QByteArray& picture);
    int m_mainMenuId = 0;
    bool m_menuPending = false;
    bool m_pictureAfterMenu = false;
    bool m_textFromMenuPending = false;
    QString m_mainMenuText;
    int m_textNr1 = 0;
    QByteArray m_pictureData;
};

class BREVANT280_EXPORT TQorTileControl : public TTileView, public IStoredCondition
{
    Q_OBJECT
    Q_PROPERTY(bool _Editing READ _Editing WRITE Set_Editing)
    Q_PROPERTY(TPopupMenu* PopupMenu READ PopupMenu WRITE SetPopupMenu)

public:
    // The dashboard pictures shared by all tile controls; filled by the host at start.
    static inline QPointer<TImageList> FDashBoardsImageList;

    explicit TQorTileControl(QWidget* parent = nullptr);
    ~TQorTileControl() override;

    // Edit mode: moving, group renaming and multiple check on, a border, and the edit menu
    // as popup menu (any menu assigned before is released, not freed). Off: all of it
    // off, the edit menu freed and no popup menu.
    bool _Editing() const { return ItemMoving; }
    void Set_Editing(bool value);

    TPopupMenu* PopupMenu() const { return m_popupMenu.data(); }
    void SetPopupMenu(TPopupMenu* menu) { m_popupMenu = menu; }
    TQorPopupMenu* EditMenu() const { return m_editMenu.get(); }
    bool IsPropertyStored(const char* property) const override;

    // After a page was read: the menu entries of all its linked tiles, in one query.
    Q_INVOKABLE void Loaded();

    bool IsItemsChecked() const;
    TQorTileControlGroup* _AddGroup();
    // A new item in parentGroup; without one in the last group, or in a new group.
    TQorTileControlItem* _AddItem(TQorTileControlGroup* parentGroup = nullptr);
    // The first of prefix_1, prefix_2, ... that component (default: the control's owner)
    // does not own.
    QString CreateNewName(const QString& prefix, const QObject* component = nullptr) const;

    // Small one-row -> small two rows -> regular one row -> regular two rows -> large ->
    // extra large -> small one row.
    static void SizeStep(TTileViewItem* item);

    // The click on an item after its own OnClick: check or resize in edit mode, otherwise
    // OnItemClick and the start of the linked main-menu entry.
    void ItemClick(TQorTileControlItem* item, Qt::KeyboardModifiers modifiers);

    // The popup menu at a point of the control, as a right click there opens it.
    void PopupAt(const QPoint& pos);
    // The edit menu's preparation (its OnPopup) and its commands.
    void BuildEditMenu();
    void EditMenuClick(QObject* sender);
    TQorTileControlItem* FocusedItem() const { return m_focusedItem.data(); }

Q_SIGNALS:
    void OnItemClick(QObject* sender, TQorTileControlItem* item);

protected:
    TTileViewGroup* NewGroup() override;
    TTileViewItem* NewItem() override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setEditMenuStates();
    void editItem(TQorTileControlItem* item);
    void loadItemPicture(TQorTileControlItem* item);

    QPointer<TPopupMenu> m_popupMenu;
    std::unique_ptr<TQorPopupMenu> m_editMenu;
    QPointer<TQorTileControlItem> m_focusedItem;
    QPoint m_popupPos;
};
