/*
 * Gives a test a database session and a grid view filled by an SQL statement, and lets it check
 * the painted result as pixels or as recorded cell values. Open builds the chain of query, data
 * source and view and has to run before Paint. Paint empties the record and grabs the viewport; a
 * draw hook set by the test fills painted meanwhile, and Cell reads from it. PixelOf works on the
 * returned picture and needs no hook.
 */
#pragma once
// A grid view over a real query, painted offscreen; the cells as the painter hook left
// them are kept per (row, field name).
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/DataSource.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <QCoreApplication>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <gtest/gtest.h>

class GridOverQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TavrinUtils::InitializeDialogs();
        dm = ConnectTestSession(db);
    }
    void TearDown() override
    {
        // Messages queued during a paint are delivered while the view and the dialogs still exist.
        QCoreApplication::processEvents();
        // The view was given a raw pointer to the source and the source one to the query, so they
        // go in the reverse order of their creation.
        view.reset();
        source.reset();
        query.reset();
        TavrinUtils::FinalizeDialogs();
        dm.reset();
        EXPECT_TRUE(answers.ScriptDone());
    }

    void Open(const QString& sql)
    {
        query = std::make_unique<TQorQuery2>();
        query->SetSQL(sql);
        query->Open(false);
        source = std::make_unique<TDataSource>();
        source->SetDataSet(query.get());
        view = std::make_unique<TQorGridView>();
        view->SetName(QStringLiteral("tvStyle"));
        view->resize(900, 300);
        view->SetDataSource(source.get());
        view->CreateAllColumns();
        for (int i = 0; i < view->ColumnCount(); ++i)
            view->Column(i).Width = 80;
        view->ItemsChanged();
    }

    // Paints the whole view once; returns the picture of its viewport.
    QImage Paint()
    {
        painted.clear();
        const QPixmap shot = view->viewport()->grab();
        return shot.toImage();
    }

    QRgb PixelOf(const QImage& image, int row, const QString& fieldName)
    {
        // The point lies 2 pixels inside the cell's corner, scaled to the picture: a left edge of
        // 80 at ratio 2 gives x = 164.
        const int column = view->ColumnIndex(view->ColumnByFieldName(fieldName));
        const QRect r = view->CellRect(row, column);
        const qreal dpr = image.devicePixelRatio();
        return image.pixel(int((r.left() + 2) * dpr), int((r.top() + 2) * dpr));
    }

    struct TPaintedCell
    {
        QColor Brush;
        QColor Font;
        QFont TextFont;
        bool Handled = false;
    };
    static QString Key(int row, const QString& fieldName) { return QString::number(row) + u'|' + fieldName.toLower(); }
    const TPaintedCell& Cell(int row, const QString& fieldName)
    {
        const auto it = painted.constFind(Key(row, fieldName));
        if (it == painted.constEnd()) {
            ADD_FAILURE() << "cell not painted: " << Key(row, fieldName).toStdString();
            // Static, because the function returns a reference that has to outlive the call.
            static const TPaintedCell none;
            return none;
        }
        return *it;
    }

    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    ScriptedAnswerer answers;
    std::unique_ptr<TQorQuery2> query;
    std::unique_ptr<TDataSource> source;
    std::unique_ptr<TQorGridView> view;
    QMap<QString, TPaintedCell> painted;
};
