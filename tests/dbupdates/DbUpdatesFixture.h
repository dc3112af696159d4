#pragma once
// A database with update scripts, the update window on it and a log table that the
// scripts and the row-id statements write into, so a test sees what ran and in which order.
#include "System/UDbUpdates.h"
#include "tests/system/SystemFixture.h"

#include "Komponenten/ImExp/UImpExp.h"
#include "Komponenten/UQorTaskDialog.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "rtl/UQorRtl.Constants.h"

#include "Komponenten/Controls/QorTreeList.h"
#include "platform/grid/TreeListNode.h"

#include <QPushButton>
#include <QStringList>

using UQorRtl::Constants::TavrinClientVersion;

class DbUpdatesTest : public SystemTest
{
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        UQorTaskDialog::Initialize();
        m_savedClient = TavrinClientVersion;
        TavrinClientVersion = QStringLiteral("26.01.00.00");
        db.exec("UPDATE settings SET s_inha = '26.01.00.00' WHERE s_vari = 'TavrinVersion'");
        db.exec("CREATE TABLE runlog (seq serial PRIMARY KEY, what text NOT NULL)");
        db.exec("CREATE TABLE t (v integer)");
        // The row-id statements leave a trace in the log as well.
        for (const char* name : {"DBRID_Execute", "DBRID_ExecuteQuick", "DBRID_DBUpdateBeforeAll"})
            db.exec(QStringLiteral("UPDATE systemsqlstatement SET sql_sql = sql_sql || E'\\nINSERT INTO runlog (what) VALUES (''%1'');' "
                                   "WHERE sql_name = '%1'")
                        .arg(QLatin1String(name)));
        // The version row was changed by plain SQL, so settings cached earlier are dropped before
        // the window reads them.
        TDM1::Cache_ClearSettingCache();
        CurrentRights().DoAdmin(true, false);
        // The admin login has to get through without this prompt, so a call fails the test and
        // hands back no password.
        TFormDBUpdates::AskUpdatePassword = [](const QString&, bool* ok) {
            ADD_FAILURE() << "the update login asked for a password";
            *ok = false;
            return QString();
        };
        opened.clear();
        TFormDBUpdates::OpenUrl = [this](const QString& url) { opened << url; };
    }

    void TearDown() override
    {
        // Deleting null does nothing, so tests that close the window themselves set form to null
        // to avoid a second delete here.
        delete form;
        TavrinClientVersion = m_savedClient;
        UQorTaskDialog::Finalize();
        SystemTest::TearDown();
    }

    // One script row; sql may be null.
    void AddScript(const QString& id, const QString& parent, const QVariant& sql, const QString& more = {})
    {
        db.exec(QStringLiteral("INSERT INTO dbupdates (upd_id, upd_parent, upd_bez, upd_sql, upd_minver) VALUES (%1, %2, %3, %4, "
                               "'26.01.00.00')")
                    .arg(Lit(id), parent.isEmpty() ? QStringLiteral("NULL") : Lit(parent), Lit(QStringLiteral("Update ") + id),
                         sql.isNull() ? QStringLiteral("NULL") : Lit(sql.toString())));
        // The text in more is spliced in as raw assignments, such as upd_noerr = true, and runs
        // after the insert, so it can also override upd_minver.
        if (!more.isEmpty())
            db.exec(QStringLiteral("UPDATE dbupdates SET %1 WHERE upd_id = %2").arg(more, Lit(id)));
    }

    // Makes an SQL literal by doubling the quotes: O'Neil becomes 'O''Neil'.
    static QString Lit(const QString& s)
    {
        QString q = s;
        q.replace(u'\'', QStringLiteral("''"));
        return u'\'' + q + u'\'';
    }

    TFormDBUpdates* OpenForm()
    {
        form = TForm::Create<TFormDBUpdates>(nullptr);
        return form;
    }

    bool Done(const QString& id) { return !db.scalar(QStringLiteral("SELECT upd_donedat FROM dbupdates WHERE upd_id = %1").arg(Lit(id))).isNull(); }

    QStringList Log()
    {
        QStringList out;
        const int n = db.count("SELECT * FROM runlog");
        // Fetches one value per query with the row number as offset; ordering by seq keeps the
        // rows in place between queries.
        for (int i = 0; i < n; ++i)
            out << db.scalar(QStringLiteral("SELECT what FROM runlog ORDER BY seq OFFSET %1 LIMIT 1").arg(i)).toString();
        return out;
    }

    void SetStatement(const QString& name, const QString& sql)
    {
        // Deleting first leaves one row for the name whether or not it existed before.
        db.exec(QStringLiteral("DELETE FROM systemsqlstatement WHERE sql_name = %1").arg(Lit(name)));
        db.exec(QStringLiteral("INSERT INTO systemsqlstatement (sql_name, sql_sql) VALUES (%1, %2)").arg(Lit(name), Lit(sql)));
    }

    QString ShownTexts() const
    {
        QStringList texts;
        for (const TShownDialog& d : answers.shown)
            texts << d.Title + u'|' + d.Text;
        return texts.join(QStringLiteral("\n----\n"));
    }

    TFormDBUpdates* form = nullptr;
    QStringList opened;

private:
    QString m_savedClient;
};
