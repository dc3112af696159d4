#include "Komponenten/QorControls.h"

namespace QorControls {

TColor ColorMenuPanel = 0x0096D396;
TColor ColorNormalPanel = 0x00FFB5B5;
TColor ColorGroupBox = 0x0088DBEA;
TColor ColorTopLabel = 0x00800000;
TColor ColorTopLabelFont = clBlack;
QString SkinSharp = QStringLiteral("Sharp");

} // namespace QorControls
