// Start-up: the global paths and flags, the single-instance rule and the log location.
#include "startup.h"
#include "../common/common.h"
#include "../log/log.h"
#include "../actions/actions.h"

// Shared by every process started from this executable file; a copy of the file has its own.
static volatile LONG g_instanceCounter __attribute__((section(".shared"), shared)) = -1; // -1 before the first start

HMODULE g_moduleHandle;                  // the running executable
char g_exeDir[PATH_BUFFER];              // its folder without trailing backslash
char g_workDir[PATH_BUFFER];             // temp folder without trailing backslash, or "c:\"
char g_relaunchCommand[RELAUNCH_BUFFER]; // command line of the second stage

static void ClearRunState(void)
{
    g_moduleHandle = 0;
    g_dialog = 0;
    g_productName[0] = 0;
    g_caption[0] = 0;
    g_currentAction = 0;
    g_lastAction = 0;
    ResetLogState();
}

// A result that does not fit its buffer leaves the buffer empty: a cut path names another file.
static void EmptyUnlessWhole(char* buffer, DWORD length)
{
    if (length == 0 || length >= SYSTEM_PATH_MAX)
        buffer[0] = 0;
}

static void DropTrailingBackslash(char* path)
{
    int n = TextLength(path);
    if (n > 0 && path[n - 1] == '\\')
        path[n - 1] = 0;
}

void ApplyWorkFolderRule(void)
{
    DropTrailingBackslash(g_workDir);
    DropTrailingBackslash(g_startDir);
    if (SameText(g_startDir, g_workDir))
        CopyText(g_workDir, PATH_BUFFER, "c:\\");
}

static void FindLogPath(void)
{
    if (g_argLogPath[0]) {
        CopyText(g_logPath, PATH_BUFFER, g_argLogPath);
        return;
    }
    DWORD size = 0;
    HANDLE file = OpenForReading(g_exePath, &size);
    if (file == INVALID_HANDLE_VALUE)
        ShowMessage(MSG_ERROR | MSG_EXIT, "Don't open %s", g_exePath);
    // A file shorter than the tail cannot carry a name; the buffer keeps the start folder.
    if (size >= TAIL_SIZE) {
        SetFilePointer(file, (LONG)(size - TAIL_SIZE), NULL, FILE_BEGIN);
        ReadOrShowError(file, g_startDir, TAIL_SIZE, g_exePath);
    }
    char name[TAIL_SIZE];
    TakeLogNameFromTail(g_startDir, name, sizeof name);
    JoinPath(g_logPath, PATH_BUFFER, g_exeDir, name);
    CloseHandle(file);
}

int StartUp(void)
{
    ClearRunState();
    g_moduleHandle = GetModuleHandleA(NULL);
    EmptyUnlessWhole(g_exePath, GetModuleFileNameA(g_moduleHandle, g_exePath, SYSTEM_PATH_MAX));
    if (InterlockedIncrement(&g_instanceCounter) != 0) {
        // Under -u or -w the caller learns that it must try again later, and no window is touched.
        ParseCommandLineText(GetCommandLineA());
        if (g_wait) {
            OpenReport();
            ReportLine("another run of this program is going on", g_exePath);
            EndRun(EXIT_ALREADY_RUNNING);
        }
        HWND window = FindWindowA(NULL, "Uninstall");
        ShowWindow(window, SW_MINIMIZE);
        ShowWindow(window, SW_SHOWDEFAULT);
        return 0;
    }
    ParseCommandLine();
    CopyText(g_exeDir, PATH_BUFFER, g_exePath);
    StripLastComponent(g_exeDir);
    EmptyUnlessWhole(g_workDir, GetTempPathA(SYSTEM_PATH_MAX, g_workDir));
    if (!g_workDir[0])
        CopyText(g_workDir, PATH_BUFFER, "c:\\");
    EmptyUnlessWhole(g_startDir, GetCurrentDirectoryA(SYSTEM_PATH_MAX, g_startDir));
    ApplyWorkFolderRule();
    FindLogPath();
    return 1;
}
