// A module that exports an entry-point-like function but no table of entry points.
#include <QStringList>
#include <QWidget>

extern "C" Q_DECL_EXPORT QWidget* TESTENTRY(const QStringList&)
{
    return new QWidget;
}
