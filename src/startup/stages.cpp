// Stage control: the tables, the first stage with its relaunch, the second stage.
#include "startup.h"
#include "../common/common.h"
#include "../common/security.h"
#include "../log/log.h"
#include "../actions/actions.h"
#include "../actions/resource.h"
#include "../ui/ui.h"
#include <shlobj.h>

enum {
    STAGE_PAUSE = 100,   // milliseconds the second stage gives the first to end
    SWITCHES_BUFFER = 1200, // the second stage's switches: -s -u, -h with a path, -r with a path
    FIRST_STAGE_END_WAIT = 30000, // milliseconds the second stage waits for the first to end after the hand-off
    HANDOFF_HANDLES = 3,          // in this order on the command line:
    HANDOFF_MAPPING = 0,          // the run's code
    HANDOFF_EVENT = 1,            // set once the code is there
    HANDOFF_FIRST_STAGE = 2,      // the first stage's process
    AWAITED_OBJECTS = 2,          // the first stage waits for the event and the second stage's process
    COPY_CHUNK = 2048    // bytes moved per read while the executable is copied; frames stay under a page
};

int BuildCopyPath(char* destination, int destinationSize, const char* workDir, const char* exePath, const char* exeDir)
{
    // The copy keeps the executable's own file name: the part of its path after its folder.
    return JoinPath(destination, destinationSize, workDir, exePath + TextLength(exeDir)) != 0;
}

int BuildRelaunchCommand(char* destination, int destinationSize, const char* copyPath, int silent, const char* logPath)
{
    return BuildRelaunchWith(destination, destinationSize, copyPath, silent ? "-s " : "", logPath);
}

int BuildRelaunchWith(char* destination, int destinationSize, const char* copyPath, const char* switches, const char* logPath)
{
    // A cut command would start another program or name another log, so it is refused whole.
    destination[0] = 0;
    if (AppendText(destination, destinationSize, "\"") && AppendText(destination, destinationSize, copyPath) &&
        AppendText(destination, destinationSize, "\" ") && AppendText(destination, destinationSize, switches) &&
        AppendText(destination, destinationSize, "\"") && AppendText(destination, destinationSize, logPath) &&
        AppendText(destination, destinationSize, "\""))
        return 1;
    destination[0] = 0;
    return 0;
}

HANDLE WriteOwnCopy(const char* source, const char* copyPath)
{
    DWORD size = 0;
    HANDLE from = OpenForReading(source, &size);
    if (from == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    HANDLE to = CreateOwnFile(copyPath);
    int copied = to != INVALID_HANDLE_VALUE;
    char chunk[COPY_CHUNK];
    while (copied) {
        DWORD got = 0, put = 0;
        if (!ReadFile(from, chunk, sizeof chunk, &got, NULL)) {
            copied = 0;
            break;
        }
        if (got == 0)
            break;
        if (!WriteFile(to, chunk, got, &put, NULL) || put != got)
            copied = 0;
    }
    CloseHandle(from);
    if (to != INVALID_HANDLE_VALUE && !copied) {
        // A part of the program must not stay behind to be started by someone.
        DeleteFileA(copyPath);
        CloseHandle(to);
        to = INVALID_HANDLE_VALUE;
    }
    return to;
}

HANDLE HoldCopyForStart(HANDLE written, const char* copyPath)
{
    // The system starts no image that a handle has open for writing, so the written handle goes, and
    // the name is opened again, shared for reading only: from here until the start nobody can write,
    // rename or delete the file. It must still be the file written, not one put in its place meanwhile.
    BY_HANDLE_FILE_INFORMATION mine, found;
    int known = GetFileInformationByHandle(written, &mine);
    CloseHandle(written);
    if (!known)
        return INVALID_HANDLE_VALUE;
    HANDLE held = CreateFileA(copyPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, // 0x1, 3
                              FILE_FLAG_OPEN_REPARSE_POINT, NULL);                          // 0x200000
    if (held == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    if (!GetFileInformationByHandle(held, &found) || !SameFile(&mine, &found)) {
        CloseHandle(held);
        return INVALID_HANDLE_VALUE;
    }
    return held;
}

static void PointCursorAtActions(void)
{
    g_currentAction = ActionList.entries;
    // For an empty list the last entry lies one before the first, so that nothing runs.
    g_lastAction = ActionList.entries ? ActionList.entries + (ActionList.count - 1) : 0;
}

// -w: the first stage hands the second a shared code, an event that says it is there, and a handle of
// its own process, all inheritable; only the second stage gets them. The numbers go on the command line.
static HANDLE g_codeMapping; // the run's code, one DWORD shared by both stages
static HANDLE g_codeReady;   // set by the second stage once the code is there
static HANDLE g_firstStage;  // second stage: the first stage's process, waited for before its file goes

// Made inheritable only for the second stage's start (LetSecondStageInherit): the programs of the
// early phase, started before it, get none of them.
static int PrepareHandOff(char* value, int valueSize)
{
    g_codeMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(DWORD), NULL); // 0x4
    g_codeReady = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE self = 0;
    if (!g_codeMapping || !g_codeReady ||
        !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0)) // 0x100000
        return 0;
    g_firstStage = self;
    // Handle values use 32 bits also in a 64-bit process, so that 32- and 64-bit processes can share them.
    if (valueSize < HANDOFF_FIELD)
        return 0;
    wsprintfA(value, "%lu,%lu,%lu", (unsigned long)(ULONG_PTR)g_codeMapping, (unsigned long)(ULONG_PTR)g_codeReady,
              (unsigned long)(ULONG_PTR)self);
    return 1;
}

static void LetSecondStageInherit(void)
{
    SetHandleInformation(g_codeMapping, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT); // 0x1
    SetHandleInformation(g_codeReady, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(g_firstStage, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

// The switches the second stage gets: the same run, and for -w the hand-off and this executable.
static int BuildSecondStageSwitches(char* destination, int destinationSize)
{
    char value[HANDOFF_FIELD];
    destination[0] = 0;
    if (g_wait && !PrepareHandOff(value, sizeof value))
        return 0;
    int fits = AppendText(destination, destinationSize, g_silent ? "-s " : "") &&
               AppendText(destination, destinationSize, g_unattended ? "-u " : "");
    if (fits && g_wait)
        fits = AppendText(destination, destinationSize, "-h ") && AppendText(destination, destinationSize, value) &&
               AppendText(destination, destinationSize, " \"") && AppendText(destination, destinationSize, g_exePath) &&
               AppendText(destination, destinationSize, "\" ");
    if (fits && g_reportPath[0])
        fits = AppendText(destination, destinationSize, "-r \"") && AppendText(destination, destinationSize, g_reportPath) &&
               AppendText(destination, destinationSize, "\" ");
    return fits;
}

// -w: waits until the second stage has handed over the run's code, or has ended without it (a fatal
// end, or a crash): then its own exit code is the run's.
static DWORD AwaitSecondStage(HANDLE process)
{
    HANDLE both[AWAITED_OBJECTS] = {g_codeReady, process};
    DWORD code = EXIT_FATAL;
    DWORD which;
    // This thread had the confirmation's window and keeps a message queue: messages that the second
    // stage's dialog sends to it (activation) must be answered, or that dialog waits for this one.
    // WAIT_OBJECT_0 plus the count of objects: a message came, not an object.
    while ((which = MsgWaitForMultipleObjects(AWAITED_OBJECTS, both, FALSE, INFINITE, QS_ALLINPUT)) == // 0x4FF
           WAIT_OBJECT_0 + AWAITED_OBJECTS) {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) // 0x1
            DispatchMessageA(&message);
    }
    DWORD* shared = which == WAIT_OBJECT_0 ? (DWORD*)MapViewOfFile(g_codeMapping, FILE_MAP_READ, 0, 0, sizeof(DWORD)) : 0; // 0x4
    if (shared) {
        code = *shared;
        UnmapViewOfFile(shared);
        return code;
    }
    WaitForSingleObject(process, INFINITE);
    if (!GetExitCodeProcess(process, &code))
        code = EXIT_FATAL;
    return code;
}

// Returns the first stage's exit code: 1602 when the user declined, so that nothing is copied or
// changed; with -w the whole run's code.
static DWORD RunFirstStage(void)
{
    if (!g_silent && ShowMessage(MSG_YESNO, GetLogString(TEXT_CONFIRM), g_productName) != IDYES)
        return EXIT_DECLINED;
    if (!BuildCopyPath(g_startDir, SCRATCH_BUFFER, g_workDir, g_exePath, g_exeDir))
        ShowMessage(MSG_ERROR | MSG_EXIT, GetLogString(TEXT_COPY_FAILED), g_exePath, g_workDir);
    // The copy stays open for writing until the start, so that no one else can write into it.
    HANDLE copy = WriteOwnCopy(g_exePath, g_startDir);
    if (copy == INVALID_HANDLE_VALUE)
        ShowMessage(MSG_ERROR | MSG_EXIT, GetLogString(TEXT_COPY_FAILED), g_exePath, g_startDir);
    char switches[SWITCHES_BUFFER];
    if (!BuildSecondStageSwitches(switches, sizeof switches) ||
        !BuildRelaunchWith(g_relaunchCommand, RELAUNCH_BUFFER, g_startDir, switches, g_logPath)) {
        // Stop before anything is changed: a second stage could never be started.
        DeleteFileA(g_startDir);
        CloseHandle(copy);
        ShowMessage(MSG_ERROR | MSG_EXIT, GetLogString(TEXT_START_FAILED), g_startDir);
    }
    RunActions(1);
    STARTUPINFOA startup;
    ZeroBytes(&startup, sizeof startup);
    startup.cb = sizeof startup;
    RemoveUninstallEntries();
    PROCESS_INFORMATION process;
    ZeroBytes(&process, sizeof process);
    // A copy that went or was replaced meanwhile cannot be started, as when the start itself fails.
    HANDLE image = HoldCopyForStart(copy, g_startDir);
    if (g_wait)
        LetSecondStageInherit();
    if (image == INVALID_HANDLE_VALUE ||
        !CreateProcessA(NULL, g_relaunchCommand, NULL, NULL, TRUE, CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS, // 0x04000020
                        NULL, NULL, &startup, &process))
        ShowMessage(MSG_ERROR | MSG_EXIT, GetLogString(TEXT_START_FAILED), g_relaunchCommand);
    CloseHandle(image);
    CloseHandle(process.hThread);
    ReportLine("second stage started", g_relaunchCommand);
    DWORD code = EXIT_DONE;
    if (g_wait) {
        CloseHandle(g_firstStage);
        // The installation folder must not stay because this process has it as its current folder.
        SetCurrentDirectoryA(g_workDir);
        code = RunOutcome(AwaitSecondStage(process.hProcess));
    }
    CloseHandle(process.hProcess);
    return code;
}

// Second stage: takes the hand-off's handles, so that no program the log starts inherits them.
static void TakeHandOff(void)
{
    unsigned long values[HANDOFF_HANDLES] = {0, 0, 0};
    const char* p = g_handOff;
    for (int i = 0; i < HANDOFF_HANDLES; i++) {
        while (*p >= '0' && *p <= '9')
            values[i] = values[i] * 10 + (unsigned long)(*p++ - '0');
        if (*p == ',')
            p++;
    }
    g_codeMapping = (HANDLE)(ULONG_PTR)values[HANDOFF_MAPPING];
    g_codeReady = (HANDLE)(ULONG_PTR)values[HANDOFF_EVENT];
    g_firstStage = (HANDLE)(ULONG_PTR)values[HANDOFF_FIRST_STAGE];
    for (int i = 0; i < HANDOFF_HANDLES; i++)
        SetHandleInformation((HANDLE)(ULONG_PTR)values[i], HANDLE_FLAG_INHERIT, 0); // 0x1
    KnowFirstStageFile(g_firstExe);
}

// Second stage of a -w run: hands the run's code to the first stage, waits for it to end, then
// removes its file and the folders that stayed only because of it.
static void HandOver(DWORD code)
{
    DWORD* shared = (DWORD*)MapViewOfFile(g_codeMapping, FILE_MAP_WRITE, 0, 0, sizeof(DWORD)); // 0x2
    if (shared) {
        *shared = code;
        UnmapViewOfFile(shared);
        SetEvent(g_codeReady);
    }
    // Without the code the first stage waits for this process and takes its exit code: the same.
    if (shared && WaitForSingleObject(g_firstStage, FIRST_STAGE_END_WAIT) == WAIT_OBJECT_0)
        RemoveFirstStageFile();
}

static DWORD RunSecondStage(void)
{
    if (g_handOff[0])
        TakeHandOff();
    Sleep(STAGE_PAUSE);
    SetCurrentDirectoryA(g_workDir);
    if (g_silent)
        RunActions(0);
    else
        DialogBoxParamA(g_moduleHandle, MAKEINTRESOURCEA(IDD_UNINSTALL), NULL, UninstallDialogProc, 0);
    return RunOutcome(EXIT_DONE);
}

void RunStages(void)
{
    AllocateRunTables();
    ReadUninstallLog(g_logPath);
    BuildTitles();
    PointCursorAtActions();
    int secondStage = g_argLogPath[0] != 0;
    DWORD exitCode = secondStage ? RunSecondStage() : RunFirstStage();
    if (secondStage && g_handOff[0])
        HandOver(exitCode);
    if (secondStage) {
        SHChangeNotify(SHCNE_DELETE, SHCNF_PATHA, g_startDir, NULL);                    // 0x4, 0x1
        SHChangeNotify(SHCNE_RMDIR, SHCNF_PATHA, g_exeDir, NULL);                       // 0x10, 0x1
        SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA | SHCNF_FLUSH, g_exeDir, NULL);     // 0x1000, 0x1001
    }
    ReleaseRunTables();
    if (secondStage)
        WriteSelfRemovalScript();
    // The first stage has written the run's end into the report already.
    if (secondStage && g_handOff[0])
        ExitProcess(exitCode);
    EndRun(exitCode);
}
