// A tiny module for the host tests. Its entry points open a form that shows which
// parameters it got, ask the user a question, open a form that refuses to close (as one
// with unsaved data does) and fail with an exception.
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "platform/core/Exception.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <stdexcept>

namespace {

class TRefusingForm : public QWidget
{
protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (property("mayClose").toBool())
            event->accept();
        else
            event->ignore();
    }
};

} // namespace

extern "C" QWidget* HOSTTESTFORM(const QStringList& params)
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("FormHostTest"));
    form->setWindowTitle(QStringLiteral("Host-Test"));
    form->setProperty("params", params);
    auto* layout = new QVBoxLayout(form);
    auto* label = new QLabel(form);
    label->setTextFormat(Qt::PlainText);
    label->setText(QStringLiteral("Parameter: ") + params.join(QStringLiteral("; ")));
    layout->addWidget(label);
    form->resize(360, 160);
    form->show();
    return form;
}

// Asks through the dialog facade and reports the answer on standard error.
extern "C" QWidget* HOSTASK(const QStringList&)
{
    const bool yes = RtlDialog::RaiseQuestionYes(QStringLiteral("Soll der Host-Test weitermachen?"), true);
    std::fprintf(stderr, "HOSTASK answer: %s\n", yes ? "yes" : "no");
    return nullptr;
}

extern "C" QWidget* HOSTREFUSE(const QStringList&)
{
    auto* form = new TRefusingForm;
    form->setObjectName(QStringLiteral("FormRefusing"));
    form->setWindowTitle(QStringLiteral("Ungespeicherte Daten"));
    form->resize(300, 120);
    form->show();
    return form;
}

extern "C" QWidget* HOSTTHROW(const QStringList& params)
{
    if (params.contains(QStringLiteral("KIND=std")))
        throw std::runtime_error("Speicher reicht nicht");
    throw Exception(QStringLiteral("Tabelle fehlt"));
}

QOR_MODULE_ENTRY_POINTS({"HOSTTESTFORM", &HOSTTESTFORM}, {"HOSTASK", &HOSTASK}, {"HOSTREFUSE", &HOSTREFUSE},
                        {"HOSTTHROW", &HOSTTHROW})
