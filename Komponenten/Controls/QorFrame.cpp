#include "Komponenten/Controls/QorFrame.h"
#include "platform/stream/StreamProperties.h"
#include "platform/ui/ClassRegistry.h"

TQorFrame::TQorFrame(QObject* owner, QWidget* parent)
    : TFrame(owner, parent)
{
}
