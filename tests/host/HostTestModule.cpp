// A tiny module for the host tests: its entry point opens a form whose name and title
// show that it ran and which parameters it got.
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

extern "C" Q_DECL_EXPORT QWidget* HOSTTESTFORM(const QStringList& params)
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("FormHostTest"));
    form->setWindowTitle(QStringLiteral("Host-Test"));
    form->setProperty("params", params);
    auto* layout = new QVBoxLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Parameter: ") + params.join(QStringLiteral("; ")), form));
    form->resize(360, 160);
    form->show();
    return form;
}
