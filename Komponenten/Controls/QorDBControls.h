#pragma once
// Globals of the data-aware controls: the skin switch and the shared icon list and cell
// styles, which the package data module publishes while it exists (nullptr otherwise).
#include "platform/ui/Graphics.h"

namespace QorDBControls {

// 0: edit and page controls take the native look without skin; 1: skins.
extern int UseSkin;
extern TImageList* DBControlsImagesList;
extern TcxStyle* StyleLink;
extern TcxStyle* StyleInfoBk;
extern TcxStyle* StyleInfoBk_Link;
// Header glyphs: image 92 (link) and image 11 (information) of the icon list.
extern QPixmap* StyleLinkIcon;
extern QPixmap* StyleInfoHeaderIcon;

} // namespace QorDBControls
