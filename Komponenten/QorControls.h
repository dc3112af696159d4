#pragma once
// Globals of the visual controls: the colours of panels, group boxes and top labels and
// the skin name of menu panels. The skin controller of the package data module sets them
// when a colour scheme is chosen; these are the start values.
#include "platform/ui/Graphics.h"

#include <QString>

namespace QorControls {

extern TColor ColorMenuPanel;    // light green
extern TColor ColorNormalPanel;  // light blue
extern TColor ColorGroupBox;     // light beige
extern TColor ColorTopLabel;     // navy
extern TColor ColorTopLabelFont; // black
extern QString SkinSharp;

} // namespace QorControls
