#pragma once
#include "Brevant280Export.h"
// Globals of the visual controls: the colours of panels, group boxes and top labels and
// the skin name of menu panels. The skin controller of the package data module sets them
// when a colour scheme is chosen; these are the start values.
#include "platform/ui/Graphics.h"

#include <QFont>
#include <QString>

namespace QorControls {

extern BREVANT280_EXPORT TColor ColorMenuPanel;    // light green
extern BREVANT280_EXPORT TColor ColorNormalPanel;  // light blue
extern BREVANT280_EXPORT TColor ColorGroupBox;     // light beige
extern BREVANT280_EXPORT TColor ColorTopLabel;     // navy
extern BREVANT280_EXPORT TColor ColorTopLabelFont; // black
extern BREVANT280_EXPORT QString SkinSharp;

// The shared label font ("Arial" 8, no style), alive from the start-up of the visual
// controls to their shutdown; nullptr outside. Controls copy it, they never keep it.
// Read it through QorDBControls::QorLabelFont(), which falls back to the start value.
BREVANT280_EXPORT const QFont* LabelFont();
BREVANT280_EXPORT void CreateLabelFont();
BREVANT280_EXPORT void FreeLabelFont();

} // namespace QorControls
