// The kit editors' buttons and drop-downs: the spin buttons of the time-span edit, the
// calculator's keypad, the sizeable look-up list, and the look-up combo, memo popup and
// calculator keypad as cell editors of a table view.
#include "platform/core/Decimal.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/EventBoundary.h"
#include "platform/widgets/KitControls.h"
#include "platform/widgets/TimeSpanEdit.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QSignalSpy>
#include <QSizeGrip>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

double seconds(const QVariant& days)
{
    return days.toDouble() * 86400.0;
}

TEST(SpinButtons, UpAndDownSpinTheZoneUnderTheCaretAndTakeTheValue)
{
    QWidget window;
    auto* edit = new TTimeSpanEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    QApplication::setActiveWindow(&window);
    const int up = edit->SpinButtonIndex(TTimeSpanEdit::sbUp);
    const int down = edit->SpinButtonIndex(TTimeSpanEdit::sbDown);
    const int fastUp = edit->SpinButtonIndex(TTimeSpanEdit::sbFastUp);
    const int fastDown = edit->SpinButtonIndex(TTimeSpanEdit::sbFastDown);
    // Up and down are shown, the fast pair only when asked for.
    EXPECT_TRUE(edit->Button(up)->isVisible());
    EXPECT_TRUE(edit->Button(down)->isVisible());
    EXPECT_FALSE(edit->Button(fastUp)->isVisible());
    edit->SetShowFastButtons(true);
    EXPECT_TRUE(edit->Button(fastUp)->isVisible());
    EXPECT_TRUE(edit->Button(fastDown)->isVisible());

    edit->SetEditValue(1.0 / 24);
    edit->setFocus();
    const struct
    {
        const char* name;
        int caret; // in "001:00:00": 1 hours, 5 minutes, 8 seconds
        int button;
        const char* text;
        double seconds;
    } cases[] = {
        {"hour up", 1, up, "002:00:00", 7200},
        {"minute fast up", 5, fastUp, "002:05:00", 7500},
        {"second down", 8, down, "002:04:59", 7499},
        {"hour fast down stops at zero", 1, fastDown, "000:00:00", 0},
        {"hour down at zero", 1, down, "000:00:00", 0},
    };
    QSignalSpy changed(edit, &TKitEdit::EditValueChanged);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edit->setCursorPosition(c.caret);
        edit->ClickButton(c.button);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
        // A spin button changes the value at once, not only on leaving.
        EXPECT_NEAR(seconds(edit->EditValue()), c.seconds, 0.001);
        EXPECT_EQ(edit->ZoneAt(edit->cursorPosition()), edit->ZoneAt(c.caret));
    }
    EXPECT_EQ(changed.size(), 4); // the last click changed nothing

    // Not focused: the display text is spun and shown again unfocused.
    other->setFocus();
    edit->SetTimeFormat(tfDaysHoursMins);
    edit->SetEditValue(0.5);
    edit->setCursorPosition(5); // hours zone of "  0d 12h  0m"
    edit->ClickButton(up);
    EXPECT_NEAR(seconds(edit->EditValue()), 13 * 3600, 0.001);
    EXPECT_EQ(edit->text(), edit->DisplayText());

    // Read-only: the buttons do nothing.
    edit->setReadOnly(true);
    edit->ClickButton(up);
    EXPECT_NEAR(seconds(edit->EditValue()), 13 * 3600, 0.001);
}

QToolButton* key(TCalcEdit& edit, const QString& k)
{
    return edit.Popup() ? edit.Popup()->findChild<QToolButton*>(QStringLiteral("Key_") + k) : nullptr;
}

TEST(CalculatorKeypad, KeysBuildTheResultAndEqualsCommits)
{
    QWidget window;
    auto* edit = new TCalcEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->SetEditValue(QStringLiteral("12"));
    QSignalSpy committed(edit, &TKitEdit::Committed);

    // The drop-down button opens the keypad; it starts from the edit's value.
    ASSERT_EQ(edit->ButtonCount(), 1);
    edit->ClickButton(0);
    ASSERT_TRUE(edit->DroppedDown());
    for (const QString& k : {QStringLiteral("+"), QStringLiteral("3"), QStringLiteral("0")}) {
        ASSERT_NE(key(*edit, k), nullptr) << k.toStdString();
        key(*edit, k)->click();
    }
    EXPECT_EQ(edit->text(), QStringLiteral("30")); // the display follows the keys
    EXPECT_EQ(committed.size(), 0);
    key(*edit, "=")->click();
    EXPECT_FALSE(edit->DroppedDown());
    ASSERT_EQ(committed.size(), 1);
    EXPECT_EQ(edit->EditValue().value<TDecimal>().ToString(), QStringLiteral("42"));

    // From the keyboard: Alt+Down opens, typed keys count, Enter is "=".
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(edit->DroppedDown());
    QTest::keyClicks(edit->Popup(), "*2");
    QTest::keyClick(edit->Popup(), Qt::Key_Return);
    EXPECT_EQ(edit->EditValue().value<TDecimal>().ToString(), QStringLiteral("84"));
    EXPECT_EQ(edit->text(), QStringLiteral("84"));

    // Escape closes and keeps the value the edit had.
    edit->DropDown();
    QTest::keyClicks(edit->Popup(), "+1");
    QTest::keyClick(edit->Popup(), Qt::Key_Escape);
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(edit->EditValue().value<TDecimal>().ToString(), QStringLiteral("84"));
    EXPECT_EQ(edit->text(), QStringLiteral("84"));

    // A division by zero posts nothing: the error shows, the value stays, C starts anew.
    edit->DropDown();
    QTest::keyClicks(edit->Popup(), "/0=");
    EXPECT_TRUE(edit->ErrorShown());
    EXPECT_EQ(edit->EditValue().value<TDecimal>().ToString(), QStringLiteral("84"));
    key(*edit, "C")->click();
    QTest::keyClicks(edit->Popup(), "7=");
    EXPECT_EQ(edit->EditValue().value<TDecimal>().ToString(), QStringLiteral("7"));
    EXPECT_FALSE(edit->ErrorShown());

    edit->setReadOnly(true);
    EXPECT_FALSE(edit->DropDown());
}

TClientDataSet* listRows(QObject* parent)
{
    auto* ds = new TClientDataSet(parent);
    ds->FieldDefs().Add(QStringLiteral("id"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("name"), ftString, 20);
    ds->CreateDataSet();
    for (int i = 1; i <= 3; ++i) {
        ds->Append();
        ds->FieldByName(QStringLiteral("id"))->SetAsInteger(i * 10);
        ds->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("N%1").arg(i));
        ds->Post();
    }
    return ds;
}

// The combo's drop-down as the user (and QComboBox's public interface) reaches it.
QComboBox* asCombo(TLookupCombo* combo)
{
    return combo;
}

TEST(LookupDropDown, ASizeableListKeepsTheSizeTheUserGaveIt)
{
    QWidget window;
    TDataSource source;
    source.SetDataSet(listRows(&window));
    auto* plain = new TLookupCombo(&window);
    auto* sizeable = new TLookupCombo(&window);
    for (TLookupCombo* combo : {plain, sizeable}) {
        combo->SetKeyFieldName(QStringLiteral("id"));
        combo->SetListFieldName(QStringLiteral("name;id"));
        combo->SetListSource(&source);
    }
    sizeable->Sizeable = true;
    sizeable->move(0, 40);
    window.resize(300, 300);
    window.show();
    QApplication::setActiveWindow(&window);

    asCombo(plain)->showPopup();
    EXPECT_EQ(plain->SizeGrip(), nullptr);
    asCombo(plain)->hidePopup();

    asCombo(sizeable)->showPopup();
    QWidget* list = sizeable->DropDownWindow();
    QSizeGrip* grip = sizeable->SizeGrip();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(grip, nullptr);
    EXPECT_TRUE(grip->isVisible());
    EXPECT_EQ(grip->geometry().bottomRight(), list->rect().bottomRight()); // in the corner
    const QSize before = list->size();
    // The user drags the grip 60 to the right and 40 down.
    const QPoint from = grip->rect().center();
    QTest::mousePress(grip, Qt::LeftButton, {}, from);
    QTest::mouseMove(grip, from + QPoint(60, 40));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, from + QPoint(60, 40));
    const QSize chosen = list->size();
    EXPECT_EQ(chosen, before + QSize(60, 40));
    EXPECT_EQ(grip->geometry().bottomRight(), list->rect().bottomRight()); // the grip follows
    asCombo(sizeable)->hidePopup();
    // The next drop-down comes back at the chosen size.
    asCombo(sizeable)->showPopup();
    EXPECT_EQ(sizeable->DropDownWindow()->size(), chosen);
    asCombo(sizeable)->hidePopup();
}

// Cell editors as the grid wraps them: a look-up combo over a list source, a memo popup and
// the calculator keypad.
class PopupDelegate : public QStyledItemDelegate
{
public:
    explicit PopupDelegate(TDataSource* list)
        : m_list(list)
    {
    }
    std::function<bool(QString&, bool)> memoWindow;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        switch (index.column()) {
        case 0: {
            auto* combo = new TLookupCombo(parent);
            combo->SetKeyFieldName(QStringLiteral("id"));
            combo->SetListFieldName(QStringLiteral("name"));
            combo->SetListSource(m_list);
            return combo;
        }
        case 1: {
            auto* memo = new TMemoPopup(parent);
            memo->Editor = memoWindow;
            return memo;
        }
        default:
            return new TCalcEdit(parent);
        }
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QVariant v = index.data(Qt::EditRole);
        if (auto* combo = qobject_cast<TLookupCombo*>(editor))
            combo->SetEditValue(v);
        else if (auto* e = qobject_cast<TKitEdit*>(editor))
            e->SetEditValue(v);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QVariant v;
        if (auto* combo = qobject_cast<TLookupCombo*>(editor)) {
            v = combo->EditValue();
        } else if (auto* e = qobject_cast<TKitEdit*>(editor)) {
            if (!e->PostEditValue())
                return;
            v = e->EditValue();
        }
        if (v.metaType() == QMetaType::fromType<TDecimal>())
            v = v.value<TDecimal>().ToString();
        model->setData(index, v, Qt::EditRole);
    }

private:
    TDataSource* m_list;
};

TEST(KitPopupsInTableView, LookupMemoAndKeypadWriteTheirCells)
{
    QWidget holder;
    TDataSource source;
    source.SetDataSet(listRows(&holder));
    QStandardItemModel model(1, 3);
    model.setData(model.index(0, 0), 20);
    model.setData(model.index(0, 1), QStringLiteral("alt\nzweite"));
    model.setData(model.index(0, 2), QStringLiteral("5"));
    QTableView view;
    PopupDelegate delegate(&source);
    QString memoSeen;
    delegate.memoWindow = [&](QString& text, bool) {
        memoSeen = text;
        text = QStringLiteral("neu\nund mehr");
        return true;
    };
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.show();
    QApplication::setActiveWindow(&view);

    auto edit = [&](int column, const std::function<void(QWidget*)>& work, bool commit = true) {
        const QModelIndex index = model.index(0, column);
        view.setCurrentIndex(index);
        view.edit(index);
        QWidget* editor = view.indexWidget(index);
        if (!editor) {
            editor = QApplication::focusWidget();
            while (editor && editor->parentWidget() != view.viewport())
                editor = editor->parentWidget();
        }
        ASSERT_NE(editor, nullptr);
        work(editor);
        if (commit)
            Q_EMIT delegate.commitData(editor);
        Q_EMIT delegate.closeEditor(editor, QAbstractItemDelegate::NoHint);
    };

    // The look-up combo shows the cell's key as its row and writes the key it moves to.
    edit(0, [](QWidget* w) {
        auto* combo = qobject_cast<TLookupCombo*>(w);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->currentText(), QStringLiteral("N2"));
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(combo->currentText(), QStringLiteral("N3"));
    });
    EXPECT_EQ(model.data(model.index(0, 0)), QVariant(30));

    // The memo popup edits the whole text, not only the shown first line.
    edit(1, [](QWidget* w) {
        auto* memo = qobject_cast<TMemoPopup*>(w);
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->text(), QStringLiteral("alt"));
        memo->ClickButton(0);
    });
    EXPECT_EQ(memoSeen, QStringLiteral("alt\nzweite"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("neu\nund mehr"));
    // A memo window that is cancelled writes nothing.
    delegate.memoWindow = [](QString& text, bool) {
        text = QStringLiteral("verworfen");
        return false;
    };
    edit(1, [](QWidget* w) { qobject_cast<TMemoPopup*>(w)->ClickButton(0); });
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("neu\nund mehr"));
    // No memo window installed: the click reports the error and writes nothing.
    delegate.memoWindow = nullptr;
    QStringList errors;
    EventBoundary::OnException = [&](const Exception& e) { errors << e.Message(); };
    edit(1, [](QWidget* w) { qobject_cast<TMemoPopup*>(w)->ClickButton(0); });
    EventBoundary::OnException = nullptr;
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("neu\nund mehr"));

    // The keypad computes from the cell's value.
    edit(2, [](QWidget* w) {
        auto* calc = qobject_cast<TCalcEdit*>(w);
        ASSERT_NE(calc, nullptr);
        ASSERT_TRUE(calc->DropDown());
        QTest::keyClicks(calc->Popup(), "*8=");
    });
    EXPECT_EQ(model.data(model.index(0, 2)), QVariant(QStringLiteral("40")));
}

} // namespace
