// Closing a form whose bound controls and query go down together: the query may have been
// created before or after its controls, and its dataset (closed as it is freed) must not
// call into controls of a form that is being torn down. Run sanitized, an access to a
// half-destroyed control or form fails the run.
#include "tests/controls/ControlsTestForm.h"

#include "Komponenten/Controls/QorDBControls.Memo.h"
#include "platform/data/Field.h"

#include <QPointer>
#include <type_traits>

namespace {

using FormClose = ControlsTest;

template <class T>
QWidget* boundControl(QWidget* form, TDataSource* source, const char* field)
{
    auto* c = new T(form);
    c->setObjectName(QStringLiteral("ctl"));
    c->SetDataField(QString::fromLatin1(field));
    c->SetDataSource(source);
    if constexpr (std::is_same_v<T, TQorDBLookupEdit>) {
        c->SetListSource(source);
        c->SetKeyFieldName(QStringLiteral("id"));
        c->SetListFieldName(QStringLiteral("fc_text"));
    }
    return c;
}

TEST_F(FormClose, BoundControlsAndTheirQueryGoDownInEitherOrder)
{
    db.exec("CREATE TABLE fc (dbrid serial PRIMARY KEY, id int, fc_text text, fc_ok boolean, fc_date date,"
            " fc_time time, fc_num numeric(12,2))");
    db.exec("INSERT INTO fc (id, fc_text, fc_ok, fc_date, fc_time, fc_num) VALUES"
            " (1, 'eins', true, '2024-12-24', '13:45', 1.5), (2, 'zwei', false, NULL, NULL, NULL)");
    using Make = QWidget* (*)(QWidget*, TDataSource*, const char*);
    struct Kind
    {
        const char* name;
        Make make;
        const char* field;
    } kinds[] = {
        {"TQorDBEdit", &boundControl<TQorDBEdit>, "fc_text"},
        {"TQorDBCheckBox", &boundControl<TQorDBCheckBox>, "fc_ok"},
        {"TQorDBDateEdit", &boundControl<TQorDBDateEdit>, "fc_date"},
        {"TQorDBTimeEdit", &boundControl<TQorDBTimeEdit>, "fc_time"},
        {"TQorDBPickEdit", &boundControl<TQorDBPickEdit>, "fc_text"},
        {"TQorDBMemo", &boundControl<TQorDBMemo>, "fc_text"},
        {"TQorDBCalcEdit", &boundControl<TQorDBCalcEdit>, "fc_num"},
        {"TQorDBLookupEdit", &boundControl<TQorDBLookupEdit>, "id"},
    };
    enum End { Delete, Free, CloseOnDelete };
    for (const Kind& kind : kinds) {
        for (bool queryFirst : {true, false}) {
            for (End end : {Delete, Free, CloseOnDelete}) {
                SCOPED_TRACE(std::string(kind.name) + (queryFirst ? " query first" : " control first") + " end "
                             + std::to_string(int(end)));
                auto* f = new TControlsForm();
                QPointer<TQorQuery2> q;
                QPointer<TDataSource> src;
                QPointer<QWidget> control;
                auto makeQuery = [&] {
                    q = new TQorQuery2(f);
                    q->SetSQL("SELECT * FROM fc ORDER BY id");
                    q->Open(false);
                };
                if (queryFirst)
                    makeQuery();
                src = new TDataSource(f);
                // The control shows the first row once the source meets its dataset.
                control = kind.make(f, src, kind.field);
                if (!queryFirst)
                    makeQuery();
                src->SetDataSet(q);
                f->show();
                q->Next();
                q->Edit(); // an open edit: closing the dataset cancels it
                ASSERT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
                switch (end) {
                case Delete:
                    delete f;
                    break;
                case Free:
                    f->Free();
                    break;
                case CloseOnDelete:
                    f->setAttribute(Qt::WA_DeleteOnClose);
                    f->close();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    break;
                }
                EXPECT_TRUE(q.isNull());
                EXPECT_TRUE(src.isNull());
                EXPECT_TRUE(control.isNull());
                EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
            }
        }
    }
    // Nothing of the torn-down forms wrote to the table.
    EXPECT_EQ(db.scalar("SELECT string_agg(fc_text, ',' ORDER BY id) FROM fc").toString(), QStringLiteral("eins,zwei"));
}

} // namespace
