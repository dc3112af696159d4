#pragma once
#include "Brevant280Export.h"
// The small data module of the package: links to the odd-row and information styles that
// the package data module fills while it exists.
#include "platform/ui/Graphics.h"

#include <QPointer>

class TQorDM_Brevant : public TComponent
{
    Q_OBJECT

public:
    using TComponent::TComponent;
    QPointer<TcxStyle> StyleOdd;
    QPointer<TcxStyle> StyleInfoBk;
};

// Created by the package start-up, freed by its shutdown.
extern BREVANT280_EXPORT TQorDM_Brevant* QorDM_Brevant;

namespace UDataModul_Brevant {
BREVANT280_EXPORT void Initialize();
BREVANT280_EXPORT void Finalize();
} // namespace UDataModul_Brevant
