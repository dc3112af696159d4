#pragma once
#include "Brevant280Export.h"
// The grid kit's filter dialogs (the filter builder) run through the dialog answerer like
// every other dialog of the system, so tests answer them and unattended runs never wait.
namespace QorGridFilterDialogs {
BREVANT280_EXPORT void Install();
BREVANT280_EXPORT void Uninstall();
} // namespace QorGridFilterDialogs
