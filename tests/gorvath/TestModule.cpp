// A module with one entry point, for the module start tests: the returned widget carries
// the parameter list it was given in its object name.
#include <QStringList>
#include <QWidget>

extern "C" Q_DECL_EXPORT QWidget* TESTENTRY(const QStringList& params)
{
    auto* form = new QWidget;
    form->setObjectName(params.join(u'|'));
    return form;
}
