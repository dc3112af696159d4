/*
 * Creates the one global data module on demand and frees it; repeated calls change nothing.
 */
#include "Komponenten/UDataModul_Brevant.h"

TQorDM_Brevant* QorDM_Brevant = nullptr;

namespace UDataModul_Brevant {

void Initialize()
{
    if (!QorDM_Brevant)
        QorDM_Brevant = new TQorDM_Brevant(nullptr);
}

void Finalize()
{
    delete QorDM_Brevant;
    QorDM_Brevant = nullptr;
}

} // namespace UDataModul_Brevant
