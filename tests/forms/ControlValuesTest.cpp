// Reading and writing control values by class: every registered kind read and written,
// write protection, not-found errors and the call-path steps.
#include "Komponenten/TavrinUtils.ControlValues.h"
#include "Komponenten/TavrinUtils.Rtf.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "rtl/UQorRtl.Exception.h"
#include "tests/forms/TestGrid.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

using namespace TavrinUtils;

namespace {

// Reads a value that must be readable. A false answer is recorded as a failure, but the test goes
// on with whatever v holds.
QVariant read(QObject* control, const QString& subName = {}, TGetControlValueOptions options = {})
{
    QVariant v;
    EXPECT_TRUE(GetControlValue(v, control, subName, options));
    return v;
}

TEST(ControlValues, QtControlsReadAndWrite)
{
    // Owns the controls created below and deletes them at the end of the test.
    QWidget form;
    auto* edit = new QLineEdit(&form);
    auto* memo = new QPlainTextEdit(&form);
    auto* check = new QCheckBox(&form);
    auto* pickCode = new QComboBox(&form);
    // The object name decides how a combo box is read, so the two boxes differ in nothing else.
    pickCode->setObjectName("cbStatus");
    auto* pickIndex = new QComboBox(&form);
    pickIndex->setObjectName("cbArt");
    for (QComboBox* pick : {pickCode, pickIndex})
        pick->addItems({"A", "B", "C"});
    auto* date = new QDateEdit(&form);
    auto* number = new QDoubleSpinBox(&form);
    auto* tabs = new QTabWidget(&form);
    auto* pageA = new QWidget;
    // The pages need names, because a tab control reads as the object name of its current page and
    // not as the title on the tab.
    pageA->setObjectName("tsA");
    auto* pageB = new QWidget;
    pageB->setObjectName("tsB");
    tabs->addTab(pageA, "A");
    tabs->addTab(pageB, "B");
    auto* label = new QLabel("Beschriftung", &form);

    EXPECT_TRUE(SetControlValue("abc", edit));
    EXPECT_EQ(read(edit), "abc");
    EXPECT_TRUE(SetControlValue("x", memo));
    // Without an option, a memo keeps its text and gets the new value as another line;
    // scvClearField below replaces the text instead.
    EXPECT_TRUE(SetControlValue("abc", memo));
    EXPECT_EQ(read(memo), "x\nabc");
    EXPECT_TRUE(SetControlValue("neu", memo, {}, scvClearField));
    EXPECT_EQ(read(memo), "neu");
    check->setChecked(true);
    EXPECT_EQ(read(check), true);
    EXPECT_FALSE(SetControlValue(false, check)); // check boxes are not written
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(SetControlValue("B", pickCode));
    // Both boxes are written by text. "C" is the third entry, so pickIndex reads back as 2: the
    // value read is not the value to write.
    EXPECT_TRUE(SetControlValue("C", pickIndex));
    EXPECT_EQ(read(pickCode), "B");   // name contains "Stat": the text
    EXPECT_EQ(read(pickIndex), 2);    // otherwise the index
    EXPECT_TRUE(SetControlValue(QDate(2024, 2, 29), date));
    EXPECT_EQ(read(date), QDate(2024, 2, 29));
    date->setDate(QDate(1905, 5, 1));
    EXPECT_TRUE(read(date).isNull()); // before 1910: no date
    EXPECT_TRUE(SetControlValue(1.5, number));
    EXPECT_EQ(read(number), 1.5);
    tabs->setCurrentWidget(pageB);
    EXPECT_EQ(read(tabs), "tsB");
    // A tab control can be read but not written, and this is answered with false, not with an
    // exception.
    EXPECT_FALSE(SetControlValue("tsA", tabs));
    EXPECT_EQ(read(label), "Beschriftung");
    EXPECT_FALSE(SetControlValue("x", label));

    // Write protection raises an error by default, and the option writes in spite of it.
    edit->setReadOnly(true);
    EXPECT_THROW(SetControlValue("no", edit), EQorException);
    EXPECT_TRUE(SetControlValue("yes", edit, {}, scvAllowAccessToReadOnlyFields));
    EXPECT_EQ(edit->text(), "yes");
}

TEST(ControlValues, UnknownWidgetsResolveThroughTheirParent)
{
    QLineEdit edit("im Panel");
    edit.setObjectName("edPanel");
    auto* unknown = new QWidget(&edit); // not registered: the parent answers
    EXPECT_EQ(read(unknown), "im Panel");

    // It has no parent that could answer in its place, so the search ends without a result.
    QObject plain;
    plain.setObjectName("nothing");
    QVariant v;
    EXPECT_FALSE(GetControlValue(v, &plain));
    try {
        // With the option, the missing control becomes an exception. Its message starts with the
        // call path, made of function, class, object name and sub name, and then names the
        // control.
        GetControlValue(v, &plain, "Feld", gcvErrorIfNotFound);
        FAIL();
    } catch (const EQorException& e) {
        EXPECT_TRUE(e.Message().contains("Control \"nothing.Feld\" nicht gefunden: Value wurde nicht gelesen (NULL)"))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().startsWith("GetControlValue QObject nothing Feld")) << e.Message().toStdString();
    }
    EXPECT_FALSE(SetControlValue(1, &plain));
    try {
        // The second option leaves the call path out, so the message must equal the bare text.
        SetControlValue(1, &plain, {}, scvErrorIfNothingSet | scvNotAddSourceToException);
        FAIL();
    } catch (const EQorBaseUserNotify& e) {
        EXPECT_EQ(e.Message(), "Control \"nothing\" nicht gefunden: Value wurde nicht gesetzt");
    }
}

// Gives each test an open dataset with one record and a data source connected to it.
class DataValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.SetName("cdsKunde");
        cds.FieldDefs().Add("name", ftString, 40);
        cds.FieldDefs().Add("betrag", ftFloat);
        cds.FieldDefs().Add("notiz", ftString, 200);
        // The RTF twin of notiz, found by its name; it is null in the record until a test fills
        // it.
        cds.FieldDefs().Add("notiz_rtf", ftString, 2000);
        cds.CreateDataSet();
        cds.AppendRecord({"Meier", 2.5, "alt", QVariant()});
        source.SetDataSet(&cds);
    }

    // Declared before the source that refers to it, so it is destroyed after it.
    TClientDataSet cds;
    TDataSource source;
};

TEST_F(DataValues, FieldsDatasetsAndDataSources)
{
    // The sub name selects the field, and the way through the data source leads to the same
    // record.
    EXPECT_EQ(read(&cds, "name"), "Meier");
    EXPECT_EQ(read(&source, "betrag"), 2.5);
    QVariant v;
    EXPECT_FALSE(GetControlValue(v, &cds, "fehlt"));
    EXPECT_THROW(GetControlValue(v, &cds, "fehlt", gcvErrorIfNotFound), EQorException);

    EXPECT_TRUE(SetControlValue("Müller", &source, "name"));
    EXPECT_EQ(cds.FieldByName("name")->AsString(), "Müller");
    // A field passed directly needs no sub name, and a null value clears it.
    EXPECT_TRUE(SetControlValue(QVariant(), cds.FieldByName("betrag")));
    EXPECT_TRUE(cds.FieldByName("betrag")->IsNull());
    EXPECT_FALSE(SetControlValue("x", &cds, "fehlt"));

    // A source without a dataset raises an error even without gcvErrorIfNotFound, unlike a missing
    // field.
    TDataSource empty;
    EXPECT_THROW(GetControlValue(v, &empty, "name"), EQorException);
}

TEST_F(DataValues, ReadOnlyFieldAndDatasetAreRefusedUnlessAllowed)
{
    cds.FieldByName("name")->SetReadOnly(true);
    try {
        SetControlValue("x", &cds, "name");
        FAIL();
    } catch (const EQorException& e) {
        EXPECT_TRUE(e.Message().contains("schreibgeschützt")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().startsWith("SetControlValue TClientDataSet cdsKunde name")) << e.Message().toStdString();
    }
    EXPECT_EQ(cds.FieldByName("name")->AsString(), "Meier");
    EXPECT_TRUE(SetControlValue("frei", &cds, "name", scvAllowAccessToReadOnlyFields));
    EXPECT_EQ(cds.FieldByName("name")->AsString(), "frei");
    EXPECT_TRUE(cds.FieldByName("name")->ReadOnly()); // the protection itself stays

    // Finishes the change made above before the dataset itself is locked.
    cds.Post();
    // Lifted so that the refusal below can come only from the dataset's own protection.
    cds.FieldByName("name")->SetReadOnly(false);
    cds.SetReadOnly(true);
    try {
        SetControlValue("y", cds.FieldByName("name"));
        FAIL();
    } catch (const EQorException& e) {
        EXPECT_TRUE(e.Message().contains("schreibgeschützt")) << e.Message().toStdString();
        // The actual refusal is the inner exception, and the outer one adds the call path. ASSERT,
        // since the next line uses the pointer.
        ASSERT_NE(e.InnerException(), nullptr);
        EXPECT_TRUE(e.InnerException()->InheritsFrom("EQorBaseUserNotify"));
    }

    // With scvShowException the error is shown and answered false.
    QStringList shown;
    // Takes the place of the dialog: notes the text and gives the default answer, so that nobody
    // has to click.
    UQorDialogAnswerer::Install([&](const TShownDialog& d) {
        shown << d.Text;
        return TDialogAnswer{d.DefaultResult};
    });
    EXPECT_FALSE(SetControlValue("z", &cds, "name", scvShowException));
    // Removed before shown goes out of scope, because the handler holds a reference to it.
    UQorDialogAnswerer::Install({});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("SetControlValue TClientDataSet cdsKunde name\r\n")) << shown[0].toStdString();
}

TEST_F(DataValues, CalculatedFieldsAndInactiveDatasets)
{
    TClientDataSet calc;
    calc.FieldDefs().Add("a", ftInteger);
    // Created before the dataset is opened, and marked as calculated.
    auto* field = calc.CreateField<TIntegerField>("c");
    field->SetCalculated(true);
    calc.CreateDataSet();
    calc.AppendRecord({1});
    // The option turns the error for a calculated field into a plain false.
    EXPECT_FALSE(SetControlValue(5, field, {}, scvIgnoreCalcFields));
    EXPECT_THROW(SetControlValue(5, field), EQorException);
    // "a" is an ordinary field, so the error below is due to the closed dataset alone.
    calc.Close();
    try {
        SetControlValue(5, &calc, "a");
        FAIL();
    } catch (const EQorException& e) {
        EXPECT_TRUE(e.Message().contains("kein aktiver Datensatz")) << e.Message().toStdString();
    }
}

TEST_F(DataValues, RichEditTakesTheRtfTwinAndAppends)
{
    QTextEdit rich;
    // A rich edit cannot be written without the source field, the fifth argument.
    EXPECT_THROW(SetControlValue("x", &rich), EQorException); // no source field
    cds.Edit();
    // The text passed below is "plain", but the control shows "fett?": a filled twin takes
    // precedence over the value.
    cds.FieldByName("notiz_rtf")->SetAsString(RTFFromString("fett?"));
    EXPECT_TRUE(SetControlValue("plain", &rich, {}, {}, cds.FieldByName("notiz")));
    EXPECT_EQ(rich.toPlainText(), "fett?");
    EXPECT_TRUE(SetControlValue("plain", &rich, {}, {}, cds.FieldByName("notiz")));
    EXPECT_EQ(rich.toPlainText(), "fett?\nfett?"); // appended after the current text
    QTextEdit plainOnly;
    // name has no RTF twin, so the passed text itself is used.
    EXPECT_TRUE(SetControlValue("nur Text", &plainOnly, {}, {}, cds.FieldByName("name")));
    EXPECT_EQ(plainOnly.toPlainText(), "nur Text");
    rich.setReadOnly(true);
    try {
        SetControlValue("x", &rich, {}, {}, cds.FieldByName("notiz"));
        FAIL();
    } catch (const EQorException& e) {
        EXPECT_TRUE(e.Message().contains("schreibgeschützt")) << e.Message().toStdString();
    }
}

TEST(ControlValues, FullTextFilterOfAGridAndItsView)
{
    TTestFindGrid grid;
    grid.filter = "suche";
    // The view passes reading and writing on to its grid, and the sub name is compared without
    // case.
    TTestGridView view(&grid, nullptr);
    EXPECT_EQ(read(&grid, "FullTextFilter"), "suche");
    EXPECT_EQ(read(&view, "fulltextfilter"), "suche");
    EXPECT_TRUE(SetControlValue("neu", &view, "FullTextFilter"));
    EXPECT_EQ(grid.filter, "neu");
}

TEST(ControlValues, LaterControlsRegisterTheirOwnEntry)
{
    QPushButton button("OK");
    QVariant v;
    EXPECT_FALSE(GetControlValue(v, &button));
    // Registered for the base class and without a write function, the second part being empty. The
    // cast holds because the entry is used for objects of this class and those derived from it.
    TControlValueRegistry::Register(&QAbstractButton::staticMetaObject,
                                    {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
                                         value = static_cast<QAbstractButton*>(o)->text();
                                         return true;
                                     },
                                     {}});
    EXPECT_EQ(read(&button), "OK"); // found through the base class
    // The registry is shared by the whole process; an entry left behind would change the answers
    // for buttons in later tests.
    TControlValueRegistry::Unregister(&QAbstractButton::staticMetaObject);
    EXPECT_FALSE(GetControlValue(v, &button));
}

} // namespace
