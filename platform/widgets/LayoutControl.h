#pragma once
#include "QorPlatformWidgetsExport.h"
// A small layout control: a root group holding items (a caption and one control each) and
// nested groups, with or without a border. Items and groups carry a tag; captions have a
// width and an alignment. The customization dialog (600 x 600) lists the items in a tree
// with a context menu; moving items about by dragging is not offered.
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGridLayout;
class QGroupBox;
class QLabel;
class QMenu;
class QScrollArea;
class QTreeWidget;
class TLayoutControl;
class TLayoutGroup;

// Caption options of an item: width (0: as wide as the text) and horizontal alignment.
class QORPLATFORMWIDGETS_EXPORT TLayoutCaptionOptions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(TAlignHorz AlignHorz READ AlignHorz WRITE SetAlignHorz)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)

public:
    enum TAlignHorz { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignHorz)
    explicit TLayoutCaptionOptions(QLabel* label, QObject* parent);
    int Width() const { return m_width; }
    void SetWidth(int width);
    TAlignHorz AlignHorz() const { return m_align; }
    void SetAlignHorz(TAlignHorz align);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);

private:
    QLabel* m_label;
    int m_width = 0;
    TAlignHorz m_align = taLeftJustify;
    bool m_visible = true;
};

// One item: a caption and a control in a group.
class QORPLATFORMWIDGETS_EXPORT TLayoutItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TLayoutCaptionOptions* CaptionOptions READ CaptionOptions)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    TLayoutItem(TLayoutGroup* group, QWidget* control, QLabel* label);
    ~TLayoutItem() override;
    TLayoutGroup* Group() const { return m_group; }
    QWidget* Control() const { return m_control.data(); }
    QLabel* CaptionLabel() const { return m_label; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    TLayoutCaptionOptions* CaptionOptions() const { return m_options; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

private:
    void apply();
    TLayoutGroup* m_group;
    QPointer<QWidget> m_control;
    QLabel* m_label;
    TLayoutCaptionOptions* m_options;
    QString m_caption;
    bool m_visible = true;
    bool m_enabled = true;
    int m_tag = 0;
};

// A group: items and groups one under the other, with or without border and caption.
class QORPLATFORMWIDGETS_EXPORT TLayoutGroup : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool ShowBorder READ ShowBorder WRITE SetShowBorder)
    Q_PROPERTY(bool ShowCaption READ ShowCaption WRITE SetShowCaption)
    Q_PROPERTY(bool Visible READ isVisibleTo WRITE setVisible STORED false)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    TLayoutGroup(TLayoutControl* control, QWidget* parent);
    TLayoutControl* LayoutControl() const { return m_control; }
    // A new item for the control (the control moves into the group).
    TLayoutItem* CreateItem(QWidget* control, const QString& name = {});
    TLayoutGroup* CreateGroup(const QString& name = {});
    QList<TLayoutItem*> Items() const;
    QList<TLayoutGroup*> Groups() const;
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    bool ShowBorder() const { return m_border; }
    void SetShowBorder(bool on);
    bool ShowCaption() const { return m_showCaption; }
    void SetShowCaption(bool on);
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    bool isVisibleTo() const { return !isHidden(); }

private:
    void applyFrame();
    friend class TLayoutItem;
    TLayoutControl* m_control;
    QGroupBox* m_box;
    QGridLayout* m_grid;
    QString m_caption;
    bool m_border = true;
    bool m_showCaption = true;
    int m_tag = 0;
    int m_rows = 0;
};

class TLayoutCustomizeForm;

class QORPLATFORMWIDGETS_EXPORT TLayoutControl : public QWidget
{
    Q_OBJECT

public:
    explicit TLayoutControl(QWidget* parent = nullptr);
    ~TLayoutControl() override;
    TLayoutGroup* Root() const { return m_root; }
    // Every item of the control, depth first.
    QList<TLayoutItem*> AllItems() const;

    // Customization: what the items options allow and how the form looks.
    bool AllowQuickCustomize = true;
    bool AllowRename = true;
    bool ShowQuickCustomizationToolbar = true;
    bool TabbedCustomizeForm = false;
    std::function<void(TLayoutControl* control, TLayoutCustomizeForm* form)> OnCustomization;
    // Shows (true) or closes the customization form.
    void SetCustomization(bool on);
    bool Customization() const { return m_form != nullptr; }
    TLayoutCustomizeForm* CustomizeForm() const { return m_form.data(); }

    // Between BeginUpdate and EndUpdate (nested) the items are built out of sight: a control
    // shown in a visible group would lay out every group above it once per control.
    void BeginUpdate();
    void EndUpdate();

private:
    QScrollArea* m_scroll;
    QWidget* m_content;
    TLayoutGroup* m_root;
    QPointer<TLayoutCustomizeForm> m_form;
    int m_updating = 0;
    bool m_contentShown = true;
};

// The customization form: the item tree (caption and tag of each item) and its menu.
class QORPLATFORMWIDGETS_EXPORT TLayoutCustomizeForm : public QDialog
{
    Q_OBJECT

public:
    explicit TLayoutCustomizeForm(TLayoutControl* control);
    QTreeWidget* ItemsTree() const { return m_tree; }
    QMenu* ItemsPopupMenu() const { return m_menu; }
    // The item selected in the tree, or null.
    TLayoutItem* SelectedItem() const;
    void Refill();

private:
    TLayoutControl* m_control;
    QTreeWidget* m_tree;
    QMenu* m_menu;
};
