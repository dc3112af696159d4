#include "Komponenten/Controls/QorDBControls.h"

namespace QorDBControls {

TDoStartModuleByClassProc DoStartModuleByClass;

int UseSkin = 0;
TImageList* DBControlsImagesList = nullptr;
TcxStyle* StyleLink = nullptr;
TcxStyle* StyleInfoBk = nullptr;
TcxStyle* StyleInfoBk_Link = nullptr;
QPixmap* StyleLinkIcon = nullptr;
QPixmap* StyleInfoHeaderIcon = nullptr;

} // namespace QorDBControls
