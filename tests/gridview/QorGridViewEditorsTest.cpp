// In-place editors of the grid view: the editor description picks the edit control of the
// cell, typed values reach the field through it (Enter commits), a text that is no value
// writes nothing and names the column, a memo's lines survive the cell, buttons run their
// handler and a look-up row picked in the list is written at once.
#include "Komponenten/Controls/QorDBControls.Date.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBControls.Memo.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/Controls/QorTimeEdit.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/core/Timestamp.h"
#include "platform/ui/Form.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class QorGridViewEditorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.FieldDefs().Add(QStringLiteral("code"), ftString, 20);
        cds.FieldDefs().Add(QStringLiteral("day"), ftDate);
        cds.FieldDefs().Add(QStringLiteral("stamp"), ftDateTime);
        cds.FieldDefs().Add(QStringLiteral("clock"), ftTime);
        cds.FieldDefs().Add(QStringLiteral("span"), ftFloat);
        cds.FieldDefs().Add(QStringLiteral("kind"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("note"), ftMemo);
        cds.CreateDataSet();
        cds.AppendRecord({QStringLiteral("x"), QVariant(), QVariant(), QVariant(), QVariant(), 1,
                          QStringLiteral("line one\nline two")});
        cds.First();
        source.SetDataSet(&cds);
        kinds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        kinds.FieldDefs().Add(QStringLiteral("name"), ftString, 20);
        kinds.CreateDataSet();
        kinds.AppendRecord({1, QStringLiteral("eins")});
        kinds.AppendRecord({2, QStringLiteral("zwei")});
        kinds.AppendRecord({3, QStringLiteral("drei")});
        kindSource.SetDataSet(&kinds);
        form.resize(900, 200);
        view = new TQorGridView(&form);
        view->SetName(QStringLiteral("tvEdit"));
        view->resize(900, 200);
        view->SetDataSource(&source);
        view->CreateAllColumns();
        for (int i = 0; i < view->ColumnCount(); ++i)
            view->Column(i).Width = 120;
        view->ItemsChanged();
        form.show();
    }

    TGridColumn& Col(const char* field) { return *view->ColumnByFieldName(QLatin1String(field)); }
    QWidget* Open(const char* field)
    {
        view->SetFocusedRow(0);
        view->SetFocusedColumn(view->ColumnIndex(&Col(field)));
        return view->ShowEditor() ? view->Editor() : nullptr;
    }
    static void Key(QWidget* to, Qt::Key key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(to, &release);
    }

    TClientDataSet cds, kinds;
    TDataSource source, kindSource;
    TForm form;
    TQorGridView* view = nullptr;
};

TEST_F(QorGridViewEditorsTest, TypedValuesReachTheFieldThroughTheColumnsEditControl)
{
    struct Case
    {
        const char* field;
        const char* kind;
        const char* mask;
        const char* typed;
        const char* editorClass;
        QVariant expected;
    };
    const Case cases[] = {
        {"code", "mask", "00-00;1;_", "1234", "TQorEdit", QStringLiteral("12-34")},
        {"code", "button", "", "abc", "TQorEdit", QStringLiteral("abc")}, // no upper case unless asked
        {"day", "date", "", "24.12.2024", "TQorDateEdit", QDate(2024, 12, 24)},
        {"stamp", "date", "", "24.12.2024 13:45", "TQorDateEdit",
         QVariant::fromValue(*TTimestamp::WallClock(2024, 12, 24, (13 * 60 + 45) * 60 * qint64(1000000)))},
        {"clock", "time", "", "07:30", "TQorDateEdit", QVariant::fromValue(*TTimeOfDay::FromTime(QTime(7, 30)))},
        {"day", "date", "", "", "TQorDateEdit", QVariant()}, // an empty text clears the date
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        Col(c.field).Editor.Kind = QLatin1String(c.kind);
        Col(c.field).Editor.Properties[QStringLiteral("EditMask")] = QLatin1String(c.mask);
        QWidget* editor = Open(c.field);
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->inherits(c.editorClass)) << editor->metaObject()->className();
        auto* edit = qobject_cast<QLineEdit*>(editor);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        Key(edit, Qt::Key_Backspace);
        for (QChar ch : QString::fromLatin1(c.typed))
            Key(edit, Qt::Key(ch.toUpper().unicode()), QString(ch));
        Key(edit, Qt::Key_Return);
        EXPECT_FALSE(view->Editing());
        cds.Post();
        const QVariant value = cds.FieldByName(QLatin1String(c.field))->Value();
        EXPECT_EQ(value.isNull(), c.expected.isNull());
        if (!c.expected.isNull()) {
            if (c.expected.metaType() == QMetaType::fromType<TTimestamp>())
                EXPECT_EQ(cds.FieldByName(QLatin1String(c.field))->AsTimestamp(), c.expected.value<TTimestamp>());
            else
                EXPECT_EQ(value, c.expected) << value.toString().toStdString();
        }
    }
}

TEST_F(QorGridViewEditorsTest, ATextThatIsNoDateWritesNothingAndNamesTheColumn)
{
    cds.Edit();
    cds.FieldByName(QStringLiteral("day"))->SetValue(QDate(2020, 1, 2));
    cds.Post();
    Col("day").Editor.Kind = QStringLiteral("date");
    auto* edit = qobject_cast<TQorDateEdit*>(Open("day"));
    ASSERT_NE(edit, nullptr);
    edit->SetEditingText(QStringLiteral("31.02.2024"));
    edit->SetModifiedAfterEnter(true);
    Key(edit, Qt::Key_Return);
    EXPECT_TRUE(view->Editing()); // Enter does not commit a text that is no date
    try {
        view->HideEditor(true);
        FAIL() << "no error for a text that is no date";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("day"))) << e.what();
    }
    EXPECT_EQ(cds.FieldByName(QStringLiteral("day"))->Value(), QVariant(QDate(2020, 1, 2)));
    // The cell stays in editing with what was typed; leaving it without posting ends it.
    ASSERT_TRUE(view->Editing());
    EXPECT_EQ(edit->EditingText(), QStringLiteral("31.02.2024"));
    view->HideEditor(false);
    EXPECT_FALSE(view->Editing());
}

TEST_F(QorGridViewEditorsTest, SpanLookUpMemoAndButtonEditors)
{
    // Time span: days as a number.
    Col("span").Editor.Kind = QStringLiteral("timespan");
    auto* span = qobject_cast<TQorTimeEdit*>(Open("span"));
    ASSERT_NE(span, nullptr);
    span->SetTimeSpan(1.5);
    view->HideEditor(true);
    EXPECT_DOUBLE_EQ(cds.FieldByName(QStringLiteral("span"))->AsFloat(), 1.5);

    // Look-up: picking a row writes its key at once.
    TGridColumn& kind = Col("kind");
    kind.Editor.Kind = QStringLiteral("lookup");
    kind.Editor.Properties[QStringLiteral("ListSource")] = QVariant::fromValue<QObject*>(&kindSource);
    kind.Editor.Properties[QStringLiteral("KeyFieldNames")] = QStringLiteral("id");
    kind.Editor.Properties[QStringLiteral("ListFieldNames")] = QStringLiteral("name");
    auto* combo = qobject_cast<TQorLookupEdit*>(Open("kind"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->EditValue(), QVariant(1));
    EXPECT_EQ(combo->currentText(), QStringLiteral("eins"));
    Q_EMIT combo->activated(2);
    EXPECT_FALSE(view->Editing());
    EXPECT_EQ(cds.FieldByName(QStringLiteral("kind"))->AsInteger(), 3);

    // Memo: the cell never writes its one-line text back; the ellipsis opens the window.
    Col("note").Editor.Kind = QStringLiteral("memo");
    int popups = 0;
    view->OnBlobInitPopup = [&](QObject* sender, const TGridColumn& column) {
        EXPECT_EQ(sender, view);
        EXPECT_EQ(column.FieldName, QStringLiteral("note"));
        ++popups;
    };
    auto* memo = qobject_cast<TKitEdit*>(Open("note"));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    ASSERT_EQ(memo->ButtonCount(), 1);
    memo->ClickButton(0);
    EXPECT_EQ(popups, 1);
    view->HideEditor(true);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("note"))->AsString(), QStringLiteral("line one\nline two"));

    // Button edit: only visible buttons; a click runs the column's code with its object.
    static QObject* s_self = nullptr;
    static QObject* s_sender = nullptr;
    static int s_index = -1;
    TGridColumn& code = Col("code");
    code.Editor.Kind = QStringLiteral("button");
    code.Editor.Properties[QStringLiteral("Buttons")] =
        QVariantList{QVariantMap{{QStringLiteral("Kind"), QStringLiteral("glyph")}, {QStringLiteral("Visible"), false}},
                     QVariantMap{{QStringLiteral("Kind"), QStringLiteral("down")}, {QStringLiteral("Visible"), true}}};
    TQorColumnHandler::TButtonClickCode handler = [](QObject* self, QObject* sender, int index) {
        s_self = self;
        s_sender = sender;
        s_index = index;
    };
    code.Editor.Properties[QStringLiteral("OnButtonClickCode")] = qulonglong(quintptr(handler));
    code.Editor.Properties[QStringLiteral("OnButtonClickObject")] = QVariant::fromValue<QObject*>(&form);
    auto* button = qobject_cast<TKitEdit*>(Open("code"));
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->ButtonCount(), 1);
    button->ClickButton(0);
    EXPECT_EQ(s_self, &form);
    EXPECT_EQ(s_sender, view);
    EXPECT_EQ(s_index, 1); // the index in the column's button list
    view->HideEditor(false);
}

} // namespace

namespace {

// Enter in a date or time cell without typing writes nothing: the editor may show the value
// to the minute, the field keeps its seconds and microseconds and the record stays unposted.
TEST_F(QorGridViewEditorsTest, EnterWithoutTypingKeepsEveryDigitAndPostsNothing)
{
    const QVariant stamp = QVariant::fromValue(*TTimestamp::WallClock(2024, 3, 31, ((2 * 60 + 30) * 60 + 45) * qint64(1000000) + 123000));
    cds.Edit();
    cds.FieldByName(QStringLiteral("day"))->SetValue(QDate(1926, 2, 28));
    cds.FieldByName(QStringLiteral("stamp"))->SetValue(stamp);
    cds.FieldByName(QStringLiteral("clock"))->SetValue(QTime(3, 4, 5, 678));
    cds.FieldByName(QStringLiteral("span"))->SetValue(0.1);
    cds.Post();
    int posts = 0;
    cds.AfterPost = [&](TDataSet&) { ++posts; };
    struct Case
    {
        const char* field;
        const char* kind; // "" : the kit's plain editor
    };
    for (const Case& c : {Case{"day", "date"}, Case{"stamp", "date"}, Case{"clock", "time"}, Case{"span", ""}, Case{"kind", "calc"},
                          Case{"code", "combo"}}) {
        SCOPED_TRACE(std::string(c.field) + " " + c.kind);
        Col(c.field).Editor.Kind = QLatin1String(c.kind);
        const QVariant before = cds.FieldByName(QLatin1String(c.field))->Value();
        QWidget* editor = Open(c.field);
        ASSERT_NE(editor, nullptr);
        Key(editor, Qt::Key_Return);
        if (view->Editing())
            view->HideEditor(true);
        EXPECT_EQ(cds.State(), dsBrowse);
        const QVariant after = cds.FieldByName(QLatin1String(c.field))->Value();
        EXPECT_EQ(after, before) << after.toString().toStdString();
    }
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("stamp"))->AsTimestamp(), stamp.value<TTimestamp>()); // seconds and milliseconds kept
}

// Every stored editor kind gets an editor of its own: the calculator, the pick list, and a
// picture or progress cell that opens read only and writes nothing.
TEST_F(QorGridViewEditorsTest, StoredEditorKindsGetTheirEditors)
{
    struct Case
    {
        const char* field;
        const char* kind;
        const char* editorClass;
        bool readOnly;
    };
    const Case cases[] = {
        {"kind", "calc", "TCalcEdit", false},
        {"code", "combo", "TPickCombo", false},
        {"note", "image", "TQorEdit", true},
        {"kind", "progress", "TQorEdit", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Col(c.field).Editor.Kind = QLatin1String(c.kind);
        Col(c.field).Editor.Properties[QStringLiteral("Items")] = QStringList{QStringLiteral("rot"), QStringLiteral("grün")};
        QWidget* editor = Open(c.field);
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->inherits(c.editorClass)) << editor->metaObject()->className();
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            EXPECT_EQ(edit->isReadOnly(), c.readOnly);
        }
        const QVariant before = cds.FieldByName(QLatin1String(c.field))->Value();
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->setCurrentIndex(1);
            view->HideEditor(true);
            EXPECT_EQ(cds.FieldByName(QLatin1String(c.field))->Value(), QVariant(QStringLiteral("grün")));
            cds.Cancel();
            continue;
        }
        view->HideEditor(true);
        EXPECT_EQ(cds.FieldByName(QLatin1String(c.field))->Value(), before);
        EXPECT_EQ(cds.State(), dsBrowse);
    }
}

// One factory picks the editor by the field's type and the column's kind: the date kind
// edits a time field as a time, a date-time field with its time unless the column asks for
// the day alone. A kind nobody knows keeps the plain line edit and says so once, naming
// the column; the plain text kind says nothing.
TEST_F(QorGridViewEditorsTest, EditorsComeFromOneFactoryByFieldTypeAndKind)
{
    struct Case
    {
        const char* field;
        bool dateOnly;
        TDateEdit::TKind expected;
    };
    for (const Case& c : {Case{"day", false, TDateEdit::dkDate}, Case{"clock", false, TDateEdit::dkTime},
                          Case{"stamp", false, TDateEdit::dkDateTime}, Case{"stamp", true, TDateEdit::dkDate}}) {
        SCOPED_TRACE(std::string(c.field) + (c.dateOnly ? " day only" : ""));
        Col(c.field).Editor.Kind = QStringLiteral("date");
        Col(c.field).Editor.Properties[QStringLiteral("DateOnly")] = c.dateOnly;
        auto* edit = qobject_cast<TDateEdit*>(Open(c.field));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->Kind(), c.expected);
        view->HideEditor(false);
    }

    QStringList logged;
    view->OnLog = [&](const QString& text) { logged << text; };
    Col("code").Name = QStringLiteral("colCode");
    Col("code").Editor.Kind = QStringLiteral("text");
    QWidget* plain = Open("code");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->inherits("TQorEdit")) << plain->metaObject()->className();
    view->HideEditor(false);
    EXPECT_TRUE(logged.isEmpty()) << logged.join(u'|').toStdString();

    Col("code").Editor.Kind = QStringLiteral("wibble");
    QWidget* fallback = Open("code");
    ASSERT_NE(fallback, nullptr);
    EXPECT_NE(qobject_cast<QLineEdit*>(fallback), nullptr);
    view->HideEditor(false);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("colCode"))) << logged[0].toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("wibble"))) << logged[0].toStdString();
}

} // namespace
