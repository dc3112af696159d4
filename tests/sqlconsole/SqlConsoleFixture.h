#pragma once
// A shown SQL console on a fresh test database, with helpers to run text from its first
// tab and read the grid, the run log and the notice memo.
#include "tests/system/SystemFixture.h"

#include "System/UExecSql.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Heskel280/QorSQLMemo.h"
#include "platform/ui/Menus.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

class SqlConsoleTest : public SystemTest
{
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        form = TForm::Create<TFormSql>(nullptr);
        form->show();
        ProcessDeferred();
    }

    void TearDown() override
    {
        if (form) {
            form->OnRunWait = nullptr;
            form->OnFirstRows = nullptr;
            delete form.data();
        }
        ProcessDeferred();
        SystemTest::TearDown();
    }

    TQorDatabase& mainDb() { return dm->GetQorDatabase(); }
    TMenuItem* item(const char* name) { return form->MenuItem(QString::fromLatin1(name)); }

    // Puts the text into the first tab (caret at the start) and runs it with the sender.
    void run(QObject* sender, const QString& text)
    {
        form->MemoSql()->SetText(text);
        form->MemoSql()->SetSelection(0, 0);
        click(sender);
    }
    // As the window's event boundary: a refusal that showed its dialog ends quietly.
    void click(QObject* sender)
    {
        try {
            form->btSelectClick(sender);
        } catch (const EAbort&) {
        }
    }
    void select(const QString& text) { run(form->SelectButton(), text); }
    void exec(const QString& text) { run(form->ExecButton(), text); }

    QAbstractItemModel* grid() { return form->DBGrid()->model(); }
    int rows() { return grid()->rowCount(); }
    QVariant cell(int row, int column) { return grid()->data(grid()->index(row, column)); }
    QString header(int column) { return grid()->headerData(column, Qt::Horizontal).toString(); }
    QString log() { return form->LastErrors()->toPlainText(); }
    QString notices() { return form->NotifyMemo()->toPlainText(); }
    int execPid() { return form->ExecConnection().BackendPid(); }

    QPointer<TFormSql> form;
};
