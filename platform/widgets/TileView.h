#pragma once
#include "QorPlatformWidgetsExport.h"
// The tile view: tiles in groups, each group a column of four cells' width in which the
// tiles are packed from the top left. A tile has a size (small, regular, large, extra
// large: 1x1, 2x2, 4x2 and 4x4 cells; small and regular tiles may take two rows), a glyph
// (a picture of its own or an entry of an image list), a first text and a check mark.
//
// Groups and items are components: they carry names and owners like any other component
// of a form, but the view holds them in order and frees those it still holds when it goes.
// In form text a group is written inside its view and an item inside its group.
//
// Edit behaviour is switched by options: items and groups move by dragging, group captions
// are renamed in place by a double click, and several items can carry a check mark.
#include "platform/ui/Component.h"
#include "platform/ui/Graphics.h"

#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QWidget>


class TTileView;
class TTileViewItem;

class QORPLATFORMWIDGETS_EXPORT TTileViewGroup : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TTileViewGroup(QObject* owner = nullptr);
    ~TTileViewGroup() override;

    TTileView* View() const { return m_view.data(); }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    QList<TTileViewItem*> Items() const;
    int ItemCount() const { return int(m_items.size()); }
    // Position among the view's groups; -1 outside a view.
    int Index() const;

    // Where form text puts the group: inside its view.
    Q_INVOKABLE QObject* ParentComponent() const;
    Q_INVOKABLE void SetParentComponent(QObject* parent);

private:
    friend class TTileView;
    friend class TTileViewItem;
    QString m_caption;
    QPointer<TTileView> m_view;
    QList<TTileViewItem*> m_items;
};

class QORPLATFORMWIDGETS_EXPORT TTileViewItem : public TComponent
{
    Q_OBJECT
    // Written and shown by name ("tcisLarge"); stored numbers are read as well.
    Q_PROPERTY(TSize Size READ SizeValue WRITE SetSizeValue)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(QString Text1 READ Text1 WRITE SetText1)
    Q_PROPERTY(int Text1FontSize READ Text1FontSize WRITE SetText1FontSize)

public:
    enum TSize {
        tcisSmall = 0,
        tcisRegular = 1,
        tcisLarge = 2,
        tcisExtraLarge = 3,
        Small = tcisSmall,
        Regular = tcisRegular,
        Large = tcisLarge,
        ExtraLarge = tcisExtraLarge
    };
    Q_ENUM(TSize)
    static constexpr int DefaultFontSize = 10;

    explicit TTileViewItem(QObject* owner = nullptr);
    ~TTileViewItem() override;

    TTileViewGroup* Group() const { return m_group.data(); }
    TTileView* View() const;
    int IndexInGroup() const;

    // 0..3; other values raise.
    int Size() const { return m_size; }
    void SetSize(int size);
    TSize SizeValue() const { return TSize(m_size); }
    void SetSizeValue(TSize size) { SetSize(int(size)); }
    // 1 or 2; other values raise. Only small and regular tiles show a second row.
    int RowCount() const { return m_rowCount; }
    void SetRowCount(int rows);
    QString Text1() const { return m_text1; }
    void SetText1(const QString& text);
    int Text1FontSize() const { return m_fontSize; }
    void SetText1FontSize(int points);
    bool Checked() const { return m_checked; }
    void SetChecked(bool checked);

    // The glyph: its own picture when it has one, else entry GlyphImageIndex of GlyphImages.
    QImage GlyphPicture() const { return m_picture; }
    void SetGlyphPicture(const QImage& picture);
    TImageList* GlyphImages() const { return m_images.data(); }
    void SetGlyphImages(TImageList* images);
    int GlyphImageIndex() const { return m_imageIndex; }
    void SetGlyphImageIndex(int index);
    // What the tile shows as its glyph now (null: nothing).
    QPixmap ShownGlyph() const;

    // The item's own click: OnClick. Descendants decide when it runs; modifiers are those
    // of the mouse event that clicked.
    virtual void DoClick(Qt::KeyboardModifiers modifiers);

    Q_INVOKABLE QObject* ParentComponent() const;
    Q_INVOKABLE void SetParentComponent(QObject* parent);

Q_SIGNALS:
    void OnClick(QObject* sender);

private:
    friend class TTileView;
    friend class TTileViewGroup;
    void changed();
    QPointer<TTileViewGroup> m_group;
    int m_size = Regular;
    int m_rowCount = 1;
    QString m_text1;
    int m_fontSize = DefaultFontSize;
    bool m_checked = false;
    QImage m_picture;
    QPointer<TImageList> m_images;
    int m_imageIndex = -1;
};

class QORPLATFORMWIDGETS_EXPORT TTileView : public QWidget
{
    Q_OBJECT

public:
    enum TCheckMode { cmNone, cmMultiple };
    static constexpr int CellSize = 60;
    static constexpr int Gap = 8;
    static constexpr int GroupCells = 4;
    static constexpr int CaptionHeight = 28;
    static constexpr int Margin = 12;

    explicit TTileView(QWidget* parent = nullptr);
    ~TTileView() override;

    QList<TTileViewGroup*> Groups() const { return m_groups; }
    int GroupCount() const { return int(m_groups.size()); }
    // Every item of every group, group by group.
    QList<TTileViewItem*> AllItems() const;
    int ItemCount() const;

    // A new group at the end; a new item at the end of group (which must be one of ours).
    TTileViewGroup* AddGroup();
    TTileViewItem* AddItem(TTileViewGroup* group);
    // Puts a group or item (also one taken from elsewhere) at index (clamped), so that a
    // dragged one takes the place of the one it is dropped on.
    void InsertGroup(TTileViewGroup* group, int index);
    void MoveItem(TTileViewItem* item, TTileViewGroup* group, int index);
    // Frees every item; groups stay.
    void ClearItems();

    // Options of the edit behaviour.
    bool GroupMoving = false;
    bool GroupRenaming = false;
    bool ItemMoving = false;
    TCheckMode CheckMode = cmNone;
    // 0: no border, 1: a single frame.
    int BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(int style);

    TImageList* Images() const { return m_images.data(); }
    void SetImages(TImageList* images);

    // Geometry, in widget coordinates.
    QRect ItemRect(const TTileViewItem* item) const;
    QRect GroupRect(const TTileViewGroup* group) const;
    QRect GroupCaptionRect(const TTileViewGroup* group) const;
    TTileViewItem* ItemAt(const QPoint& point) const;
    TTileViewGroup* GroupAt(const QPoint& point) const;
    TTileViewGroup* GroupCaptionAt(const QPoint& point) const;

    // Starts renaming group in place (when GroupRenaming); the editor while it is open.
    void StartGroupRename(TTileViewGroup* group);
    QLineEdit* RenameEditor() const { return m_renameEditor.data(); }

    QSize sizeHint() const override;

    // The font of group captions, and a group's caption as drawn in width pixels: a caption
    // that does not fit ends in an ellipsis.
    QFont CaptionFont() const;
    QString ShownCaption(const TTileViewGroup* group, int width) const;

    // A tile's cell span (columns, rows) for its size and row count.
    static QSize CellSpan(int size, int rowCount);

protected:
    // A click on item (not a drag). The default runs the item's DoClick.
    virtual void ItemClicked(TTileViewItem* item, Qt::KeyboardModifiers modifiers);
    // Groups and items the view makes for AddGroup and AddItem.
    virtual TTileViewGroup* NewGroup();
    virtual TTileViewItem* NewItem();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class TTileViewGroup;
    friend class TTileViewItem;
    void attachGroup(TTileViewGroup* group, int index);
    void detachGroup(TTileViewGroup* group);
    void relayout();
    void ensureLayout() const;
    void layoutNow();
    void finishRename(bool take);

    QList<TTileViewGroup*> m_groups;
    QHash<const TTileViewItem*, QRect> m_itemRects;
    QHash<const TTileViewGroup*, QRect> m_groupRects;
    int m_borderStyle = 0;
    QPointer<TImageList> m_images;
    bool m_destroying = false;
    bool m_layoutStale = false;

    // A press that may become a drag.
    QPoint m_pressAt;
    QPointer<TTileViewItem> m_pressItem;
    QPointer<TTileViewGroup> m_pressGroup;
    bool m_dragging = false;

    QPointer<QLineEdit> m_renameEditor;
    QPointer<TTileViewGroup> m_renameGroup;
};
