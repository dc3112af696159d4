// Documents of the document store in the preview: by id, through a document object and
// through a business object's standard document; the buttons follow the document-file
// rights and a click checks them again; the print menu with the reporting printers; the
// frame, caption and streaming registration of the panel.
#include "tests/docviewer/DocumentViewerFixture.h"

#include "Komponenten/Controls/QorControls.Buttons.h"
#include "Komponenten/Controls/QorControls.Panels.h"
#include "Komponenten/QorMainMenu.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "platform/ui/ClassRegistry.h"

#include <QMovie>

namespace {

// "viewer_user" may do everything with documents of type LS except printing them.
const char* const kRights = R"SQL(
INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES ('viewer_user', 1);
INSERT INTO rules (ru_id, ru_bez, ru_type, ru_object, ru_action, ru_forbidden, ru_isactive) VALUES
    (901, 'Lieferscheine ohne Druck', 'DMSFILE', 'LS', 95, false, true);
INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) VALUES (1, 901);
CREATE TABLE kunde (dbrid serial PRIMARY KEY, ku_name varchar(80));
INSERT INTO kunde (dbrid, ku_name) VALUES (7, 'Muster');
)SQL";

} // namespace

class DocumentViewerDmsTest : public DocumentViewerTest
{
protected:
    void SetUp() override
    {
        DocumentViewerTest::SetUp();
        db.exec(kRights);
        CurrentRights().LoadRights(QStringLiteral("viewer_user"));
    }

    int Store(const QString& file, const QString& dokType)
    {
        TDokument doc;
        doc.AssignToRecNo("kunde", "7", nullptr, {}, false, true);
        return doc.AppendDokFromFile(file, true, dokType, false);
    }
};

TEST_F(DocumentViewerDmsTest, IdsAndObjectsSetTheButtonsFromTheDocumentRights)
{
    const int ls = Store(Picture("lieferschein.png", 40, 20, Qt::red), "LS");

    // The document object variant (through the id) and the business object variant.
    TQorClass kunde;
    kunde.SetSql("SELECT * FROM kunde");
    kunde.FSetSqlTable("kunde");
    kunde.Load();
    const std::function<void()> variants[] = {
        [&] { viewer->LoadDocument(ls); },
        [&] { viewer->LoadDocument(&kunde); },
        [&] {
            ASSERT_TRUE(TDokument::Instance().AssignToDokId(ls));
            viewer->LoadDocument(static_cast<TQorClass*>(&TDokument::Instance()));
        },
    };
    for (const auto& load : variants) {
        load();
        ASSERT_TRUE(Settled());
        QCoreApplication::processEvents();
        EXPECT_EQ(viewer->DocumentID(), ls);
        EXPECT_TRUE(Shown(viewer->Image()));
        EXPECT_EQ(viewer->Image()->Picture().size(), QSize(40, 20));
        EXPECT_FALSE(viewer->PrintButton()->isEnabled()) << "no print right for LS";
        EXPECT_TRUE(viewer->ExternItem()->Enabled());
        EXPECT_TRUE(viewer->OpenButton()->isEnabled());
        viewer->DisableDocument();
    }

    // The path variant enables print, but the click asks the rights again.
    const QString local = TDokument::Instance().DMSGetFile(QString());
    viewer->LoadDocument(local, ls);
    EXPECT_TRUE(viewer->PrintButton()->isEnabled());
    printers = {"A"};
    viewer->DoPrintPopup();
    auto* item = qobject_cast<TQorMenuItem*>(viewer->PrintPopup()->ItemByName("Printer0"));
    ASSERT_NE(item, nullptr);
    EXPECT_THROW(viewer->DoPrintItemClick(item), EUserRights);
    EXPECT_TRUE(printed.isEmpty());

    // Id 0 empties everything; an unknown id ends in the label.
    viewer->LoadDocument(0);
    EXPECT_EQ(viewer->Document(), QString());
    EXPECT_EQ(viewer->DocumentID(), 0);
    for (QWidget* w : {static_cast<QWidget*>(viewer->Image()), static_cast<QWidget*>(viewer->ErrorLabel()),
                       static_cast<QWidget*>(viewer->LoadImage()), static_cast<QWidget*>(viewer->FileLink())})
        EXPECT_FALSE(Shown(w)) << w->objectName().toStdString();
    for (QWidget* b : {static_cast<QWidget*>(viewer->PrintButton()), static_cast<QWidget*>(viewer->OpenButton()),
                       static_cast<QWidget*>(viewer->OpenInDMSButton())})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    viewer->LoadDocument(4711);
    EXPECT_TRUE(Shown(viewer->ErrorLabel()));
    EXPECT_EQ(viewer->ErrorLabel()->toolTip(), "pd_id 4711 nicht gefunden");

    // A business object without rows empties the preview.
    kunde.SetSql("SELECT * FROM kunde WHERE false");
    kunde.Load();
    viewer->LoadDocument(&kunde);
    EXPECT_FALSE(Shown(viewer->ErrorLabel()));
    EXPECT_EQ(viewer->DocumentID(), 0);
    // A stored script is opened only after the user agreed, whichever button opens it.
    const int script = Store(Bytes("aufraeumen.sh", "#!/bin/sh\nexit 0\n"), "LS");
    viewer->LoadDocument(script);
    EXPECT_TRUE(Shown(viewer->FileLink()));
    answers.Then(mrNo).Then(mrYes);
    viewer->DoOpen();
    EXPECT_TRUE(opened.isEmpty());
    viewer->DoOpenExtern();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(".sh"));
    EXPECT_EQ(answers.shown.size(), 2);

    // Nothing stored changed on the way.
    EXPECT_EQ(db.count("SELECT 1 FROM picndoku"), 2);
}

TEST_F(DocumentViewerDmsTest, PrintMenuMarksTheReportingPrinters)
{
    const int id = Store(Picture("rechnung.png", 20, 20, Qt::blue), "RE");
    db.exec(QString("INSERT INTO recnokeyword (r_reg_pname, r_dbrid, r_value, r_kategorie, r_descr) "
                    "SELECT 'drucker', dbrid, 'a*B', 'internal system usage', 'PrinterForReporting' FROM picndoku "
                    "WHERE pd_id = %1").arg(id));
    printers = {"A", "B", "C"};
    viewer->LoadDocument(id);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(viewer->PrintButton()->isEnabled());

    for (int popup = 0; popup < 2; ++popup) {
        viewer->DoPrintPopup();
        // The popup's own group lines aside, the printers are the items.
        QList<TMenuItem*> items;
        for (TMenuItem* i : viewer->PrintPopup()->Items()->Items())
            if (!i->IsLine())
                items << i;
        ASSERT_EQ(items.size(), 3) << "popup " << popup;
        const struct {
            const char* name;
            const char* caption;
            bool checked;
            bool isDefault;
        } expected[] = {{"Printer0", "A", true, true}, {"Printer1", "B", true, false}, {"Printer2", "C", false, false}};
        for (int i = 0; i < 3; ++i) {
            auto* item = qobject_cast<TQorMenuItem*>(items[i]);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->objectName(), expected[i].name);
            EXPECT_EQ(item->Caption(), expected[i].caption);
            EXPECT_EQ(item->DataString, expected[i].caption);
            EXPECT_EQ(item->Checked(), expected[i].checked) << expected[i].name;
            EXPECT_EQ(item->Default, expected[i].isDefault) << expected[i].name;
        }
    }
    viewer->PrintPopup()->ItemByName("Printer1")->Click();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].startsWith("B|"));

    // Without installed printers the menu offers the default printer.
    printers.clear();
    viewer->DoPrintPopup();
    EXPECT_EQ(viewer->PrintPopup()->ItemByName("Printer0"), nullptr);
    TMenuItem* fallback = viewer->PrintPopup()->ItemByName("DefaultPrinter");
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(qobject_cast<TQorMenuItem*>(fallback)->DataString, QString());
}

TEST_F(DocumentViewerDmsTest, FramePropertiesAndRegistration)
{
    EXPECT_EQ(TQorDocumentViewer().size(), QSize(185, 200));
    EXPECT_FALSE(viewer->TabStop());
    // The wait picture is the package's own animated resource.
    ASSERT_NE(viewer->LoadImage()->movie(), nullptr);
    EXPECT_TRUE(viewer->LoadImage()->movie()->isValid());
    EXPECT_GT(viewer->LoadImage()->movie()->frameCount(), 1);
    EXPECT_TRUE(ClassRegistry::IsStreamable(&TQorDocumentViewer::staticMetaObject));
    EXPECT_EQ(ClassRegistry::FindClass("TQorDocumentViewer"), &TQorDocumentViewer::staticMetaObject);
    EXPECT_NE(qobject_cast<IQorDocumentViewer*>(static_cast<QObject*>(viewer)), nullptr);

    // The frame kind follows _Border; the preview controls move over, they are not rebuilt.
    QLabel* label = viewer->ErrorLabel();
    viewer->ShowInfo("Hinweis");
    viewer->SetTextNr(-5);
    EXPECT_EQ(viewer->TextNr(), 0);
    viewer->SetTextNr(1234);
    EXPECT_EQ(viewer->TextNr(), 1234);
    viewer->SetBorder(false);
    EXPECT_NE(qobject_cast<TQorStandardPanel*>(viewer->Frame()), nullptr);
    EXPECT_EQ(viewer->Frame()->objectName(), "ViewerBorder");
    EXPECT_EQ(viewer->ErrorLabel(), label);
    EXPECT_EQ(label->parentWidget(), viewer->Frame());
    EXPECT_TRUE(Shown(label));
    EXPECT_EQ(viewer->TextNr(), 0);
    EXPECT_EQ(viewer->Caption(), QString());
    viewer->SetBorder(true);
    EXPECT_NE(qobject_cast<TQorGroupBox*>(viewer->Frame()), nullptr);
    EXPECT_EQ(label->parentWidget(), viewer->Frame());

    // Focus on a hidden panel fails with the diagnosis as a call-path step.
    try {
        viewer->SetFocus();
        ADD_FAILURE() << "focus on a hidden panel";
    } catch (const EQorException& e) {
        EXPECT_TRUE(e.Message().contains("TQorDocumentViewer")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(".SetFocus")) << e.Message().toStdString();
    }

    // An administrator sees "Dokument", and the file after a load.
    CurrentRights().LoadRights(TestDatabase::user());
    ASSERT_TRUE(CurrentRights().DoAdmin(true, false));
    TQorDocumentViewer admin(form);
    EXPECT_EQ(admin.Caption(), TavrinCommon::makeText(3053, "Dokument"));
    const int id = Store(Picture("x.png", 8, 8, Qt::red), "RE");
    admin.LoadDocument(id);
    EXPECT_EQ(admin.Caption(), admin.Document());
    EXPECT_FALSE(admin.Document().isEmpty());
    ASSERT_TRUE(Settled());
}
