// The main phase's progress in the dialog: progress lines, leftover additions, the activity line, and
// keeping the dialog answering while the actions run on its thread.
#include "actions.h"
#include "resource.h"
#include "../common/common.h"
#include "../log/log.h"

enum {
    LOOK_INTERVAL = 50,        // milliseconds of work at most between two looks at the queue
    ACTIVITY_BUFFER = 600,     // the count, two blanks and a folder path
    QUEUE_INPUT = 0x04FF       // QS_ALLINPUT: every kind of message wakes a wait
};

static DWORD g_lastLook;                     // GetTickCount at the last look at the queue
static DWORD g_filesRemoved;                 // files removed so far in this main phase
static char g_activityFolder[PATH_BUFFER];   // the folder being emptied, "" before the first
static int g_activityChanged;                // count or folder changed since the line was last set
static int g_mainPhaseRunning;               // set while the actions run under the dialog

int MainPhaseRunning(void)
{
    return g_mainPhaseRunning;
}

// Shows the count and the folder; the control cuts the path in its middle where it does not fit.
static void ShowActivity(void)
{
    char line[ACTIVITY_BUFFER];
    if (!g_activityChanged)
        return;
    g_activityChanged = 0;
    // Before the first file or folder a lone "0" would say nothing: the line stays empty.
    line[0] = 0;
    if (g_filesRemoved || g_activityFolder[0])
        wsprintfA(line, "%lu  %s", (unsigned long)g_filesRemoved, g_activityFolder);
    SetDlgItemTextA(g_dialog, IDC_ACTIVITY, line);
}

// Hands every waiting message to the dialog: painting, moving, the system's hung-window probe.
// Its buttons are disabled and its commands refused while the main phase runs, so nothing that
// arrives here starts anything.
static void LookAtQueue(void)
{
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) { // 1
        if (message.message == WM_QUIT) { // 0x12
            // Meant for the dialog's own loop, which sees it again once the main phase is over.
            PostQuitMessage((int)message.wParam);
            break;
        }
        if (!IsDialogMessageA(g_dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    ShowActivity();
    g_lastLook = GetTickCount();
}

void BeginMainPhaseActivity(void)
{
    g_mainPhaseRunning = 1;
    g_filesRemoved = 0;
    g_activityFolder[0] = 0;
    g_activityChanged = 1;
    ShowActivity();
    g_lastLook = GetTickCount();
}

void EndMainPhaseActivity(void)
{
    ShowActivity();
    g_mainPhaseRunning = 0;
}

void KeepAnswering(void)
{
    // Without the dialog (first stage, silent run) there is nothing to answer.
    if (!g_mainPhaseRunning)
        return;
    if (GetTickCount() - g_lastLook >= LOOK_INTERVAL)
        LookAtQueue();
}

void NoteFileRemoved(void)
{
    if (!g_mainPhaseRunning)
        return;
    g_filesRemoved++;
    g_activityChanged = 1;
}

void NoteFolder(const char* folder)
{
    if (!g_mainPhaseRunning)
        return;
    // A folder path that does not fit is shown empty rather than cut; the count still moves.
    CopyText(g_activityFolder, sizeof g_activityFolder, folder);
    g_activityChanged = 1;
}

DWORD WaitAnswering(HANDLE object, DWORD milliseconds)
{
    DWORD count = object ? 1 : 0;
    if (!g_mainPhaseRunning) {
        if (!object) {
            Sleep(milliseconds);
            return WAIT_TIMEOUT;
        }
        return WaitForSingleObject(object, milliseconds);
    }
    DWORD start = GetTickCount();
    for (;;) {
        LookAtQueue();
        DWORD left = INFINITE;
        if (milliseconds != INFINITE) {
            DWORD spent = GetTickCount() - start;
            if (spent >= milliseconds)
                return WAIT_TIMEOUT;
            left = milliseconds - spent;
        }
        // Wakes for the object or for any message, whichever comes first.
        DWORD got = MsgWaitForMultipleObjects(count, &object, FALSE, left, QUEUE_INPUT);
        if (object && got == WAIT_OBJECT_0)
            return got;
        if (got == WAIT_TIMEOUT || got == WAIT_FAILED)
            return got;
    }
}

void AddProgressText(int textId)
{
    // Without a dialog both messages go nowhere, as in the first stage and a silent run.
    LRESULT index = SendDlgItemMessageA(g_dialog, IDC_PROGRESS_LIST, LB_ADDSTRING, 0, (LPARAM)GetLogString(textId)); // 0x180
    SendDlgItemMessageA(g_dialog, IDC_PROGRESS_LIST, LB_SETCURSEL, (WPARAM)index, 0); // 0x186
}

void AddLeftover(const char* path)
{
    SendDlgItemMessageA(g_dialog, IDC_LEFTOVER_LIST, LB_ADDSTRING, 0, (LPARAM)path); // 0x180
}
