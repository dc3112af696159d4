#pragma once
#include "Brevant280Export.h"
// The frame base of dashboard pages and their layout frames. A stored frame always carries
// its current bounds as explicit bounds (ExplicitLeft, ExplicitTop, ExplicitWidth,
// ExplicitHeight) next to Left, Top, Width and Height.
#include "platform/ui/Form.h"

class BREVANT280_EXPORT TQorFrame : public TFrame
{
    Q_OBJECT
public:
    explicit TQorFrame(QObject* owner = nullptr, QWidget* parent = nullptr);
};
