// Typed fields: storage types, NULL handling and conversion errors.
#include "platform/data/DataSet.h"

#include <gtest/gtest.h>

namespace {

// Exercises typed fields through one dataset that has a column for each storage type under test.
// SetUp defines the columns, opens the dataset and appends, so a test starts on a new, unposted
// record and can write its fields at once. Tests that need another state leave this one through
// Post or Cancel. Values go in as text or variants and are read back through the typed accessors,
// which shows both conversion directions. GoogleTest builds a new fixture object per test, so
// nothing carries over.
class FieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The name is part of the error text compared in the FieldByName test.
        ds.SetName(QStringLiteral("dsTest"));
        // The order of definition fixes FieldNo and Index, so a new column belongs at the end.
        ds.FieldDefs().Add(QStringLiteral("s"), ftString, 20);
        ds.FieldDefs().Add(QStringLiteral("i"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("l"), ftLargeint);
        ds.FieldDefs().Add(QStringLiteral("f"), ftFloat);
        ds.FieldDefs().Add(QStringLiteral("b"), ftBoolean);
        ds.FieldDefs().Add(QStringLiteral("d"), ftDate);
        ds.FieldDefs().Add(QStringLiteral("dt"), ftDateTime);
        ds.FieldDefs().Add(QStringLiteral("blob"), ftBlob);
        ds.Open();
        ds.Append();
    }
    // FieldByName raises on an unknown name, so the result can be used without a null check.
    TField* F(const char* name) { return ds.FieldByName(QString::fromLatin1(name)); }
    TDataSet ds;
};

TEST_F(FieldTest, DefaultFieldsHaveTheClassOfTheirType)
{
    EXPECT_NE(dynamic_cast<TStringField*>(F("s")), nullptr);
    EXPECT_NE(dynamic_cast<TIntegerField*>(F("i")), nullptr);
    EXPECT_NE(dynamic_cast<TLargeintField*>(F("l")), nullptr);
    EXPECT_NE(dynamic_cast<TFloatField*>(F("f")), nullptr);
    EXPECT_NE(dynamic_cast<TBooleanField*>(F("b")), nullptr);
    EXPECT_NE(dynamic_cast<TDateField*>(F("d")), nullptr);
    EXPECT_NE(dynamic_cast<TDateTimeField*>(F("dt")), nullptr);
    EXPECT_NE(dynamic_cast<TBlobField*>(F("blob")), nullptr);
    // FieldNo counts from 1 and Index from 0; "i" is the second definition, hence 2 and 1.
    EXPECT_EQ(F("i")->FieldNo(), 2);
    EXPECT_EQ(F("i")->Index(), 1);
}

TEST_F(FieldTest, NewRecordIsNullAndNullReadsAsEmptyOrZero)
{
    for (TField* field : ds.Fields())
        EXPECT_TRUE(field->IsNull()) << field->FieldName().toStdString();
    // Qt compares a null and an empty QString as equal, so this does not tell the two apart.
    EXPECT_EQ(F("s")->AsString(), QString());
    EXPECT_EQ(F("i")->AsInteger(), 0);
    EXPECT_EQ(F("f")->AsFloat(), 0.0);
    EXPECT_FALSE(F("b")->AsBoolean());
    EXPECT_FALSE(F("dt")->AsDateTime().isValid());
}

TEST_F(FieldTest, ValuesAreStoredInTheFieldsType)
{
    F("i")->SetAsString(QStringLiteral(" 42 "));
    // 9000000000 is above the 32-bit maximum of 2147483647, so it survives only in 64-bit storage.
    F("l")->SetValue(QStringLiteral("9000000000"));
    F("f")->SetAsString(QStringLiteral("2,5"));
    F("b")->SetAsString(QStringLiteral("true"));
    F("d")->SetValue(QStringLiteral("2024-03-01"));
    F("dt")->SetValue(QDate(2024, 3, 1));
    F("s")->SetValue(17);
    // The variant's own type is checked: text went in, and an int has to be stored.
    EXPECT_EQ(F("i")->Value().typeId(), QMetaType::Int);
    EXPECT_EQ(F("i")->AsInteger(), 42);
    EXPECT_EQ(F("l")->AsLargeInt(), 9000000000LL);
    EXPECT_DOUBLE_EQ(F("f")->AsFloat(), 2.5);
    EXPECT_TRUE(F("b")->AsBoolean());
    EXPECT_EQ(F("d")->Value().toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(F("dt")->AsDateTime(), QDate(2024, 3, 1).startOfDay());
    EXPECT_EQ(F("s")->AsString(), QStringLiteral("17"));
    // 2.5 gives 3, whereas truncating or rounding halves to even would give 2.
    EXPECT_EQ(F("f")->AsInteger(), 3); // rounded, as a float read as integer
    // The text is formed from the stored boolean, so "true" comes back as "True".
    EXPECT_EQ(F("b")->AsString(), QStringLiteral("True"));
}

TEST_F(FieldTest, ClearAndEmptyTextMakeNullButAnEmptyStringStaysAString)
{
    // A value is set first so that the null below comes from the empty text and not from the new
    // record.
    F("i")->SetAsInteger(5);
    F("i")->SetAsString(QString());
    EXPECT_TRUE(F("i")->IsNull());
    // QString("") is empty but not null in Qt, and a string field keeps that difference.
    F("s")->SetAsString(QString(""));
    EXPECT_FALSE(F("s")->IsNull());
    F("s")->Clear();
    EXPECT_TRUE(F("s")->IsNull());
}

TEST_F(FieldTest, ImpossibleConversionsRaiseConvertErrorsAndKeepTheValue)
{
    F("i")->SetAsInteger(7);
    EXPECT_THROW(F("i")->SetAsString(QStringLiteral("abc")), EConvertError);
    // 3000000000 does not fit in 32 bits and has to raise instead of wrapping.
    EXPECT_THROW(F("i")->SetValue(3000000000LL), EConvertError);
    // Writing a fraction to an integer field raises, although reading a float field as integer
    // rounds.
    EXPECT_THROW(F("i")->SetValue(1.5), EConvertError);
    EXPECT_EQ(F("i")->AsInteger(), 7);
    EXPECT_THROW(F("b")->SetAsString(QStringLiteral("maybe")), EConvertError);
    EXPECT_THROW(F("d")->SetAsString(QStringLiteral("31.02.2024")), EConvertError);
    // Storing this text succeeds; the conversion fails later, on reading.
    F("s")->SetAsString(QStringLiteral("x1"));
    try {
        (void)F("s")->AsInteger();
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("x1")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("'s'")));
    }
}

TEST_F(FieldTest, SettingAFieldOutsideEditModeRaises)
{
    ds.Cancel();
    // AppendRecord also posts, so the dataset is back in browse state when the field is written.
    ds.AppendRecord({QStringLiteral("a"), 1});
    EXPECT_THROW(F("s")->SetAsString(QStringLiteral("b")), EDatabaseError);
    EXPECT_EQ(F("s")->AsString(), QStringLiteral("a"));
}

TEST_F(FieldTest, FieldByNameNamesTheDataSetAndFieldAndFindFieldReturnsNull)
{
    EXPECT_EQ(ds.FindField(QStringLiteral("nope")), nullptr);
    EXPECT_EQ(ds.FindField(QStringLiteral("S")), F("s")); // names are case-insensitive
    try {
        ds.FieldByName(QStringLiteral("nope"));
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("dsTest: Feld 'nope' nicht gefunden"));
    }
}

TEST_F(FieldTest, ValidateRejectsAndRestoresChangeNotifies)
{
    int changes = 0;
    // The handler already reads the new value through the field; when it throws, the field goes
    // back to 3.
    F("i")->OnValidate = [](TField& f) {
        if (f.AsInteger() < 0)
            throw EDatabaseError(QStringLiteral("negative"));
    };
    F("i")->OnChange = [&](TField&) { ++changes; };
    F("i")->SetAsInteger(3);
    EXPECT_THROW(F("i")->SetAsInteger(-1), EDatabaseError);
    EXPECT_EQ(F("i")->AsInteger(), 3);
    // Only the accepted 3 is counted, as a rejected value does not reach OnChange.
    EXPECT_EQ(changes, 1);
}

TEST_F(FieldTest, RequiredAndReadOnlyFields)
{
    F("s")->SetRequired(true);
    EXPECT_THROW(ds.Post(), EDatabaseError);
    // A failed Post leaves the record in insert state, so the missing value can be filled in and
    // posted again.
    EXPECT_EQ(ds.State(), dsInsert);
    F("s")->SetAsString(QStringLiteral("ok"));
    ds.Post();
    EXPECT_EQ(ds.State(), dsBrowse);
    F("i")->SetReadOnly(true);
    // With the dataset in edit state, the error below can come only from the read-only field.
    ds.Edit();
    EXPECT_THROW(F("i")->SetAsInteger(1), EDatabaseError);
}

TEST_F(FieldTest, OldValueIsTheStoredValueWhileEditing)
{
    F("i")->SetAsInteger(1);
    ds.Post();
    ds.Edit();
    F("i")->SetAsInteger(2);
    EXPECT_EQ(F("i")->OldValue().toInt(), 1);
    EXPECT_EQ(F("i")->AsInteger(), 2);
    EXPECT_TRUE(ds.Modified());
}

} // namespace
