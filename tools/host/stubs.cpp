// The few globals of the dialog and the dispatcher, and the report routines, that the parsing sources refer to.
#include "windows.h"
#include "log/log.h"
#include "common/common.h"

HWND g_dialog;                 // no dialog in the host build: boxes have no owner
ActionEntry* g_currentAction;  // cleared by start-up, never walked here
ActionEntry* g_lastAction;

// No report in the host build; an end is the process's end.
void ReportLine(const char*, const char*, DWORD) {}
void OpenReport(void) {}
void EndRun(UINT code) { ExitProcess(code); }
