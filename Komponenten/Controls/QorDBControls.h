#pragma once
// Globals of the data-aware controls: the skin switch and the shared icon list and cell
// styles, which the package data module publishes while it exists (nullptr otherwise).
#include "Brevant280Export.h"
#include "platform/ui/Graphics.h"

#include <QStringList>
#include <functional>

class TForm;

namespace QorDBControls {

// Starts a module by its form class name; the host program fills it. AParams alternate name
// and value; ACaller is the calling form; AReserved is passed as nullptr by every caller.
// Returns the module's form, which may be nullptr.
using TDoStartModuleByClassProc = std::function<TForm*(const QString& AModulClassName,
    const QStringList& AParams, TForm* ACaller, QObject* AReserved)>;
extern BREVANT280_EXPORT TDoStartModuleByClassProc DoStartModuleByClass;

// 0: edit and page controls take the native look without skin; 1: skins.
extern BREVANT280_EXPORT int UseSkin;
extern BREVANT280_EXPORT TImageList* DBControlsImagesList;
extern BREVANT280_EXPORT TcxStyle* StyleLink;
extern BREVANT280_EXPORT TcxStyle* StyleInfoBk;
extern BREVANT280_EXPORT TcxStyle* StyleInfoBk_Link;
// Header glyphs: image 92 (link) and image 11 (information) of the icon list.
extern BREVANT280_EXPORT QPixmap* StyleLinkIcon;
extern BREVANT280_EXPORT QPixmap* StyleInfoHeaderIcon;

} // namespace QorDBControls
