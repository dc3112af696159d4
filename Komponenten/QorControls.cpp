/*
 * Defines the mutable start colours and skin name of the visual controls, plus one shared label
 * font that exists only between CreateLabelFont and FreeLabelFont and is handed out as a const
 * pointer.
 */
#include "Komponenten/QorControls.h"

#include <memory>

namespace QorControls {

TColor ColorMenuPanel = 0x0096D396;
TColor ColorNormalPanel = 0x00FFB5B5;
TColor ColorGroupBox = 0x0088DBEA;
TColor ColorTopLabel = 0x00800000;
TColor ColorTopLabelFont = clBlack;
QString SkinSharp = QStringLiteral("Sharp");

namespace {
std::unique_ptr<QFont>& labelFont()
{
    static std::unique_ptr<QFont> font;
    return font;
}
} // namespace

const QFont* LabelFont()
{
    return labelFont().get();
}

void CreateLabelFont()
{
    labelFont() = std::make_unique<QFont>(QStringLiteral("Arial"), 8);
}

void FreeLabelFont()
{
    labelFont().reset();
}

} // namespace QorControls
