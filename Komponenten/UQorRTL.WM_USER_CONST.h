#pragma once
// Window messages that parts of the system post to each other, as custom event types
// (see platform/ui/Messages.h): the numbers are stored and compared as they stand.
#include "platform/ui/Messages.h"

constexpr int WM_RefreshDataSetMessage = WM_USER + 1; // refresh a form's dataset
constexpr int WM_TASKABAREVENT = WM_USER + 2;         // task-bar notification
constexpr int WM_FileViewerTiff = WM_USER + 3;        // image viewer notification
constexpr int WM_UPDATE_SUBITEMS = WM_USER + 4;       // page navigator rebuilds its items
constexpr int WM_START_MAINMENU = WM_USER + 5;        // to the main-menu form, menu id in wParam
constexpr int WM_LOAD_CODEINSIGHT = WM_USER + 6;      // load the SQL editor's code completion
constexpr int WM_ExecSQL_CloseData = WM_USER + 7;     // SQL console closes its result data
constexpr int WM_AssistenReady = WM_USER + 8;         // the side-panel assistant is ready
