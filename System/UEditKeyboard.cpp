/*
 * Shows two pages over two datasets: shortcuts picked on a keyboard picture, and layouts edited
 * key by key. Moving to a layout row loads its kblay_data into keyKeyLayout through m_editor, then
 * fills the key list, the options and the edits of the selected key. A change in an edit travels
 * back through EditChanged and SaveKey into a new text, which StoreText puts into the row; posting
 * stays a separate step. FNoKeyEvents is shared by these routines: while it is above zero, filling
 * widgets or writing the row does not start another save or load. The constructor builds widgets
 * and wiring, and DoCreate then opens the two name lists before the administrator event opens the
 * main datasets, because the grid columns take their names from those lists.
 */
#include "System/UEditKeyboard.h"

#include "Komponenten/Controls/QorControls.BalloonHint.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorGridView.h"
#include "platform/grid/GridCellEditorFactory.h"
#include "platform/ui/Component.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/VirtKeyboard.h"
#include "System/LExportsHalvek.h"
#include "System/UEditKeyboard_KeyStrEditor.h"
#include "outside/Fendril280/UKeyLayout.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Gorvath280/UQorRtl.Events.h"
#include "outside/Heskel280/UF2Form.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/core/VirtualKeys.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace UEditKeyboard;

namespace {

// The lowest byte is red and the third byte blue, the reverse of the usual web notation. 0x80FFFF
// gives red 255, green 255, blue 128, a light yellow; 0xA6B6F7 gives red 247, green 182, blue 166,
// a light red.
QColor Bgr(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

constexpr int cAutoColor = 0x80FFFF;   // the mapping in use is an automatic one
constexpr int cSystemColor = 0xA6B6F7; // a system mapping, a key without mapping, a template row

// Raises the nesting counter for the duration of a routine.
class NoKeyEvents
{
public:
    // A counter instead of a flag lets guarded routines call each other: LoadKeyLayout holds one
    // guard and LoadKey adds a second, so the end of LoadKey takes the counter from 2 to 1 and the
    // handlers stay quiet until the outer routine is done.
    explicit NoKeyEvents(int& counter)
        : m_counter(counter)
    {
        ++m_counter;
    }
    // Runs on exceptions too, so a layout that fails to load does not leave the handlers switched
    // off.
    ~NoKeyEvents() { --m_counter; }
    // A copied guard would lower the counter twice for a single raise, so copying is ruled out.
    NoKeyEvents(const NoKeyEvents&) = delete;
    NoKeyEvents& operator=(const NoKeyEvents&) = delete;

private:
    int& m_counter;
};

// Changes the Base role alone, the area behind the text of an edit or combo box; the text colour
// and the other roles stay as they were.
void SetBackground(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colour);
    w->setPalette(p);
}

// The key list: yellow for an automatic mapping, red for none, a lime corner for num-off
// strings, a red dot where a system mapping is overridden; the KeyID centred when short.
class TKeyListDelegate : public QStyledItemDelegate
{
public:
    // The form is the parent and also the source of the key data: paint reads the keyboard and the
    // Num button live, so a repaint is enough to show a changed mapping.
    explicit TKeyListDelegate(TFormEditKeyboard* form)
        : QStyledItemDelegate(form)
        , m_form(form)
    {
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The item carries the key's index in the keyboard, which differs from its row once the
        // list is sorted by name. The range check covers a repaint while list and keyboard hold
        // different layouts; such an item is drawn without marks.
        const int keyIndex = index.data(Qt::UserRole).toInt();
        const TVirtKeyButton* key = keyIndex >= 0 && keyIndex < m_form->keyKeyLayout->KeyCount()
            ? m_form->keyKeyLayout->GetKey(keyIndex)
            : nullptr;
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QRect r = option.rect;
        QColor back = selected ? option.palette.highlight().color() : option.palette.base().color();
        QColor text = selected ? option.palette.highlightedText().color() : option.palette.text().color();
        if (key) {
            // With Num down the colours describe the normal mapping, with Num up the num-off one,
            // the same half the edits show.
            const bool num = m_form->btNum->isChecked();
            const bool isAuto = num ? key->IsAutoMapping() : key->NumIsAutoMapping();
            const int mapping = num ? key->AutoMapping() : key->NumAutoMapping();
            QColor mark;
            // An automatic mapping wins over the test for a missing one, so the second colour is
            // left for keys that are not automatic and have a code below 1.
            if (isAuto)
                mark = Bgr(cAutoColor);
            else if (mapping < 1)
                mark = Bgr(cSystemColor);
            // On a selected row the mark colours the text and not the background, so the selection
            // stays visible together with the mark.
            if (mark.isValid())
                (selected ? text : back) = mark;
        }
        p->fillRect(r, back);
        if (key && key->NumOffExists()) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0, 255, 0));
            // A right-angled triangle with legs of 6 pixels in the top right corner.
            const QPoint pts[3] = {{r.right() - 1, r.top() + 1}, {r.right() - 1, r.top() + 7}, {r.right() - 7, r.top() + 1}};
            p->drawPolygon(pts, 3);
        }
        if (key && key->HasSystemMapping())
            p->fillRect(QRect(QPoint(r.right() - 4, r.top() + 1), QPoint(r.right() - 1, r.top() + 4)), QColor(255, 0, 0));
        p->setPen(text);
        const QString id = index.data(Qt::DisplayRole).toString();
        // Names of up to 8 characters are centred; from 9 on they start at the left edge, so that
        // a long name is cut at its end and not on both sides.
        const Qt::Alignment align = Qt::AlignVCenter | (id.size() < 9 ? Qt::AlignHCenter : Qt::AlignLeft);
        p->drawText(r.adjusted(2, 0, 0, 0), int(align) | Qt::TextSingleLine, id);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A fixed height of 15 pixels keeps the rows dense whatever the font; only the width comes
        // from the base class.
        return {QStyledItemDelegate::sizeHint(option, index).width(), 15};
    }

private:
    TFormEditKeyboard* m_form;
};

// Sorted by KeyID or by the key's index (the item's object).
class TKeyListItem : public QListWidgetItem
{
public:
    using QListWidgetItem::QListWidgetItem;
    // The comparison operator takes no parameter for the sort order, so the order is kept in a
    // static shared by every item. Setting it moves nothing by itself; the list follows at the
    // next sortItems call in FillKeyList.
    static inline bool AlphaSort = false;
    bool operator<(const QListWidgetItem& other) const override
    {
        if (AlphaSort)
            return text().compare(other.text(), Qt::CaseInsensitive) < 0;
        return data(Qt::UserRole).toInt() < other.data(Qt::UserRole).toInt();
    }
};

// The grey placeholder shows the value an empty edit stands for, such as 0 for a position or 40
// for a size. No validator is set here, so the texts are passed on as typed and judged when the
// key or the options are saved.
QLineEdit* NumEdit(QWidget* parent, const QString& name, const QString& textHint, const QString& hint)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(textHint);
    e->setToolTip(hint);
    return e;
}

} // namespace

// ---- construction -------------------------------------------------------------------------------

TFormEditKeyboard::TFormEditKeyboard(QObject* owner)
    : TModulForm(owner)
{
    setObjectName(QStringLiteral("FormEditKeyboard"));
    setWindowTitle(QStringLiteral("Keyboard-Layouts"));
    TopLabel()->SetTextNr(17673);

    sqlKeyLayout = new TKeyLayout(this);
    sqlKeyLayout->setObjectName(QStringLiteral("sqlKeyLayout"));
    // The columns can only be added while the dataset is closed, so this has to stay ahead of the
    // administrator event, which loads the layouts.
    AddLayoutColumns(*sqlKeyLayout);
    sqlShortCut = new TServSQL2(this);
    sqlShortCut->setObjectName(QStringLiteral("sqlShortCut"));
    sqlShortCut->FSetSqlTable(QStringLiteral("keyboard_shortcuts"));
    sqlKeyCode = new TServSQL2(this);
    sqlKeyCode->setObjectName(QStringLiteral("sqlKeyCode"));
    sqlKeyCode->SetSql(KeyCodeSql());
    sqlKeyState = new TServSQL2(this);
    sqlKeyState->setObjectName(QStringLiteral("sqlKeyState"));
    sqlKeyState->SetSql(KeyStateSql());

    btCacheUpdate = ToolBar()->addAction(QStringLiteral("Cache"));
    btCacheUpdate->setObjectName(QStringLiteral("btCacheUpdate"));
    btCacheUpdate->setToolTip(QStringLiteral("Reload Cache (QorDM_Gorvath)"));
    ConnectGuarded(btCacheUpdate, &QAction::triggered, this, [] { QorDM_Gorvath()->CacheUpdate(); });

    Pages = new QTabWidget(ClientArea());
    Pages->setObjectName(QStringLiteral("Pages"));
    ClientLayout()->addWidget(Pages);
    pageShortCut = new QWidget;
    pageShortCut->setObjectName(QStringLiteral("pageShortCut"));
    pageKeyLayout = new QWidget;
    pageKeyLayout->setObjectName(QStringLiteral("pageKeyLayout"));
    Pages->addTab(pageShortCut, QStringLiteral("ShortCut"));
    Pages->addTab(pageKeyLayout, QStringLiteral("Tastatur-Layout"));

    BuildShortCutPage();
    BuildLayoutPage();
    // The editor works on keyKeyLayout, which BuildLayoutPage has just created. The handlers wired
    // there use m_editor, so no layout may be opened before this point.
    m_editor = std::make_unique<TKeyLayoutEditor>(keyKeyLayout);

    // Connected after both tabs were added, since adding the first tab to an empty tab widget
    // already reports a change of page.
    connect(Pages, &QTabWidget::currentChanged, this, [this](int index) { EventBoundary::Run([&] { PageChanging(index); }); });
    // The signal belongs to the whole application: either widget can be null or part of another
    // window. The pointer comparisons and ControlIsKeyEdit cope with both cases.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        EventBoundary::Run([&] {
            if (ControlIsKeyEdit(old))
                Log(QStringLiteral("KeyEdit.Exit(%1)").arg(old->objectName()));
            if (old == edLayoutPreview)
                Log(QStringLiteral("LayoutPreview.Exit(edLayoutPreview)"));
            if (ControlIsKeyEdit(now))
                Log(QStringLiteral("KeyEdit.Enter(%1)").arg(now->objectName()));
            if (now == edLayoutPreview)
                Log(QStringLiteral("LayoutPreview.Enter(edLayoutPreview)"));
            // Entering is tested before leaving, so going from one key edit straight to another
            // switches mode 1 to the new state without passing through mode 0. Moving from a key
            // edit to edPreviewText matches no branch and keeps the key-edit view.
            if (now == edLayoutPreview)
                SetPreviewMode(2, now);
            else if (ControlIsKeyEdit(now))
                SetPreviewMode(1, now);
            else if ((ControlIsKeyEdit(old) && now != edPreviewText) || (old == edLayoutPreview && !ControlIsKeyEdit(now)))
                SetPreviewMode(0, old);
            // Leaving the mapping box gives up a key capture started by StartMapping and takes the
            // waiting colour away; the mapping itself stays as it is.
            if (old == cbMap && FMapping) {
                FMapping = false;
                SetBackground(cbMap, palette().color(QPalette::Base));
            }
        });
    });

    IsAdminListener = new TQorCompEventListener(this);
    IsAdminListener->setObjectName(QStringLiteral("IsAdminListener"));
    // Only the handler is set here. The listener is tied to the administrator event in DoCreate,
    // when the name lists are open.
    IsAdminListener->OnEvent = [this](QObject*, TQorEventFlags flags) { EventBoundary::Run([&] { IsAdminListenerEvent(int(flags)); }); };
}

TFormEditKeyboard::~TFormEditKeyboard()
{
    // The children go before QObject drops this connection: no focus change may reach them.
    disconnect(qApp, nullptr, this, nullptr);
    // Nor may their signals while they go (a line edit losing its focus says editingFinished).
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
    // The datasets, keyboards and the listener go after this body; none may call back into it.
    IsAdminListener->OnEvent = nullptr;
    // Every handler set on these datasets captures the window, so each is cleared on both of them,
    // whether this window had set it or not.
    for (TQorClass* source : {static_cast<TQorClass*>(sqlKeyLayout), static_cast<TQorClass*>(sqlShortCut)}) {
        TDataSet* ds = source->DataSetOf();
        ds->AfterScroll = ds->AfterEdit = ds->AfterPost = ds->AfterInsert = ds->AfterDelete = ds->AfterCancel = nullptr;
        ds->BeforePost = ds->BeforeDelete = nullptr;
        source->OnDataChange = nullptr;
    }
    for (TVirtKeyboard* keyboard : {keyKeyLayout, keyShortCuts}) {
        keyboard->OnGetLayout = nullptr;
        keyboard->OnKeyAllowed = nullptr;
        keyboard->OnKeyEvent = nullptr;
        keyboard->OnHide = nullptr;
    }
    // The logging hook is static and outlives the window, while the function stored in it by
    // CheckBox2 captures the window.
    TVirtKeyboard::FOnLogging = nullptr;
}

void TFormEditKeyboard::BuildShortCutPage()
{
    auto* layout = new QVBoxLayout(pageShortCut);
    auto* split = new QSplitter(Qt::Vertical, pageShortCut);
    layout->addWidget(split);
    gridShortCut = new TQorGridView(split);
    gridShortCut->SetName(QStringLiteral("gridShortCut"));
    gridShortCut->SetDataSource(sqlShortCut);
    split->addWidget(gridShortCut);

    panelShortCuts = new QGroupBox(TavrinCommon::makeText(4747, QStringLiteral("Belegung")), split);
    panelShortCuts->setObjectName(QStringLiteral("panelShortCuts"));
    split->addWidget(panelShortCuts);
    auto* panel = new QVBoxLayout(panelShortCuts);
    auto* boxes = new QHBoxLayout;
    cbShortCutsFull = new QCheckBox(QStringLiteral("Alles anzeigen"), panelShortCuts);
    cbShortCutsFull->setObjectName(QStringLiteral("cbShortCutsFull"));
    // Ticked before the signals are connected, so nothing is marked yet; the three state boxes are
    // disabled further down to match.
    cbShortCutsFull->setChecked(true);
    cbShortCutsCtrl = new QCheckBox(QStringLiteral("Strg"), panelShortCuts);
    cbShortCutsCtrl->setObjectName(QStringLiteral("cbShortCutsCtrl"));
    cbShortCutsAlt = new QCheckBox(QStringLiteral("Alt"), panelShortCuts);
    cbShortCutsAlt->setObjectName(QStringLiteral("cbShortCutsAlt"));
    cbShortCutsShift = new QCheckBox(QStringLiteral("Shift"), panelShortCuts);
    cbShortCutsShift->setObjectName(QStringLiteral("cbShortCutsShift"));
    for (QCheckBox* b : {cbShortCutsFull, cbShortCutsCtrl, cbShortCutsAlt, cbShortCutsShift}) {
        boxes->addWidget(b);
        // Only a user's click re-marks; code that sets a box blocks its signals.
        connect(b, &QCheckBox::toggled, this, [this] {
            EventBoundary::Run([this] {
                const bool full = cbShortCutsFull->isChecked();
                // With everything shown the shift state plays no part in the marking, so the three
                // boxes are locked until the full view is switched off.
                for (QCheckBox* m : {cbShortCutsCtrl, cbShortCutsAlt, cbShortCutsShift})
                    m->setEnabled(!full);
                keyShortCuts->SetShiftState(TVirtKeyboard::ShiftStateFromBool(cbShortCutsCtrl->isChecked(),
                                                                               cbShortCutsAlt->isChecked(),
                                                                               cbShortCutsShift->isChecked()));
                // False means the boxes decide: with true, MarkShortCuts would set them back to
                // the state of the current row and undo the click.
                MarkShortCuts(false);
            });
        });
    }
    for (QCheckBox* m : {cbShortCutsCtrl, cbShortCutsAlt, cbShortCutsShift})
        m->setEnabled(false);
    boxes->addStretch();
    panel->addLayout(boxes);
    keyShortCuts = new TVirtKeyboard(panelShortCuts);
    keyShortCuts->setObjectName(QStringLiteral("keyShortCuts"));
    keyShortCuts->SetOptions(koNoRepeatKey);
    panel->addWidget(keyShortCuts);

    // The shortcut keyboard gets its layout text from the database by name. The layout keyboard
    // answers the same request differently, by moving the dataset row in LayoutRequest.
    keyShortCuts->OnGetLayout = [this](TVirtKeyboard*, const QString& name, QString& data, TVirtKeyLoadOptions&) {
        return ShortCutLayoutRequest(name, data);
    };
    keyShortCuts->OnKeyAllowed = [this](TVirtKeyboard*, TVirtKeySource source, TVirtKeyButton* key, int mapping,
                                        TVirtShiftState state, bool& allowed) {
        allowed = ShortCutKeyAllowed(source, key, mapping, state);
    };
    keyShortCuts->OnKeyEvent = [this](TVirtKeyboard*, TVirtKeySource source, TVirtKeyButton* key, int mapping,
                                      TVirtShiftState state, bool down, TVirtKeyAllowed& allowed) {
        allowed = ShortCutKeyEvent(source, key, mapping, state, down);
    };

    TDataSet* ds = sqlShortCut->DataSetOf();
    const auto mark = [this](TDataSet&) { EventBoundary::Run([this] { MarkShortCuts(true); }); };
    // The dataset may already have its own after-scroll handler; it is kept and runs first, so the
    // marks are drawn from a row that is fully set up.
    const auto scroll = ds->AfterScroll;
    ds->AfterScroll = [scroll, mark](TDataSet& d) {
        if (scroll)
            scroll(d);
        mark(d);
    };
    ds->AfterEdit = mark;
    ds->AfterPost = mark;
    // A new row has no key yet. The boxes therefore keep the user's state instead of following the
    // row, and a balloon asks for a key on the keyboard. The balloon is created at the first
    // insert and found again by its object name afterwards.
    ds->AfterInsert = [this](TDataSet&) {
        EventBoundary::Run([this] {
            auto* hint = findChild<TQorBalloonHint*>(QStringLiteral("BalloonHint"), Qt::FindDirectChildrenOnly);
            if (!hint) {
                hint = new TQorBalloonHint(this);
                hint->setObjectName(QStringLiteral("BalloonHint"));
            }
            hint->ShowHintTopCenter(keyShortCuts, QStringLiteral("Taste wählen?"),
                                    QStringLiteral("Anklicken zum Auswählen: Strg/Alt/Shift + Taste"), 10000);
            MarkShortCuts(false);
        });
    };
    ds->AfterDelete = [this](TDataSet&) { EventBoundary::Run([this] { sqlShortCut->Refresh(); }); };

    // Cells are read by record index, so painting does not move the current row. The index is
    // checked against the record count because the grid may paint a row the dataset no longer has.
    // A deleted row is grey even when its combination is also a system mapping.
    gridShortCut->OnCustomDrawCell = [this](TGridBandedView&, TGridCellDrawInfo& info, bool&) {
        if (info.Selected || info.RecordIndex < 0)
            return;
        TDataSet* d = sqlShortCut->DataSetOf();
        if (info.RecordIndex >= d->RecordCount())
            return;
        if (d->RecordValue(info.RecordIndex, *d->FieldByName(QStringLiteral("kbsc_deleted"))).toBool())
            info.BrushColor = Bgr(0x808080);
        else if (keyShortCuts->SystemMappingExists(
                     d->RecordValue(info.RecordIndex, *d->FieldByName(QStringLiteral("kbsc_keycode"))).toInt(),
                     TVirtShiftState::fromInt(d->RecordValue(info.RecordIndex, *d->FieldByName(QStringLiteral("kbsc_keystate"))).toInt())))
            info.BrushColor = Bgr(cSystemColor);
    };
}

void TFormEditKeyboard::BuildLayoutPage()
{
    auto* outer = new QVBoxLayout(pageKeyLayout);
    auto* split = new QSplitter(Qt::Vertical, pageKeyLayout);
    outer->addWidget(split);
    // The grid control stores and loads the view's layout.
    gridKeyLayoutCX = new TQorDBGrid2(split);
    gridKeyLayoutCX->setObjectName(QStringLiteral("gridKeyLayoutCX"));
    gridKeyLayout = new TQorGridView(gridKeyLayoutCX);
    gridKeyLayout->SetName(QStringLiteral("gridKeyLayout"));
    gridKeyLayoutCX->AddView(gridKeyLayout);
    gridKeyLayout->SetDataSource(sqlKeyLayout);
    split->addWidget(gridKeyLayoutCX);
    gridKeyLayout->OnCustomDrawCell = [this](TGridBandedView&, TGridCellDrawInfo& info, bool&) {
        if (info.Selected || info.RecordIndex < 0)
            return;
        TDataSet* d = sqlKeyLayout->DataSetOf();
        if (info.RecordIndex >= d->RecordCount())
            return;
        // Deleted comes before template, so a deleted template row is shown in grey.
        if (d->RecordValue(info.RecordIndex, *d->FieldByName(QStringLiteral("kblay_deleted"))).toBool())
            info.BrushColor = Bgr(0x808080);
        else if (d->RecordValue(info.RecordIndex, *d->FieldByName(QStringLiteral("kblay_vorlage"))).toBool())
            info.BrushColor = Bgr(cSystemColor);
    };

    auto* bottom = new QWidget(split);
    split->addWidget(bottom);
    auto* row = new QHBoxLayout(bottom);

    // The key list with its sort buttons and the key commands.
    auto* listColumn = new QVBoxLayout;
    listLayoutButtons = new QListWidget(bottom);
    listLayoutButtons->setObjectName(QStringLiteral("listLayoutButtons"));
    listLayoutButtons->setToolTip(QStringLiteral("Gelb = Taste mit AutoMapping ; Rot = Taste ohne Mapping ; grüne Ecke = "
                                                 "Belegung für Num-Off vorhanden ; roter Punkt = ein System-Mapping wurde überschrieben"));
    listLayoutButtons->setItemDelegate(new TKeyListDelegate(this));
    listColumn->addWidget(listLayoutButtons);
    auto* sortRow = new QHBoxLayout;
    btAlphaSort = new QToolButton(bottom);
    btAlphaSort->setText(QStringLiteral("AlphaSort"));
    btAlphaSort->setCheckable(true);
    // Auto-exclusive buttons under one parent form a group of which one is down. btNum has the
    // same parent but is not auto-exclusive, so it switches independently of the two sort buttons.
    btAlphaSort->setAutoExclusive(true);
    btIndexSort = new QToolButton(bottom);
    btIndexSort->setText(QStringLiteral("IndexSort"));
    btIndexSort->setCheckable(true);
    btIndexSort->setAutoExclusive(true);
    btIndexSort->setChecked(true);
    sortRow->addWidget(btAlphaSort);
    sortRow->addWidget(btIndexSort);
    listColumn->addLayout(sortRow);
    btCreateKey = new QPushButton(QStringLiteral("Neue Taste erstellen"), bottom);
    btCreateKey->setObjectName(QStringLiteral("btCreateKey"));
    btDeleteKey = new QPushButton(QStringLiteral("Taste löschen"), bottom);
    btDeleteKey->setObjectName(QStringLiteral("btDeleteKey"));
    btLoadLayout = new QPushButton(QStringLiteral("Layout importieren"), bottom);
    btLoadLayout->setObjectName(QStringLiteral("btLoadLayout"));
    btExportLayout = new QPushButton(QStringLiteral("Als Bild speichern"), bottom);
    btExportLayout->setObjectName(QStringLiteral("btExportLayout"));
    for (QPushButton* b : {btCreateKey, btDeleteKey, btLoadLayout, btExportLayout})
        listColumn->addWidget(b);
    row->addLayout(listColumn);

    // The key's edits.
    auto* keyForm = new QFormLayout;
    btNum = new QToolButton(bottom);
    btNum->setObjectName(QStringLiteral("btNum"));
    btNum->setText(QStringLiteral("Num"));
    btNum->setCheckable(true);
    // Down from the start, in step with the editor's NumDown, which also begins as true.
    btNum->setChecked(true);
    edKeyID = new QLineEdit(bottom);
    edKeyID->setObjectName(QStringLiteral("edKeyID"));
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(edKeyID);
    idRow->addWidget(btNum);
    keyForm->addRow(QStringLiteral("KeyID"), idRow);
    cbMap = new QComboBox(bottom);
    cbMap->setObjectName(QStringLiteral("cbMap"));
    cbMap->setToolTip(QStringLiteral("Zugehörige Taste auf der Tastatur"));
    lbMap = new QToolButton(bottom);
    lbMap->setObjectName(QStringLiteral("lbMap"));
    lbMap->setText(QStringLiteral("&Mapping"));
    lbMap->setToolTip(QStringLiteral("Taste auslesen (Abbrechen mit ESC oder durch verlassen des Edits)"));
    keyForm->addRow(lbMap, cbMap);
    for (int i = 0; i < cVirtKeySlotCount; ++i) {
        // The names run parallel to cEditStates and to KeyEdits: position 3 is edCtrlShift and its
        // state is 5. A change of order in one of them must be made in the others, or an edit
        // would write the string of another state.
        static const char* const kNames[cVirtKeySlotCount] = {"edNone", "edShift", "edCtrl", "edCtrlShift",
                                                              "edAlt", "edAltShift", "edAltGr", "edAltGrShift"};
        auto* e = new QLineEdit(bottom);
        e->setObjectName(QString::fromLatin1(kNames[i]));
        e->setToolTip(EditHintForState(cEditStates[size_t(i)]));
        KeyEdits[size_t(i)] = e;
        // Skipping the two letters "ed" turns the object name into the row label, so edAltGr is
        // labelled AltGr.
        keyForm->addRow(QString::fromLatin1(kNames[i] + 2), e);
    }
    const QString arrows = QStringLiteral(" ; zum Ändern: Strg+Links/Rechts/Hoch/Runter");
    edPosX = NumEdit(bottom, QStringLiteral("edPosX"), QStringLiteral("0"), QStringLiteral("Von Links (X)") + arrows);
    edPosY = NumEdit(bottom, QStringLiteral("edPosY"), QStringLiteral("0"), QStringLiteral("Von Oben (Y)") + arrows);
    edWidth = NumEdit(bottom, QStringLiteral("edWidth"), QStringLiteral("40"), QStringLiteral("Breite") + arrows);
    edHeight = NumEdit(bottom, QStringLiteral("edHeight"), QStringLiteral("40"), QStringLiteral("Höhe") + arrows);
    keyForm->addRow(QStringLiteral("PosX"), edPosX);
    keyForm->addRow(QStringLiteral("PosY"), edPosY);
    keyForm->addRow(QStringLiteral("Breite"), edWidth);
    keyForm->addRow(QStringLiteral("Höhe"), edHeight);
    row->addLayout(keyForm);

    // Options and preview.
    auto* right = new QVBoxLayout;
    auto* options = new QGroupBox(QStringLiteral("Optionen"), bottom);
    auto* optForm = new QFormLayout(options);
    edFontName = new QComboBox(options);
    edFontName->setObjectName(QStringLiteral("edFontName"));
    edFontName->setEditable(true);
    edFontName->setMaxVisibleItems(15);
    edFontSize = NumEdit(options, QStringLiteral("edFontSize"), QStringLiteral("9"), {});
    edFontSmallSize = NumEdit(options, QStringLiteral("edFontSmallSize"), QStringLiteral("7"), {});
    edFontFileName = new QLineEdit(options);
    edFontFileName->setObjectName(QStringLiteral("edFontFileName"));
    meComment = new QPlainTextEdit(options);
    meComment->setObjectName(QStringLiteral("meComment"));
    cbShowExtKey = new QCheckBox(QStringLiteral("ShowExtKey"), options);
    cbShowExtKey->setObjectName(QStringLiteral("cbShowExtKey"));
    // The third, partial state stands for a layout text without a ShowExtKey entry, which differs
    // from an entry that says on or off.
    cbShowExtKey->setTristate(true);
    optForm->addRow(QStringLiteral("Schrift"), edFontName);
    optForm->addRow(QStringLiteral("Größe"), edFontSize);
    optForm->addRow(QStringLiteral("Klein"), edFontSmallSize);
    optForm->addRow(QStringLiteral("Datei"), edFontFileName);
    optForm->addRow(QStringLiteral("Kommentar"), meComment);
    optForm->addRow(cbShowExtKey);
    right->addWidget(options);

    gbPreview = new QGroupBox(QStringLiteral("&Vorschau"), bottom);
    gbPreview->setObjectName(QStringLiteral("gbPreview"));
    auto* prev = new QVBoxLayout(gbPreview);
    edLayoutPreview = new QLineEdit(gbPreview);
    edLayoutPreview->setObjectName(QStringLiteral("edLayoutPreview"));
    edPreviewText = new QLineEdit(gbPreview);
    edPreviewText->setObjectName(QStringLiteral("edPreviewText"));
    edPreviewText->setReadOnly(true);
    cbShowPreview = new QCheckBox(QStringLiteral("Tastatur immer anzeigen"), gbPreview);
    cbShowPreview->setObjectName(QStringLiteral("cbShowPreview"));
    cbShowPreview->setChecked(true);
    CheckBox2 = new QCheckBox(QStringLiteral("Logging"), gbPreview);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    keyKeyLayout = new TVirtKeyboard(gbPreview);
    keyKeyLayout->setObjectName(QStringLiteral("keyKeyLayout"));
    keyKeyLayout->SetOptions(koNoRepeatKey);
    keyKeyLayout->SetRegisteredControl(0, edLayoutPreview);
    Memo1 = new QPlainTextEdit(gbPreview);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The log stays out of sight until CheckBox2 is ticked.
    Memo1->hide();
    prev->addWidget(edLayoutPreview);
    prev->addWidget(new QLabel(QStringLiteral("RealText"), gbPreview));
    prev->addWidget(edPreviewText);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(cbShowPreview);
    boxes->addWidget(CheckBox2);
    prev->addLayout(boxes);
    prev->addWidget(keyKeyLayout);
    prev->addWidget(Memo1);
    right->addWidget(gbPreview);
    row->addLayout(right);

    // Font menu of the layout grid.
    menuKeyLayout = new QMenu(this);
    miLoadFontFile = menuKeyLayout->addAction(QStringLiteral("Schriftdatei laden"));
    miRemoveFontFile = menuKeyLayout->addAction(QStringLiteral("Schriftdatei entladen"));
    menuKeyLayout->addSeparator();
    miLoadPrivateFontFile = menuKeyLayout->addAction(QStringLiteral("private Schriftdatei laden (temporär)"));
    miRemovePrivateFontFile = menuKeyLayout->addAction(QStringLiteral("private Schriftdatei entladen"));
    gridKeyLayout->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gridKeyLayout, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        EventBoundary::Run([&] {
            // Which entries are enabled depends on the row and its font, so it is worked out each
            // time just before the menu opens.
            UpdateFontMenu();
            menuKeyLayout->popup(gridKeyLayout->mapToGlobal(pos));
        });
    });
    ConnectGuarded(miLoadFontFile, &QAction::triggered, this, [this] { LoadFontFileClick(false); });
    ConnectGuarded(miRemoveFontFile, &QAction::triggered, this, [this] { RemoveFontFileClick(false); });
    ConnectGuarded(miLoadPrivateFontFile, &QAction::triggered, this, [this] { LoadFontFileClick(true); });
    ConnectGuarded(miRemovePrivateFontFile, &QAction::triggered, this, [this] { RemoveFontFileClick(true); });

    // Wiring.
    ConnectGuarded(btCreateKey, &QPushButton::clicked, this, [this] { CreateKey(false); });
    // The button's menu: behind the selected key (what a click does) or on a new line.
    menuCreateKey = new QMenu(this);
    miCreateKeyBehind = menuCreateKey->addAction(QStringLiteral("Taste erstellen (dahinter)"));
    miCreateKeyNewLine = menuCreateKey->addAction(QStringLiteral("Taste erstellen (neue Zeile)"));
    menuCreateKey->setDefaultAction(miCreateKeyBehind);
    btCreateKey->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(btCreateKey, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { menuCreateKey->popup(btCreateKey->mapToGlobal(pos)); });
    ConnectGuarded(miCreateKeyBehind, &QAction::triggered, this, [this] { CreateKey(false); });
    ConnectGuarded(miCreateKeyNewLine, &QAction::triggered, this, [this] { CreateKey(true); });
    ConnectGuarded(btDeleteKey, &QPushButton::clicked, this, [this] { DeleteKey(); });
    ConnectGuarded(btLoadLayout, &QPushButton::clicked, this, [this] { ImportLayout(); });
    ConnectGuarded(btExportLayout, &QPushButton::clicked, this, [this] { ExportLayout(); });
    ConnectGuarded(btNum, &QToolButton::clicked, this, [this] { NumClick(); });
    ConnectGuarded(lbMap, &QToolButton::clicked, this, [this] { StartMapping(); });
    for (QToolButton* b : {btAlphaSort, btIndexSort})
        ConnectGuarded(b, &QToolButton::clicked, this, [this] {
            Log(QStringLiteral("Sort.Click"));
            // The static order is set first, then the layout is loaded again, which rebuilds and
            // sorts the list. The argument false keeps the Num half the user was working on.
            TKeyListItem::AlphaSort = btAlphaSort->isChecked();
            LayoutAfterScroll(false);
            listLayoutButtons->setFocus();
        });
    // The signal also comes when code fills or moves the list. Without the counter test every step
    // of FillKeyList and SelectKey would load a key.
    connect(listLayoutButtons, &QListWidget::currentRowChanged, this, [this] {
        if (FNoKeyEvents == 0)
            EventBoundary::Run([this] {
                Log(QStringLiteral("LayoutButtons.Click"));
                LoadKey(true, false);
            });
    });
    // textChanged is also sent for setText from code. ArrowKey and EditKeyStr rely on that to have
    // their new value saved, while loading routines hold the counter above zero to prevent it.
    for (QLineEdit* e : KeyEdits)
        connect(e, &QLineEdit::textChanged, this, [this, e] { EventBoundary::Run([&] { EditChanged(e); }); });
    for (QLineEdit* e : {edPosX, edPosY, edWidth, edHeight})
        connect(e, &QLineEdit::textChanged, this, [this, e] { EventBoundary::Run([&] { EditChanged(e); }); });
    connect(cbMap, &QComboBox::currentIndexChanged, this, [this] { EventBoundary::Run([&] { EditChanged(cbMap); }); });
    // The KeyID is saved when the user has finished, not per letter: each save renames the key and
    // loads the whole layout again, so half-typed names would become keys or collide with existing
    // ones.
    connect(edKeyID, &QLineEdit::editingFinished, this, [this] { EventBoundary::Run([&] { EditChanged(edKeyID); }); });
    // Typing only puts the row into edit state, so the window shows a pending change before the
    // new name is saved. textEdited is not sent for setText, so loading a key does not start an
    // edit.
    connect(edKeyID, &QLineEdit::textEdited, this, [this] {
        EventBoundary::Run([this] {
            if (FNoKeyEvents == 0 && !sqlKeyLayout->FInEdit() && !sqlKeyLayout->IsEmpty())
                sqlKeyLayout->Edit();
        });
    });
    connect(edFontName, &QComboBox::currentTextChanged, this, [this] { EventBoundary::Run([this] { OptionChanged(); }); });
    for (QLineEdit* e : {edFontSize, edFontSmallSize, edFontFileName})
        connect(e, &QLineEdit::textChanged, this, [this] { EventBoundary::Run([this] { OptionChanged(); }); });
    connect(meComment, &QPlainTextEdit::textChanged, this, [this] { EventBoundary::Run([this] { OptionChanged(); }); });
    connect(cbShowExtKey, &QCheckBox::stateChanged, this, [this] { EventBoundary::Run([this] { OptionChanged(); }); });
    connect(cbShowPreview, &QCheckBox::toggled, this, [this](bool on) { keyKeyLayout->setVisible(on); });
    // The hook is static and shared by all keyboards, so messages of the shortcut keyboard can
    // reach the same log. It is set only while logging is on, which spares the formatting of the
    // lines otherwise.
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
        Memo1->setVisible(on);
        if (on)
            TVirtKeyboard::FOnLogging = [this](TVirtKeyboard* sender, const QString& text) { VirtKeyLogging(sender, text); };
        else
            TVirtKeyboard::FOnLogging = nullptr;
    });
    connect(edLayoutPreview, &QLineEdit::textChanged, edPreviewText, &QLineEdit::setText);

    // These widgets need keys before they handle them themselves: arrows for moving and sizing,
    // Insert and Delete in the list, and the pressed key for the mapping box. The key edits follow
    // below for F2 and the plain up and down arrows.
    for (QWidget* w : std::initializer_list<QWidget*>{edPosX, edPosY, edWidth, edHeight, listLayoutButtons, cbMap})
        w->installEventFilter(this);
    for (QLineEdit* e : KeyEdits)
        e->installEventFilter(this);

    keyKeyLayout->OnGetLayout = [this](TVirtKeyboard*, const QString& name, QString&, TVirtKeyLoadOptions&) {
        return LayoutRequest(name);
    };
    // While the preview edit has the focus, the keyboard's own decision about a key stands; at any
    // other time each key can be clicked, because a click then selects the key for editing.
    keyKeyLayout->OnKeyAllowed = [this](TVirtKeyboard*, TVirtKeySource, TVirtKeyButton*, int, TVirtShiftState, bool& allowed) {
        if (QApplication::focusWidget() != edLayoutPreview)
            allowed = true;
    };
    keyKeyLayout->OnKeyEvent = [this](TVirtKeyboard*, TVirtKeySource, TVirtKeyButton* key, int mapping, TVirtShiftState state,
                                      bool down, TVirtKeyAllowed& allowed) {
        // In the preview edit the event is left alone, so the key types its character there.
        // Elsewhere LayoutKeyEvent uses it for selecting a key or changing the shift state.
        if (QApplication::focusWidget() != edLayoutPreview)
            allowed = LayoutKeyEvent(key, mapping, state, down);
    };
    keyKeyLayout->OnShow = [this](TVirtKeyboard*, TVirtKeySource, bool&) { Log(QStringLiteral("KeyLayout.Visible")); };
    keyKeyLayout->OnHide = [this](TVirtKeyboard*, TVirtKeySource, bool& allowed) {
        // With cbShowPreview ticked the keyboard's wish to hide itself is refused; it stays on
        // screen after the preview edit loses the focus.
        if (cbShowPreview->isChecked())
            allowed = false;
        Log(QStringLiteral("KeyLayout.Hide %1").arg(allowed ? QStringLiteral("True") : QStringLiteral("False")));
    };

    TDataSet* ds = sqlKeyLayout->DataSetOf();
    const auto scroll = ds->AfterScroll;
    ds->AfterScroll = [this, scroll](TDataSet& d) {
        // The handler found here runs first, so the layout is loaded from a row whose own
        // after-scroll work is done.
        if (scroll)
            scroll(d);
        EventBoundary::Run([this] { LayoutAfterScroll(true); });
    };
    const auto change = sqlKeyLayout->OnDataChange;
    sqlKeyLayout->OnDataChange = [this, change](TDataSource& source, TField* field) {
        if (change)
            change(source, field);
        // Other columns do not affect the keyboard, and a notice without a field is skipped. The
        // name is compared without case.
        if (field && field->FieldName().compare(QLatin1String("kblay_data"), Qt::CaseInsensitive) == 0)
            EventBoundary::Run([this] { LayoutDataChange(); });
    };
    // A cancelled edit restores the stored text: the keyboard must not keep the discarded keys,
    // or the next key change would write them back.
    ds->AfterCancel = [this](TDataSet&) { EventBoundary::Run([this] { LayoutAfterScroll(true); }); };
    ds->AfterEdit = [this](TDataSet&) { Log(QStringLiteral("sqlKeyLayout.AfterEdit")); };
    ds->AfterInsert = [this](TDataSet&) { Log(QStringLiteral("sqlKeyLayout.AfterInsert")); };
    // A post can come while the cursor is still in edKeyID, before editingFinished was sent.
    // CheckKeyIDEdit brings the typed name into the text, so it is part of what is posted.
    ds->BeforePost = [this](TDataSet&) {
        Log(QStringLiteral("sqlKeyLayout.BeforePost"));
        CheckKeyIDEdit();
    };
    ds->BeforeDelete = [this](TDataSet&) {
        Log(QStringLiteral("sqlKeyLayout.BeforeDelete"));
        CheckKeyIDEdit();
        // The font must be unloaded while the row is still there, since the file name is read from
        // it.
        UnloadFontFile();
    };
}

void TFormEditKeyboard::DoCreate()
{
    TModulForm::DoCreate();
    Log(QStringLiteral("FormCreate (Start)"));
    Pages->setCurrentWidget(pageShortCut);
    // Recorded before the user can switch tabs, because PageChanging needs to know which page is
    // being left.
    m_currentPage = Pages->currentIndex();
    FollowPage();
    m_editor->FLoadOptions = TVirtKeyLoadOptions::fromInt(cLoadOptionsWithoutExtKey);
    // Filling an empty combo box can select its first entry and call OptionChanged. That does
    // nothing here, as FLayoutLoadet is still false; afterwards the selection is removed so that
    // no font seems chosen.
    edFontName->addItems(QFontDatabase::families());
    edFontName->setCurrentIndex(-1);

    // Both lists must be open before IsAdminListenerEvent runs, which copies their names into the
    // shortcut grid.
    sqlKeyState->OpenTable();
    sqlKeyCode->OpenTable();
    {
        // Adding entries changes the current index of cbMap, which would otherwise be taken for a
        // new mapping and saved.
        NoKeyEvents guard(FNoKeyEvents);
        TDataSet* codes = sqlKeyCode->DataSetOf();
        const TField* value = codes->FieldByName(QStringLiteral("value"));
        const TField* code = codes->FieldByName(QStringLiteral("keycode"));
        for (int i = 0; i < codes->RecordCount(); ++i) {
            // The first row has no code and gets empty data, so index 0 means no mapping. LoadKey
            // selects that index for mapping 0, and EditTexts turns the empty data back into 0.
            const QVariant c = codes->RecordValue(i, *code);
            cbMap->addItem(codes->RecordValue(i, *value).toString(), c.isNull() ? QVariant() : QVariant(c.toInt()));
        }
    }
    keyShortCuts->SetLayoutName(QStringLiteral("QWERTZ"));
    Log(QStringLiteral("FormCreate (Load)"));
    IsAdminListener->SetEvent(&QorDM_Gorvath()->OnIsAdmin);
    // The event only reports later changes, so it is called once by hand with the present state;
    // this first call is what opens the datasets. Without DM1 the window starts in normal mode.
    IsAdminListenerEvent(DM1 && DM1->FIsAdmin ? int(TQorDM_Gorvath::IsAdminOn) : int(TQorDM_Gorvath::IsAdminOff));
    // The stored grid layout comes after the call above, which creates the columns it is applied
    // to.
    gridKeyLayoutCX->GridLayoutLoad(gltDefault, false, gridKeyLayout, false);
    Log(QStringLiteral("FormCreate (End)"));
}

// ---- administrator mode -------------------------------------------------------------------------------

void TFormEditKeyboard::IsAdminListenerEvent(int flags)
{
    TDM1::LogEvent(QStringLiteral("QorDM_Gorvath.OnIsAdmin: call TFormEditKeyboard.IsAdminListenerEvent ")
                   + TQorEvent::FlagsText(TQorEventFlags(flags)));
    // Flags that say neither on nor off are ignored. When both are set, on wins, since everything
    // below tests only that value.
    const bool on = flags & (TQorDM_Gorvath::IsAdminOn | TQorDM_Gorvath::IsAdminOn2);
    const bool off = flags & TQorDM_Gorvath::IsAdminOff;
    if (!on && !off)
        return;
    {
        // Opening and loading the datasets causes scrolls and data changes. The guard turns the
        // layout loads they would start into a single one, made after this block.
        NoKeyEvents guard(FNoKeyEvents);
        const TShortCutSqlParts parts = ShortCutSqlParts(on);
        // The statement depends on the mode, so it is built again at each change; in administrator
        // mode its where part is empty and no rows are filtered out.
        sqlShortCut->BuildSQLImmediatly(parts.Select, parts.From, parts.Where, parts.Order);
        sqlShortCut->OpenTable();
        if (on)
            sqlKeyLayout->LoadAll();
        else
            sqlKeyLayout->LoadVisible();
        for (TQorGridView* grid : {gridKeyLayout, gridShortCut})
            grid->CreateAllColumns();
        for (int i = 0; i < gridKeyLayout->ColumnCount(); ++i) {
            TGridColumn& c = gridKeyLayout->Column(i);
            static const QStringList kHidden = {"dbrid", "kblay_data", "kblay_fontsize", "kblay_fontsmallsize", "kblay_comment",
                                                "kblay_vorlage", "insert_date", "insert_by", "modified_date", "modified_by"};
            if (kHidden.contains(c.FieldName))
                c.Visible = false;
            // The deleted mark is of use only where deleted rows can be listed, so its column
            // comes and goes with the administrator mode.
            if (c.FieldName == QLatin1String("kblay_deleted"))
                c.Visible = on;
        }
        gridKeyLayout->ItemsChanged();
        for (int i = 0; i < gridShortCut->ColumnCount(); ++i) {
            TGridColumn& c = gridShortCut->Column(i);
            // Of the kbsc_ columns all but the id and the deleted mark are shown; columns with
            // another prefix are hidden.
            c.Visible = c.FieldName.startsWith(QLatin1String("kbsc_")) && c.FieldName != QLatin1String("kbsc_id")
                && c.FieldName != QLatin1String("kbsc_deleted");
            // Code and state show the names of the key-code and shift-state lists.
            const TServSQL2* list = c.FieldName == QLatin1String("kbsc_keycode") ? sqlKeyCode
                : c.FieldName == QLatin1String("kbsc_keystate")                 ? sqlKeyState
                                                                                 : nullptr;
            if (!list)
                continue;
            // Edited through a fixed drop-down on that list: the name is picked, the code stored.
            c.Editor.Kind = GridEditorKind::Lookup;
            c.Editor.Properties[QStringLiteral("ListSource")] = QVariant::fromValue<QObject*>(const_cast<TServSQL2*>(list));
            c.Editor.Properties[QStringLiteral("KeyFieldNames")] =
                list == sqlKeyCode ? QStringLiteral("keycode") : QStringLiteral("state");
            c.Editor.Properties[QStringLiteral("ListFieldNames")] = QStringLiteral("value");
            // The names are copied into a table that the display function keeps, so drawing a cell
            // needs no search in the dataset. The table is as old as the last mode change.
            QHash<int, QString> names;
            TDataSet* rows = list->DataSetOf();
            const TField* value = rows->FieldByName(QStringLiteral("value"));
            const TField* key = rows->FieldByName(list == sqlKeyCode ? QStringLiteral("keycode") : QStringLiteral("state"));
            for (int r = 0; r < rows->RecordCount(); ++r)
                if (!rows->RecordValue(r, *key).isNull())
                    names.insert(rows->RecordValue(r, *key).toInt(), rows->RecordValue(r, *value).toString());
            c.OnGetDisplayText = [names](TGridBandedView&, const TGridColumn&, int, const QVariant& v, QString& text) {
                // A code missing from the list keeps the text it came with, normally the number,
                // and an empty cell stays empty.
                if (!v.isNull())
                    text = names.value(v.toInt(), text);
            };
        }
        gridShortCut->ItemsChanged();
    }
    // The set of rows may have changed with the mode, so the marks are collected again before
    // anything is drawn from them.
    m_marks.Rebuild(*sqlShortCut->DataSetOf());
    // As the datasets' own after-scrolls: a layout that does not load is shown, not raised.
    EventBoundary::Run([this] { LayoutAfterScroll(true); });
    EventBoundary::Run([this] { MarkShortCuts(true); });
}

// ---- page change ---------------------------------------------------------------------------------------------

void TFormEditKeyboard::PageChanging(int index)
{
    // The tab widget reports the change after it has happened, so m_currentPage still names the
    // page being left. The call caused by switching back below is ignored.
    if (m_pageReverting || index == m_currentPage)
        return;
    CheckKeyIDEdit();
    // The dataset of the page being left counts, not the one now visible.
    TQorClass* source = m_currentPage == Pages->indexOf(pageShortCut) ? static_cast<TQorClass*>(sqlShortCut)
                                                                      : static_cast<TQorClass*>(sqlKeyLayout);
    if (source->FInEdit()) {
        bool save = true;
        // With _NoQuestions set the changes are saved without asking.
        if (!TopLabel()->_NoQuestions)
            save = TavrinUtils::RaiseQuestion(TavrinCommon::makeText(4130, QStringLiteral("Änderungen speichern?")));
        // Refusing to save does not discard anything: the window returns to the old page and the
        // row stays in edit state with its changes.
        if (!save) {
            m_pageReverting = true;
            Pages->setCurrentIndex(m_currentPage);
            m_pageReverting = false;
            return;
        }
        source->Post();
    }
    // Set only once the old page is settled; after a refusal it must still name the old page.
    m_currentPage = index;
    FollowPage();
}

// The header's grid, data source and short help belong to the page shown.
void TFormEditKeyboard::FollowPage()
{
    const bool shortCuts = Pages->currentWidget() == pageShortCut;
    TopLabel()->SetQorDBGrid(shortCuts ? gridShortCut : gridKeyLayout);
    TopLabel()->SetDataSource(shortCuts ? static_cast<TDataSource*>(sqlShortCut) : static_cast<TDataSource*>(sqlKeyLayout));
    TopLabel()->SetHintTextNr(shortCuts ? 17682 : 17683);
}

bool TFormEditKeyboard::CloseQuery()
{
    // The name typed last goes into the row first, so that the base class decides about closing
    // with that change included.
    CheckKeyIDEdit();
    return TModulForm::CloseQuery();
}

// ---- the layout ------------------------------------------------------------------------------------------------

void TFormEditKeyboard::LayoutAfterScroll(bool fromDataSet)
{
    // The dataset's tag counts after-scrolls in its last four digits, data changes above them,
    // so the log tells how often each ran.
    const qint64 tag = Components::Tag(sqlKeyLayout);
    // The last four digits wrap without carrying into the other count: 30007 becomes 30008, but
    // 39999 becomes 30000. LayoutDataChange adds 10000, which takes 30008 to 40008.
    Components::SetTag(sqlKeyLayout, tag / 10000 * 10000 + (tag % 10000 + 1) % 10000);
    if (FNoKeyEvents > 0)
        return;
    Log(QStringLiteral("sqlKeyLayout.AfterScroll %1").arg(Components::Tag(sqlKeyLayout)));
    // Cleared before the test for disabled controls: if the row moves while they are disabled,
    // nothing is loaded now, but the next command finds the flag false and loads the right text
    // through CheckLoadedKeyLayout.
    m_editor->FLayoutLoadet = false;
    if (sqlKeyLayout->DataSetOf()->ControlsDisabled())
        return;
    // A new row starts with its normal strings. Button, keyboard and editor each hold the Num
    // state and must be set together, or edits would show one half and save the other.
    if (fromDataSet) {
        btNum->setChecked(true);
        keyKeyLayout->SetNumOn(true);
        m_editor->NumDown = true;
    }
    LoadKeyLayout(true);
}

void TFormEditKeyboard::LayoutDataChange()
{
    // Counted even when the change is ignored below, so the log number also tells of changes made
    // by the window itself.
    Components::SetTag(sqlKeyLayout, Components::Tag(sqlKeyLayout) + 10000);
    // StoreText writes the column under a guard and so does not come back here; a reload in the
    // middle of typing would throw away the cursor and the selected key. Changes from elsewhere do
    // reload the keyboard.
    if (FNoKeyEvents > 0 || sqlKeyLayout->DataSetOf()->ControlsDisabled())
        return;
    Log(QStringLiteral("sqlKeyLayout.DataChange %1").arg(Components::Tag(sqlKeyLayout)));
    LoadKeyLayout(true);
}

// Clearing the list drops the selection and sends row changes, so callers hold the guard and
// select a key afterwards.
void TFormEditKeyboard::FillKeyList()
{
    listLayoutButtons->clear();
    const QStringList ids = m_editor->KeyList();
    for (int i = 0; i < ids.size(); ++i) {
        auto* item = new TKeyListItem(ids[i]);
        // The index is stored before sorting; from then on the row says nothing about the key's
        // place in the layout.
        item->setData(Qt::UserRole, i);
        listLayoutButtons->addItem(item);
    }
    listLayoutButtons->sortItems();
}

// Rebuilds everything that depends on the text, from the keyboard to the list and the options.
// Pass false for loadEdits when a key is to be selected afterwards, and call LoadKey then;
// otherwise the edits would be filled twice, first with the wrong key.
void TFormEditKeyboard::LoadKeyLayout(bool loadEdits)
{
    NoKeyEvents guard(FNoKeyEvents);
    Log(QStringLiteral("LoadKeyLayout"));
    // The KeyID is remembered and not the index, because in the new text the same key can stand at
    // another place.
    const QString selected = SelectedKeyID();
    keyKeyLayout->hide();
    try {
        const bool empty = sqlKeyLayout->IsEmpty();
        const QString name = empty ? QString() : sqlKeyLayout->AsString(QStringLiteral("kblay_name"));
        const QString text = empty ? QString() : sqlKeyLayout->AsString(QStringLiteral("kblay_data"));
        for (QWidget* w : std::initializer_list<QWidget*>{edFontName, edFontSize, edFontSmallSize, edFontFileName, meComment, cbShowExtKey})
            w->setEnabled(false);
        // An empty dataset takes the same path with empty texts, which clears the keyboard and the
        // list instead of leaving the last layout in view.
        const TLayoutOptionTexts o = m_editor->LoadKeyLayout(name, text);
        FillKeyList();
        edFontName->setCurrentText(o.FontName);
        edFontSize->setText(o.FontSize);
        edFontSmallSize->setText(o.FontSmallSize);
        edFontFileName->setText(o.FontFileName);
        cbShowExtKey->setCheckState(o.ShowExtKey);
        meComment->setPlainText(o.Comment);
        // The same key stays selected when the new text has it too; otherwise the first row is
        // taken.
        if (!selected.isEmpty() && m_editor->IndexOf(selected) >= 0)
            SelectKey(selected);
        else if (listLayoutButtons->count() > 0)
            listLayoutButtons->setCurrentRow(0);
        for (QWidget* w : std::initializer_list<QWidget*>{edFontName, edFontSize, edFontSmallSize, edFontFileName, meComment, cbShowExtKey})
            w->setEnabled(!empty);
        // The keyboard was hidden during the load. It comes back when it is to be shown
        // permanently or when the user is typing in the preview edit.
        keyKeyLayout->setVisible(cbShowPreview->isChecked() || edLayoutPreview->hasFocus());
        if (loadEdits)
            LoadKey(true, false);
    } catch (const std::exception& e) {
        // Other standard exceptions have no class name to ask for and are logged simply as
        // "Exception".
        const auto* ex = dynamic_cast<const Exception*>(&e);
        Log(QStringLiteral("%1: %2").arg(ex ? ex->ClassName() : QStringLiteral("Exception"),
                                         ex ? ex->Message() : QString::fromLocal8Bit(e.what())));
        m_editor->FLayoutLoadet = false;
        // The edits are emptied and disabled, so the texts of the previous layout cannot be saved
        // into the row that failed.
        if (loadEdits)
            LoadKey(true, true);
        // The error still goes to the caller, which decides how it is shown.
        throw;
    }
}

bool TFormEditKeyboard::SaveKeyLayout(QString& text)
{
    // The box goes to the editor first, since the text is written with its ShowExtKey state.
    m_editor->ShowExtKeyBox = cbShowExtKey->checkState();
    const bool changed = m_editor->SaveKeyLayout(text);
    // An unchanged text is not stored, so the row does not enter edit state for nothing.
    if (changed)
        StoreText(text);
    return changed;
}

void TFormEditKeyboard::StoreText(const QString& text)
{
    // The text comes from the keyboard itself, so LayoutDataChange must not load it back. That
    // would rebuild the list and the edits under the user's hands.
    NoKeyEvents guard(FNoKeyEvents);
    // The row has to be in edit state before a column can be set; a row already in edit keeps its
    // other pending changes.
    if (!sqlKeyLayout->FInEdit())
        sqlKeyLayout->Edit();
    sqlKeyLayout->SetValue(QStringLiteral("kblay_data"), text);
}

// Every command that changes the layout calls this first. After a skipped or failed load it brings
// keyboard and text together again, so that a save does not write the keys of another row into
// this one.
void TFormEditKeyboard::CheckLoadedKeyLayout()
{
    if (m_editor->FLayoutLoadet)
        return;
    NoKeyEvents guard(FNoKeyEvents);
    const QString selected = SelectedKeyID();
    try {
        m_editor->CheckLoadedKeyLayout(sqlKeyLayout->AsString(QStringLiteral("kblay_name")),
                                       sqlKeyLayout->AsString(QStringLiteral("kblay_data")), selected);
        // Indexes from before the reload may no longer fit, so the list is built anew and the key
        // is found by its name.
        FillKeyList();
        SelectKey(selected);
        // False leaves the edits as they are: SaveKey comes here with freshly typed texts that it
        // still has to read.
        LoadKey(false, false);
    } catch (const Exception& e) {
        Log(e.ClassName() + QStringLiteral(": ") + e.Message());
        // Without a usable layout or with the selected key gone, the edits are cleared and locked
        // before the error goes on and ends the command.
        LoadKey(true, true);
        throw;
    }
}

// Returns the key's index in the keyboard, not the list row, or -1 without a selection. In a list
// sorted by name, row 0 may well hold key 12.
int TFormEditKeyboard::SelectedKeyIndex() const
{
    const QListWidgetItem* item = listLayoutButtons->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

QString TFormEditKeyboard::SelectedKeyID() const
{
    const QListWidgetItem* item = listLayoutButtons->currentItem();
    return item ? item->text() : QString();
}

// Takes the first entry that matches without regard to case; when there is none the selection
// stays where it is. The guard keeps the row change from loading the key, so the caller does that.
void TFormEditKeyboard::SelectKey(const QString& keyId)
{
    NoKeyEvents guard(FNoKeyEvents);
    for (int i = 0; i < listLayoutButtons->count(); ++i)
        if (listLayoutButtons->item(i)->text().compare(keyId, Qt::CaseInsensitive) == 0) {
            listLayoutButtons->setCurrentRow(i);
            return;
        }
}

// ---- one key ---------------------------------------------------------------------------------------------------

void TFormEditKeyboard::LoadKey(bool loadEdits, bool disable)
{
    NoKeyEvents guard(FNoKeyEvents);
    Log(QStringLiteral("LoadKey"));
    const bool enabled = !sqlKeyLayout->IsEmpty() && !disable;
    const int index = enabled ? SelectedKeyIndex() : -1;
    // A key and a layout are two separate conditions: a layout without keys can still get one or
    // import some, so those buttons follow enabled, while the edits and btDeleteKey need hasKey.
    const bool hasKey = index >= 0 && index < keyKeyLayout->KeyCount();
    TVirtKeyButton* key = hasKey ? keyKeyLayout->GetKey(index) : nullptr;
    m_editor->NumDown = btNum->isChecked();
    if (loadEdits) {
        // Without a key the default texts empty the edits.
        const TKeyEditTexts t = key ? m_editor->KeyTexts(index) : TKeyEditTexts{};
        edKeyID->setText(t.KeyID);
        // Mapping 0 selects the entry without code at index 0. A code that the list does not
        // contain gives index -1 and an empty box.
        cbMap->setCurrentIndex(t.Mapping > 0 ? cbMap->findData(t.Mapping) : 0);
        for (int i = 0; i < cVirtKeySlotCount; ++i)
            KeyEdits[size_t(i)]->setText(t.Strings[size_t(i)]);
        edPosX->setText(t.PosX);
        edPosY->setText(t.PosY);
        edWidth->setText(t.Width);
        edHeight->setText(t.Height);
    }
    // With Num up, a key without num-off strings shows its normal strings in grey, so an empty
    // edit is not taken for an unused key.
    const auto hints = key ? m_editor->KeyTextHints(index) : std::array<QString, cVirtKeySlotCount>{};
    for (int i = 0; i < cVirtKeySlotCount; ++i)
        KeyEdits[size_t(i)]->setPlaceholderText(hints[size_t(i)]);
    for (QWidget* w : std::initializer_list<QWidget*>{edKeyID, btNum, cbMap, edPosX, edPosY, edWidth, edHeight})
        w->setEnabled(hasKey);
    if (key) {
        const bool num = btNum->isChecked();
        const int inUse = num ? key->Mapping() : key->NumMapping();
        const int autoMap = num ? key->AutoMapping() : key->NumAutoMapping();
        // The hint names the automatic code only where it differs: mapping 65 with automatic code
        // 66 reads "Mapping: 65 (Auto=66)", equal codes read "Mapping: 65".
        QString hint = QStringLiteral("Mapping: %1").arg(inUse);
        if (inUse != autoMap)
            hint += QStringLiteral(" (Auto=%1)").arg(autoMap);
        cbMap->setToolTip(hint);
        SetBackground(cbMap, (num ? key->IsAutoMapping() : key->NumIsAutoMapping()) ? Bgr(cAutoColor) : palette().color(QPalette::Base));
        for (int i = 0; i < cVirtKeySlotCount; ++i) {
            QLineEdit* e = KeyEdits[size_t(i)];
            // The test uses the automatic code together with the state of this edit, so one key
            // can have some edits marked and others plain.
            const bool system = keyKeyLayout->SystemMappingExists(autoMap, TVirtShiftState::fromInt(cEditStates[size_t(i)]));
            e->setToolTip(system ? QStringLiteral("Es existiert ein System-Mapping (globale Tastencombination)")
                                 : EditHintForState(cEditStates[size_t(i)]));
            SetBackground(e, system ? Bgr(cSystemColor) : palette().color(QPalette::Base));
            CheckKeyEditFont(e);
        }
    }
    for (QLineEdit* e : KeyEdits)
        e->setEnabled(hasKey);
    for (QWidget* w : std::initializer_list<QWidget*>{btCreateKey, btLoadLayout, btExportLayout, edLayoutPreview, keyKeyLayout})
        w->setEnabled(enabled);
    btDeleteKey->setEnabled(hasKey);
    keyKeyLayout->SetHighlight(hasKey ? index : -1);
    // The list paints its marks from the key itself, so it has to be drawn again after the key or
    // the Num half has changed.
    listLayoutButtons->viewport()->update();
}

// The KeyID is trimmed, as in the comparisons with the list. The eight strings are taken as typed,
// because a space can be the very character a key sends.
TKeyEditTexts TFormEditKeyboard::EditTexts() const
{
    TKeyEditTexts t;
    t.KeyID = edKeyID->text().trimmed();
    // The first entry has empty data and gives 0, the value for no mapping of its own.
    t.Mapping = cbMap->currentData().isNull() ? 0 : cbMap->currentData().toInt();
    for (int i = 0; i < cVirtKeySlotCount; ++i)
        t.Strings[size_t(i)] = KeyEdits[size_t(i)]->text();
    t.PosX = edPosX->text();
    t.PosY = edPosY->text();
    t.Width = edWidth->text();
    t.Height = edHeight->text();
    return t;
}

// Takes all edits of the selected key, lets the editor write them into a copy of the text, and
// stores that copy only if it differs. Pass true when the KeyID may have changed, since the list
// shows it.
void TFormEditKeyboard::SaveKey(bool reloadLayout)
{
    NoKeyEvents guard(FNoKeyEvents);
    Log(QStringLiteral("SaveKey"));
    CheckLoadedKeyLayout();
    // Read after the check, because that may have reloaded the layout and given the key another
    // index.
    const int index = SelectedKeyIndex();
    if (index < 0)
        return;
    QString text = sqlKeyLayout->AsString(QStringLiteral("kblay_data"));
    m_editor->NumDown = btNum->isChecked();
    m_editor->ShowExtKeyBox = cbShowExtKey->checkState();
    bool changed = false;
    try {
        changed = m_editor->SaveKey(sqlKeyLayout->AsString(QStringLiteral("kblay_name")), index, EditTexts(), text);
    } catch (...) {
        // The keyboard holds the stored text again; so do the list and the edits.
        FillKeyList();
        // A first guess within the list's bounds; the loop then corrects it by the stored index,
        // because with the list sorted by name row and index differ.
        listLayoutButtons->setCurrentRow(std::min(index, listLayoutButtons->count() - 1));
        for (int i = 0; i < listLayoutButtons->count(); ++i)
            if (listLayoutButtons->item(i)->data(Qt::UserRole).toInt() == index)
                listLayoutButtons->setCurrentRow(i);
        // The rejected texts are replaced by the stored ones, so a duplicate KeyID or a value out
        // of range does not remain in the edits.
        LoadKey(true, false);
        throw;
    }
    if (!changed)
        return;
    StoreText(text);
    if (reloadLayout) {
        // LoadKeyLayout still looks for the old name and may fall back to the first row, so the
        // new name is kept here and selected afterwards.
        const QString id = edKeyID->text().trimmed();
        LoadKeyLayout(false);
        SelectKey(id);
        LoadKey(true, false);
    } else {
        // The edits are not filled again: setting the text of the edit being typed in would move
        // its cursor at every letter.
        LoadKey(false, false);
        // The text just stored was written from this keyboard, so the two agree and the next
        // letter needs no reload.
        m_editor->FLayoutLoadet = true;
    }
}

// Once the edit has lost the focus, editingFinished has already saved the name, so only a focused
// edit needs attention. Returns true when a save was made; a rejected name leaves as an exception
// and so also stops the post, delete or page change that asked.
bool TFormEditKeyboard::CheckKeyIDEdit()
{
    if (!edKeyID->hasFocus() || edKeyID->text().trimmed() == SelectedKeyID())
        return false;
    Log(QStringLiteral("CheckKeyIDEdit"));
    SaveKey(true);
    return true;
}

void TFormEditKeyboard::CheckKeyEditFont(QLineEdit* edit)
{
    const QString caption = TVirtKeyButton::GetCaptionFromKeyStr(edit->text());
    const QString family = keyKeyLayout->FontName();
    QFont f = edit->font();
    // The layout's font can only be used where it is installed, and not for captions with a font
    // marker. In those cases the edit takes the font of edKeyID, which this routine does not
    // alter.
    if (TVirtKeyButton::HasFontMarker(caption) || !FontInstalled(family))
        f.setFamily(edKeyID->font().family());
    else
        f.setFamily(family);
    edit->setFont(f);
}

// The position among the eight edits leads to the state: position 2 is edCtrl and gives 4. Any
// other widget raises the error, so callers test with ControlIsKeyEdit unless they know the edit.
int TFormEditKeyboard::EditControlToState(QObject* control) const
{
    for (int i = 0; i < cVirtKeySlotCount; ++i)
        if (KeyEdits[size_t(i)] == control)
            return cEditStates[size_t(i)];
    throw Exception(QString::fromLatin1(SMaskErr));
}

QLineEdit* TFormEditKeyboard::StateToEditControl(int state) const
{
    return KeyEdits[size_t(EditIndexForState(state))];
}

// Accepts null, which the focus handler passes when the focus comes from or goes to another
// application.
bool TFormEditKeyboard::ControlIsKeyEdit(QObject* control) const
{
    return control && std::find(KeyEdits.begin(), KeyEdits.end(), control) != KeyEdits.end();
}

// Receives every change of the key edits. The KeyID needs a full reload after saving, while the
// other values are saved in place.
void TFormEditKeyboard::EditChanged(QObject* sender)
{
    if (FNoKeyEvents > 0)
        return;
    if (sender == edKeyID) {
        // editingFinished is also sent when nothing was changed, for example on leaving the edit
        // after reading the name.
        if (edKeyID->text().trimmed() == SelectedKeyID())
            return;
        Log(QStringLiteral("KeyID.Change(edKeyID)"));
        SaveKey(true);
        return;
    }
    Log(QStringLiteral("Value.Change(%1)").arg(sender->objectName()));
    if (ControlIsKeyEdit(sender))
        CheckKeyEditFont(static_cast<QLineEdit*>(sender));
    SaveKey(false);
    if (sender == cbMap || sender == KeyEdits[0])
        listLayoutButtons->viewport()->update();
}

void TFormEditKeyboard::OptionChanged()
{
    // Without a loaded layout the option edits do not show the row's text, and saving them would
    // overwrite its options.
    if (FNoKeyEvents > 0 || !m_editor->FLayoutLoadet)
        return;
    NoKeyEvents guard(FNoKeyEvents);
    CheckLoadedKeyLayout();
    // All options are collected and written together, whichever of them changed; the editor finds
    // out whether the text is different.
    TLayoutOptionTexts o;
    o.FontName = edFontName->currentText();
    o.FontSize = edFontSize->text();
    o.FontSmallSize = edFontSmallSize->text();
    o.FontFileName = edFontFileName->text();
    o.Comment = meComment->toPlainText();
    o.ShowExtKey = cbShowExtKey->checkState();
    QString text = sqlKeyLayout->AsString(QStringLiteral("kblay_data"));
    if (m_editor->SaveOptions(sqlKeyLayout->AsString(QStringLiteral("kblay_name")), o, text))
        StoreText(text);
}

// ---- key commands -----------------------------------------------------------------------------------------------

void TFormEditKeyboard::CreateKey(bool atNewLine)
{
    // The command also arrives from the context menu, which stays available while the button is
    // disabled.
    if (!btCreateKey->isEnabled())
        return;
    NoKeyEvents guard(FNoKeyEvents);
    Log(QStringLiteral("CreateKey.Click(btCreateKey)"));
    CheckLoadedKeyLayout();
    QString text = sqlKeyLayout->AsString(QStringLiteral("kblay_data"));
    m_editor->ShowExtKeyBox = cbShowExtKey->checkState();
    const int added = m_editor->AddKey(sqlKeyLayout->AsString(QStringLiteral("kblay_name")), SelectedKeyIndex(), atNewLine, text);
    // A negative index means that the text did not change, so there is nothing to store or select.
    if (added < 0)
        return;
    // The index belongs to the keyboard as it is now. The name is taken from it because SelectKey
    // searches by name in a list that may be sorted differently.
    const QString id = m_editor->KeyList().value(added);
    StoreText(text);
    LoadKeyLayout(false);
    SelectKey(id);
    LoadKey(true, false);
}

void TFormEditKeyboard::DeleteKey()
{
    if (!btDeleteKey->isEnabled())
        return;
    Log(QStringLiteral("DeleteKey.Click(btDeleteKey)"));
    if (!TopLabel()->_NoQuestions && !TavrinUtils::RaiseQuestionYes(QStringLiteral("Taste löschen?")))
        return;
    NoKeyEvents guard(FNoKeyEvents);
    CheckLoadedKeyLayout();
    // The visible row is kept instead of the key's index, so the selection moves to the neighbour
    // the user sees. After deleting row 4 of five keys, four are left and min(4, 3) selects row 3;
    // an empty list gives -1, no selection.
    const int row = listLayoutButtons->currentRow();
    QString text = sqlKeyLayout->AsString(QStringLiteral("kblay_data"));
    m_editor->ShowExtKeyBox = cbShowExtKey->checkState();
    if (m_editor->DeleteKey(sqlKeyLayout->AsString(QStringLiteral("kblay_name")), SelectedKeyIndex(), text) < 0)
        return;
    StoreText(text);
    LoadKeyLayout(false);
    listLayoutButtons->setCurrentRow(std::min(row, listLayoutButtons->count() - 1));
    LoadKey(true, false);
}

void TFormEditKeyboard::NumClick()
{
    if (FNoKeyEvents > 0)
        return;
    Log(QStringLiteral("Num.Click(btNum) %1").arg(btNum->isChecked() ? QStringLiteral("True") : QStringLiteral("False")));
    // Keyboard and editor get the new state before LoadKey, which reads the texts of the half that
    // is now current.
    keyKeyLayout->SetNumOn(btNum->isChecked());
    m_editor->NumDown = btNum->isChecked();
    LoadKey(true, false);
    listLayoutButtons->viewport()->update();
    if (edKeyID->isEnabled())
        edKeyID->setFocus();
}

void TFormEditKeyboard::StartMapping()
{
    Log(QStringLiteral("Mapping.Click(lbMap)"));
    if (!cbMap->isEnabled())
        return;
    // From here the next key pressed in cbMap is read as a mapping by eventFilter. Releasing a key
    // or leaving the box ends this.
    FMapping = true;
    SetBackground(cbMap, Bgr(cSystemColor));
    cbMap->setFocus();
}

void TFormEditKeyboard::EditKeyStr(QLineEdit* edit)
{
    // Asked before the enabled test, so a widget that is not one of the eight edits raises the
    // error at once.
    const int state = EditControlToState(edit);
    if (!edit->isEnabled())
        return;
    std::unique_ptr<TFormEditKeyStr> dialog(TForm::Create<TFormEditKeyStr>(this));
    dialog->setWindowTitle(KeyStrDialogCaption(sqlKeyLayout->AsString(QStringLiteral("kblay_name")), SelectedKeyID(), state));
    dialog->LoadKeyStr(edit->text());
    dialog->CentreOnOwner();
    // When the Execute hook is set it stands in for the modal display, and its result is treated
    // in the same way.
    const int result = TFormEditKeyStr::Execute ? TFormEditKeyStr::Execute(dialog.get()) : dialog->ShowModal();
    if (result == mrOk)
        edit->setText(dialog->KeyStr());
}

// Returns true when the arrow belongs to moving or sizing, which keeps it from the widget. False
// hands the key on, so a combination such as Ctrl+C still works in a position edit.
bool TFormEditKeyboard::ArrowKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const TArrowMove m = ArrowMove(EditTexts(), qtKey, modifiers);
    QLineEdit* target = nullptr;
    switch (m.Target) {
    case TArrowTarget::PosX: target = edPosX; break;
    case TArrowTarget::PosY: target = edPosY; break;
    case TArrowTarget::Width: target = edWidth; break;
    case TArrowTarget::Height: target = edHeight; break;
    case TArrowTarget::None: return false;
    }
    // Without a key to move the arrow is still used up, so it does not wander through the list or
    // the edit instead.
    if (!target->isEnabled())
        return true;
    target->setText(QString::number(m.Value)); // saves the key
    return true;
}

bool TFormEditKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return TModulForm::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Set before each action and outside the guarded call, so a key whose action fails is still
    // consumed and not handled a second time by the widget.
    bool handled = false;
    EventBoundary::Run([&] {
        // Capturing comes first and swallows presses and releases alike; otherwise a letter would
        // also make the combo box jump to an entry.
        if (watched == cbMap && FMapping) {
            handled = true;
            // The release ends the capture, so the key that was pressed has been dealt with
            // before. Escape changes nothing when pressed and ends the capture in the same way
            // when released.
            if (event->type() == QEvent::KeyRelease) {
                FMapping = false;
                SetBackground(cbMap, palette().color(QPalette::Base));
                return;
            }
            Log(QStringLiteral("Mapping.KeyDown(cbMap) %1").arg(key->key()));
            if (key->key() == Qt::Key_Escape)
                return;
            const int vk = VirtualKeys::VirtualKeyFromQtKey(key->key(), key->modifiers());
            const int index = cbMap->findData(vk);
            // A key without a code or one missing from the list leaves the mapping unchanged.
            if (vk > 0 && index >= 0)
                cbMap->setCurrentIndex(index); // saves the key
            return;
        }
        if (event->type() != QEvent::KeyPress || FMapping)
            return;
        // Other modifiers are dropped, above all the one Qt sets for keypad keys; with it an arrow
        // from the keypad would not count as pressed without modifiers.
        const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        const bool posEdit = watched == edPosX || watched == edPosY || watched == edWidth || watched == edHeight;
        // In a position edit Shift with an arrow sizes the key and does not select text. The list
        // takes the same combinations, so a key can be moved without leaving it.
        if ((posEdit || watched == listLayoutButtons) && (mods & (Qt::ShiftModifier | Qt::ControlModifier))) {
            handled = ArrowKey(key->key(), mods);
            return;
        }
        if (ControlIsKeyEdit(watched)) {
            if (key->key() == Qt::Key_F2) {
                handled = true;
                EditKeyStr(static_cast<QLineEdit*>(watched));
            } else if (mods == Qt::NoModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
                handled = true;
                // Moves to the neighbouring key while the focus stays in the same edit, which
                // allows one shift state to be filled in for many keys in turn. At both ends the
                // arrow is used up without effect.
                const int row = listLayoutButtons->currentRow() + (key->key() == Qt::Key_Up ? -1 : 1);
                if (row >= 0 && row < listLayoutButtons->count()) {
                    listLayoutButtons->setCurrentRow(row); // loads the key
                }
            }
            return;
        }
        // Only without Shift, Ctrl and Alt, so Shift+Delete or Ctrl+Insert do not remove or add a
        // key.
        if (watched == listLayoutButtons && mods == Qt::NoModifier) {
            if (key->key() == Qt::Key_Insert && btCreateKey->isEnabled()) {
                handled = true;
                CreateKey(false);
            } else if (key->key() == Qt::Key_Delete && btDeleteKey->isEnabled()) {
                handled = true;
                DeleteKey();
            }
        }
    });
    return handled || TModulForm::eventFilter(watched, event);
}

// ---- preview and the layout keyboard's events --------------------------------------------------------------------

void TFormEditKeyboard::SetPreviewMode(int mode, QObject* editFocus)
{
    // The settings are changed in one bracket with EndUpdate, so every branch has to reach the end
    // of the routine.
    keyKeyLayout->BeginUpdate();
    switch (mode) {
    case 1:
        gbPreview->setTitle(QStringLiteral("&Vorschau (KeyEdit-Modus)"));
        keyKeyLayout->SetOptions(koNoRepeatKey);
        keyKeyLayout->SetShowExtKey(false);
        // The keyboard shows the characters of the state being edited: in edAltGr it is set to
        // state 6.
        keyKeyLayout->SetShiftState(TVirtShiftState::fromInt(EditControlToState(editFocus)));
        keyKeyLayout->SetNumOn(btNum->isChecked());
        break;
    case 2:
        gbPreview->setTitle(QStringLiteral("&Vorschau (Eingabemodus)"));
        keyKeyLayout->SetOptions(TVirtKeyOptions::fromInt(507));
        // The partial state counts as shown here; only an unticked box hides the extended keys.
        keyKeyLayout->SetShowExtKey(cbShowExtKey->checkState() != Qt::Unchecked);
        keyKeyLayout->show();
        keyKeyLayout->SetHighlight(-1);
        break;
    default:
        gbPreview->setTitle(QStringLiteral("&Vorschau"));
        keyKeyLayout->SetOptions(koNoRepeatKey);
        keyKeyLayout->SetShiftState({});
        // Entering a key edit switched the extended keys off, so the box's setting is put back on
        // leaving it.
        if (ControlIsKeyEdit(editFocus))
            keyKeyLayout->SetShowExtKey(cbShowExtKey->checkState() != Qt::Unchecked);
        if (editFocus == edLayoutPreview) {
            // Typing in the preview can have changed Num, and entering it removed the highlight.
            // Both are restored from the button and the selected key.
            keyKeyLayout->SetNumOn(btNum->isChecked());
            keyKeyLayout->SetHighlight(sqlKeyLayout->IsEmpty() ? -1 : SelectedKeyIndex());
        }
        break;
    }
    keyKeyLayout->EndUpdate();
}

// Does not return normally. On success the row has moved and its after-scroll has loaded the
// layout, so EAbort stops the keyboard from going on with a load of its own.
bool TFormEditKeyboard::LayoutRequest(const QString& layoutName)
{
    // The editor loads layouts itself: a request by name only moves the row.
    if (sqlKeyLayout->FInEdit())
        throw Exception(QStringLiteral("Layout ist nicht gespeichert."));
    if (!sqlKeyLayout->LocateIC(QStringLiteral("kblay_name"), layoutName))
        throw Exception(QStringLiteral("Layout nicht gefunden"));
    throw EAbort();
}

TVirtKeyAllowed TFormEditKeyboard::LayoutKeyEvent(TVirtKeyButton* key, int mapping, TVirtShiftState state, bool down)
{
    Log(QStringLiteral("KeyLayout.KeyEvent %1 %2").arg(mapping).arg(down ? QStringLiteral("down") : QStringLiteral("up")));
    QWidget* focus = QApplication::focusWidget();
    // With a key edit in focus, a modifier on the keyboard picks another edit instead of selecting
    // the modifier key itself.
    if (ControlIsKeyEdit(focus) && IsShortCutModifier(mapping)) {
        if (!down)
            return cVirtKeyHandled;
        // The general code and the codes of the left and right key are treated alike; what remains
        // after Shift and Ctrl is Alt.
        const int bit = (mapping == 16 || mapping == 160 || mapping == 161) ? ssShift
            : (mapping == 17 || mapping == 162 || mapping == 163)           ? ssCtrl
                                                                             : ssAlt;
        // Toggles one bit of the state: from edCtrl (4) Alt leads to 4 ^ 2 = 6, edAltGr, and from
        // edCtrlShift (5) Shift leads back to 4, edCtrl. The change of focus then sets the
        // keyboard to the new state.
        StateToEditControl(EditControlToState(focus) ^ bit)->setFocus();
        return 0; // the key itself goes nowhere

    }
    (void)state;
    // The release needs no action of its own, as the press has already selected the key.
    if (down && key) {
        SelectKey(key->KeyID());
        LoadKey(true, false);
    }
    return cVirtKeyHandled;
}

// ---- the shortcut page -------------------------------------------------------------------------------------------------

bool TFormEditKeyboard::ShortCutLayoutRequest(const QString& layoutName, QString& data)
{
    TServSQL2 q;
    // The name is passed as a parameter, so quotes in a layout name do not disturb the statement.
    q.SetSql(QStringLiteral("SELECT kblay_Data FROM Keyboard_Layouts WHERE kblay_Name = :Layout AND NOT kblay_Deleted"));
    q.ParamByName(QStringLiteral("Layout")).SetValue(layoutName);
    q.OpenTable();
    data = q.IsEmpty() ? QString() : q.AsString(QStringLiteral("kblay_data"));
    if (data.isEmpty()) {
        TavrinUtils::RaiseInformation(QStringLiteral("Das Layout \"%1\" für die ShortCuts wurde nicht richtig geladen.").arg(layoutName));
        return false;
    }
    return true;
}

int TFormEditKeyboard::ShortCutState() const
{
    return TVirtKeyboard::ShiftStateFromBool(cbShortCutsCtrl->isChecked(), cbShortCutsAlt->isChecked(), cbShortCutsShift->isChecked())
        .toInt();
}

// Brings boxes, marks and the highlight of the current shortcut into line. With fromDataSet the
// row sets the boxes, otherwise the boxes stay as the user set them.
void TFormEditKeyboard::MarkShortCuts(bool fromDataSet)
{
    TDataSet* ds = sqlShortCut->DataSetOf();
    if (ds->ControlsDisabled() || !ds->Active())
        return;
    keyShortCuts->BeginUpdate();
    const bool full = cbShortCutsFull->isChecked();
    // Without a row there is no state to take over, so the boxes keep theirs.
    if (fromDataSet && !ds->IsEmpty()) {
        const int rowState = sqlShortCut->AsInteger(QStringLiteral("kbsc_keystate"));
        // Setting a box would call its toggled handler and so this routine again, with the boxes
        // only half set.
        const QSignalBlocker b1(cbShortCutsCtrl), b2(cbShortCutsAlt), b3(cbShortCutsShift);
        cbShortCutsCtrl->setChecked(rowState & ssCtrl);
        cbShortCutsAlt->setChecked(rowState & ssAlt);
        cbShortCutsShift->setChecked(rowState & ssShift);
        keyShortCuts->SetShiftState(TVirtShiftState::fromInt(rowState));
    }
    const int state = ShortCutState();
    const bool inEdit = sqlShortCut->FInEdit();
    // During an edit the marks of the last pass stay as they are, and only the key of the current
    // row is coloured below.
    if (!inEdit) {
        m_marks.Rebuild(*ds);
        MarkShortCutKeys(*keyShortCuts, m_marks, full, state);
    }
    if (!ds->IsEmpty()) {
        const int code = sqlShortCut->AsInteger(QStringLiteral("kbsc_keycode"));
        if (TVirtKeyButton* key = keyShortCuts->FindKey(code, false)) {
            // Right after a scroll the boxes match the row. A mismatch comes from clicking them: a
            // row with state 4 and only Shift ticked gives 4 against 1 and the second colour, a
            // sign that the row's shortcut lies in another state.
            const bool match = full || sqlShortCut->AsInteger(QStringLiteral("kbsc_keystate")) == state;
            key->SetHighlightColor(match ? 0x00FF00 : 0x0000FF);
        }
    }
    panelShortCuts->setTitle(inEdit || sqlShortCut->FGetNeuAngelegt() ? QStringLiteral("Belegung (Auswahlmodus)")
                                                                       : TavrinCommon::makeText(4747, QStringLiteral("Belegung")));
    keyShortCuts->EndUpdate();
}

bool TFormEditKeyboard::ShortCutKeyAllowed(TVirtKeySource source, TVirtKeyButton* key, int mapping, TVirtShiftState state)
{
    // Only clicks on the picture count; keys from other sources are refused.
    if (source != ksVirtualKey || !key)
        return false;
    const bool inEdit = sqlShortCut->FInEdit();
    // When one shift state is shown, the answer depends on the rows, so the marks are collected
    // again before the rule is asked.
    if (!inEdit && !cbShortCutsFull->isChecked())
        m_marks.Rebuild(*sqlShortCut->DataSetOf());
    return UEditKeyboard::ShortCutKeyAllowed(mapping, key->AutoMapping(), state.toInt(), inEdit, cbShortCutsFull->isChecked(), m_marks);
}

// In edit state a click writes the key into the row, otherwise it looks up the shortcut of that
// key. The result cVirtKeyHandled ends the matter here, while 0 means the key was not used.
TVirtKeyAllowed TFormEditKeyboard::ShortCutKeyEvent(TVirtKeySource source, TVirtKeyButton* key, int mapping,
                                                     TVirtShiftState state, bool down)
{
    if (source != ksVirtualKey || !key)
        return 0;
    const bool inEdit = sqlShortCut->FInEdit();
    const bool full = cbShortCutsFull->isChecked();
    QCheckBox* box = nullptr;
    switch (mapping) {
    case 17: box = cbShortCutsCtrl; break;
    case 18: box = cbShortCutsAlt; break;
    case 16: box = cbShortCutsShift; break;
    default: break;
    }
    if (box) {
        // The boxes follow a click only while browsing one state. Setting the box calls its
        // toggled handler, which passes the state to the keyboard and marks the keys again.
        if (down && !inEdit && !full)
            box->setChecked(!box->isChecked());
        return cVirtKeyHandled;
    }
    switch (mapping) {
    // These keys are not offered as shortcuts, neither for choosing nor for searching.
    case 20: case 21: case 45: case 144: case 145: return 0;
    default: break;
    }
    if (IsShortCutModifier(mapping))
        return 0;
    // The key's automatic code is stored and searched, not the mapping the event brings, in line
    // with the system mapping test in LoadKey.
    const int code = key->AutoMapping();
    if (inEdit) {
        if (code < 1)
            return 0;
        // The press writes, the release is only used up, so a click sets the row once. The state
        // is cut to its three bits for Shift, Alt and Ctrl.
        if (down) {
            sqlShortCut->SetValue(QStringLiteral("kbsc_keystate"), state.toInt() & 7);
            sqlShortCut->SetValue(QStringLiteral("kbsc_keycode"), code);
        }
        return cVirtKeyHandled;
    }
    if (down) {
        // The exact combination is tried first, then any shortcut of the same key: a click on code
        // 65 with state 4 looks for 65 with 4 and after that for 65 alone. Moving the row brings
        // the boxes and the highlight along.
        if (!sqlShortCut->Locate(QStringLiteral("kbsc_keycode;kbsc_keystate"), QVariantList{code, state.toInt() & 7})
            && !sqlShortCut->Locate(QStringLiteral("kbsc_keycode"), code))
            return 0;
    }
    return cVirtKeyHandled;
}

// ---- import, pictures, fonts, logging -------------------------------------------------------------------------------

void TFormEditKeyboard::ImportLayout()
{
    if (!btLoadLayout->isEnabled())
        return;
    NoKeyEvents guard(FNoKeyEvents);
    Log(QStringLiteral("LoadLayout.Click(btLoadLayout)"));
    // Done before the selection window opens, so a layout that cannot be loaded ends the command
    // before the user picks anything.
    CheckLoadedKeyLayout();
    const TF2Result result = UF2Form::MakeF2(this, btLoadLayout);
    if (!result.Ok())
        return;
    QString text = sqlKeyLayout->AsString(QStringLiteral("kblay_data"));
    m_editor->ShowExtKeyBox = cbShowExtKey->checkState();
    // The row keeps its own name; from the chosen layout only the text is used. A text that stays
    // the same after the import leaves the row untouched.
    if (m_editor->ImportLayout(sqlKeyLayout->AsString(QStringLiteral("kblay_name")), result.Value(QStringLiteral("kblay_data")).toString(), text)) {
        StoreText(text);
        LoadKeyLayout(true);
    }
}

void TFormEditKeyboard::ExportLayout()
{
    if (!btExportLayout->isEnabled())
        return;
    if (!RtlDialog::RaiseSaveDialog(this, metaObject()->className(), QString(), QStringLiteral("png"), QString(),
                                    QStringLiteral("PNG (*.png)|*.png"), QString(), false))
        return;
    // The dialog leaves its result in a shared variable, so it is read before anything else can
    // open another dialog.
    const QString chosen = RtlDialog::RaiseDialogFileName;
    CheckLoadedKeyLayout();
    // A second picture is made unless the ShowExtKey box is unticked; the partial state counts as
    // shown.
    const TLayoutImages images = RenderLayoutImages(*keyKeyLayout, cbShowExtKey->checkState() != Qt::Unchecked);
    const QStringList written = SaveLayoutImages(images, chosen, [](const QString& existing) {
        return TavrinUtils::RaiseQuestion(QStringLiteral("Die Datei \"%1\" existiert bereits. Überschreiben?").arg(existing));
    });
    // Opens just the files that were written; if the user refuses to overwrite, the list is empty
    // and nothing opens.
    for (const QString& file : written)
        TavrinCommon::DoExecute(file, QString());
}

// The normal and the private entries share one answer, which depends on the file name, the font
// name and whether the row is being edited. Without a row all four are disabled.
void TFormEditKeyboard::UpdateFontMenu()
{
    const bool row = !sqlKeyLayout->IsEmpty();
    const TFontMenuState s = row ? FontMenuState(sqlKeyLayout->AsVariant(QStringLiteral("kblay_fontfilename")), sqlKeyLayout->FInEdit(),
                                                 sqlKeyLayout->AsVariant(QStringLiteral("kblay_fontname")))
                                 : TFontMenuState{};
    miLoadFontFile->setEnabled(s.Load);
    miLoadPrivateFontFile->setEnabled(s.Load);
    miRemoveFontFile->setEnabled(s.Unload);
    miRemovePrivateFontFile->setEnabled(s.Unload);
}

namespace {
QString AppFolder()
{
    const auto* constants = UQorRtl::Constants::CurrentSession_UConstants();
    // Without the constants of a session there is no application folder to name, and the result is
    // empty.
    return constants ? constants->Path_Application : QString();
}
} // namespace

void TFormEditKeyboard::LoadFontFileClick(bool privateFont)
{
    // The state is worked out again, because the row may have changed since the menu was opened.
    UpdateFontMenu();
    if (!(privateFont ? miLoadPrivateFontFile : miLoadFontFile)->isEnabled())
        return;
    Log(QStringLiteral("LoadFontFile.Click"));
    // The file name comes from the layout row, so it is resolved first; a name that does not lead
    // to a regular file in the application folder raises an error before any font is loaded.
    TVirtKeyboard::LoadFontFile(ResolveFontFile(AppFolder(), sqlKeyLayout->AsString(QStringLiteral("kblay_fontfilename"))), privateFont);
    // Reading the rows again brings the calculated columns up to date, among them the one that
    // tells whether the font is loaded.
    sqlKeyLayout->Refresh();
}

void TFormEditKeyboard::RemoveFontFileClick(bool privateFont)
{
    UpdateFontMenu();
    if (!(privateFont ? miRemovePrivateFontFile : miRemoveFontFile)->isEnabled())
        return;
    Log(QStringLiteral("RemoveFontFile.Click"));
    TVirtKeyboard::UnloadFontFile(ResolveFontFile(AppFolder(), sqlKeyLayout->AsString(QStringLiteral("kblay_fontfilename"))), privateFont);
    // A row being edited is not refreshed, so its unsaved changes stay.
    if (!sqlKeyLayout->FInEdit())
        sqlKeyLayout->Refresh();
}

void TFormEditKeyboard::UnloadFontFile()
{
    Log(QStringLiteral("UnloadFontFile"));
    try {
        UpdateFontMenu();
        if (miRemoveFontFile->isEnabled())
            TVirtKeyboard::UnloadFontFile(ResolveFontFile(AppFolder(), sqlKeyLayout->AsString(QStringLiteral("kblay_fontfilename"))), false);
    } catch (const std::exception&) {
        // the layout goes anyway; a font that was never loaded is no reason to keep it
    }
}

void TFormEditKeyboard::VirtKeyLogging(TVirtKeyboard*, const QString& text)
{
    // The number keeps counting when logging is switched off and on again, so lines from different
    // stretches can be told apart.
    ++m_logLine;
    Memo1->appendPlainText(LogLine(m_logLine, QTime::currentTime(), text));
}

void TFormEditKeyboard::Log(const QString& text)
{
    // The null test covers calls made before the box exists. The star marks the window's own lines
    // among those the keyboards write, and DoLog sends both kinds the same way.
    if (CheckBox2 && CheckBox2->isChecked())
        keyKeyLayout->DoLog(QStringLiteral("* ") + text);
}

namespace {

// A constant at namespace level, so the entry is registered while the program starts, without any
// call from elsewhere. The function runs at each request and creates a new window for the caller's
// owner.
const LExportsHalvek::TEntryRegistration kEditKeyboard("EditKeyboard", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    auto* form = TForm::Create<TFormEditKeyboard>(call.Owner());
    call.Show(form);
    return form;
});

} // namespace
