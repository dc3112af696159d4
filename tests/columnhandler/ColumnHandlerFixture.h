/*
 * Builds a form with a query, a grid view and its column handler on a test database, and replaces
 * the parts around the handler with recorders. A test writes its rows, calls Open to run a
 * statement and create the columns, and then calls InitColumns itself. What the handler told the
 * viewer and the splitter is read from their public fields. Timers run on the manual clock, which
 * SetUp installs before the view exists and TearDown removes after the form is gone.
 */
#pragma once
// A list form over a real database for the column handler: a business query with field
// aliases, a grid view, a document preview and a splitter that record what they are told,
// a timer clock the test advances, and the three roles (user, admin user, administrator).
#include "Komponenten/Controls/QorColumnHandler.h"
#include "Komponenten/Controls/QorControls.Timer.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/UBrevantPackage.h"
#include "outside/Fendril280/UDokument.h"
#include "outside/Fendril280/UQorDocumentViewerIntf.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/data/DataSet.h"
#include "platform/ui/Form.h"
#include "platform/ui/Graphics.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTemporaryDir>
#include <QWidget>
#include <map>

class TRecordingViewer : public QWidget, public IQorDocumentViewer
{
    Q_OBJECT
    Q_INTERFACES(IQorDocumentViewer)
public:
    using QWidget::QWidget;
    // Clears info, so a message from an earlier record does not outlive a successful load; the
    // overload by number leaves info alone.
    void LoadDocument(TQorClass* businessObject) override
    {
        m_id = businessObject->AsInteger(QStringLiteral("pd_id"));
        loaded.append(m_id);
        info.clear();
    }
    void LoadDocument(int pdId) override { m_id = pdId; loaded.append(pdId); }
    // Forgets the shown document but keeps loaded and info, so a test that needs them empty has to
    // reset them.
    void DisableDocument() override
    {
        m_id = 0;
        ++disabled;
    }
    int DocumentID() const override { return m_id; }
    void ShowInfo(const QString& hintMessage) override
    {
        m_id = 0;
        info = hintMessage;
    }
    QList<int> loaded;
    int disabled = 0;
    QString info;

private:
    int m_id = 0;
};

class TRecordingSplitter : public QWidget, public IQorSplitter
{
    Q_OBJECT
    Q_INTERFACES(IQorSplitter)
public:
    using QWidget::QWidget;
    void OpenSplitter() override { closed = false; }
    void CloseSplitter() override { closed = true; }
    bool State_Closed() const override { return closed; }
    bool closed = false;
};

// Timers run on this clock: Advance fires every timer whose deadline has come, in order.
class TManualClock : public ITimerClock
{
public:
    // Starting a running timer replaces its deadline, which lets a new request push a pending load
    // back.
    void Start(TQorTimer* timer, int intervalMs) override { m_due[timer] = {m_now + intervalMs, intervalMs}; }
    void Stop(TQorTimer* timer) override { m_due.erase(timer); }
    bool IsRunning(const TQorTimer* timer) const override { return m_due.count(const_cast<TQorTimer*>(timer)) > 0; }
    // Each round picks the earliest deadline that is not past the end. With a 100 ms timer started
    // at 0, Advance(250) fires at 100 and 200 and stops at 250, leaving the next one due at 300.
    void Advance(qint64 ms)
    {
        const qint64 end = m_now + ms;
        for (;;) {
            TQorTimer* next = nullptr;
            qint64 at = end + 1;
            for (const auto& [t, d] : m_due)
                if (d.first <= end && d.first < at) {
                    next = t;
                    at = d.first;
                }
            if (!next)
                break;
            m_now = at;
            // The next deadline is set before the handler runs, so a Stop or Start inside it has
            // the last word. Set afterwards, it would put a stopped timer back.
            m_due[next].first = at + m_due[next].second; // Qt timers repeat
            next->Timer();
        }
        m_now = end;
    }

private:
    qint64 m_now = 0;
    std::map<TQorTimer*, std::pair<qint64, int>> m_due;
};

class ColumnHandlerFixture : public ::testing::Test
{
public:
    enum class Role { User, AdminUser, Administrator };

protected:

    void SetUp() override
    {
        TQorTimer::SetClock(&clock);
        TavrinCommon::SetLocalStoreFile(store.filePath("lastvalues.ini"));
        dm = ConnectTestSession(db);
        UBrevantPackage::PackageInitialize();
        ResetCurrentUser();
        SetRole(Role::User);
        TDM1::GetZ48Events(nullptr, true);
        db.exec("CREATE TABLE kunde (dbrid bigint NOT NULL DEFAULT nextval('record_dbrid_seq') PRIMARY KEY,"
                " ku_nr varchar(20), ku_name varchar(80), me varchar(10), adressename varchar(80), ku_gruppe_id integer,"
                " ku_memo text, ku_name_sort varchar(80))");
        // The query, view, viewer and splitter are all created with this form as owner; TearDown
        // deletes the form alone.
        form = new TForm;
        form->setObjectName("FormKunde");
        query = new TServSQL2(form);
        query->setObjectName("qKunde");
        view = new TQorGridView(form);
        view->SetName("tvKunde");
        view->resize(800, 300);
        handler = view->ColumnHandler();
        viewer = new TRecordingViewer(form);
        splitter = new TRecordingSplitter(form);
    }
    // The form goes first, while the session its objects use still exists. The clock is a member
    // of this fixture, so the global pointer to it must be cleared before the fixture is
    // destroyed.
    void TearDown() override
    {
        delete form;
        UBrevantPackage::PackageFinalize();
        ResetCurrentUser();
        dm.reset();
        TavrinCommon::SetLocalStoreFile({});
        TQorTimer::SetClock(nullptr);
        EXPECT_TRUE(answers.ScriptDone());
    }

    // AdminUser and Administrator load the rights of the same database user and differ only in
    // DoAdmin. The other two roles call UndoAdmin so that an earlier Administrator does not carry
    // over within a test.
    void SetRole(Role role)
    {
        if (role == Role::User) {
            CurrentRights().LoadRights(QStringLiteral("plain_user_without_role"));
            CurrentRights().UndoAdmin();
        } else {
            CurrentRights().LoadRights(TestDatabase::user());
            if (role == Role::Administrator)
                CurrentRights().DoAdmin(true);
            else
                CurrentRights().UndoAdmin();
        }
    }

    // A textNo of 0 or less, an empty hint and empty constraints are stored as NULL. The reload
    // makes TDM1 take up the new row.
    void Alias(const QString& field, const QString& constraints, int textNo = 0, const QString& hint = {})
    {
        db.exec(QStringLiteral("INSERT INTO fieldalias (fa_fieldname, fa_tablename, fa_textno, fa_hint, fa_constraints) "
                               "VALUES ('%1', 'kunde', %2, %3, %4)")
                    .arg(field, textNo > 0 ? QString::number(textNo) : QStringLiteral("NULL"),
                         hint.isEmpty() ? QStringLiteral("NULL") : "'" + hint + "'",
                         constraints.isEmpty() ? QStringLiteral("NULL") : "'" + constraints + "'"));
        TDM1::ReloadFieldAlias();
    }

    // Opens the statement and binds the view to it with a column per field.
    void Open(const QString& sql)
    {
        query->SetSql(sql);
        query->FSetSqlTable("kunde");
        query->Load();
        view->SetDataSource(query);
        handler->SetQuery(query);
        // Columns left by an earlier Open are removed before the new ones are made. Index 0 is
        // right each time because the remaining columns move up.
        while (view->ColumnCount() > 0)
            view->DeleteColumn(0);
        view->CreateAllColumns();
    }

    // For an unknown field the check fails but the test goes on with a dummy column, so callers
    // need no null test. The dummy is static, so changes made to it stay.
    TGridColumn& Col(const QString& field)
    {
        TGridColumn* c = view->ColumnByFieldName(field);
        EXPECT_NE(c, nullptr) << field.toStdString();
        static TGridColumn none;
        return c ? *c : none;
    }

    QStringList Events()
    {
        QStringList events;
        TDM1::GetZ48Events(&events, true);
        return events;
    }

    TManualClock clock;
    QTemporaryDir store;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
    TForm* form = nullptr;
    TServSQL2* query = nullptr;
    TQorGridView* view = nullptr;
    TQorColumnHandler* handler = nullptr;
    TRecordingViewer* viewer = nullptr;
    TRecordingSplitter* splitter = nullptr;
};
