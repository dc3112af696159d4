#pragma once
#include "Pomrel280Export.h"
// Start-up and shutdown of the SQL-helper package: the start-up fills the dialog facade's
// SQL-editor hooks (RtlDialog::FEditSql and FEditSql2), the shutdown clears them. The host
// calls them after the shared components' start-up and before their shutdown. Counted:
// only the first start-up and the matching last shutdown act.
namespace Pomrel280Package {

POMREL280_EXPORT void PackageInitialize();
POMREL280_EXPORT void PackageFinalize();
POMREL280_EXPORT bool PackageInitialized();

} // namespace Pomrel280Package
