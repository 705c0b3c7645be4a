// Program launch (E records): start under the short path and wait.
#include "actions.h"
#include "../common/common.h"

// Puts the leading quoted path, whose closing quote is at close, in its short form and appends
// the rest unchanged. Leaves the command line as written when that cannot be done: the quoted
// long path still starts the right program, where a failed or unfitting conversion would not.
static void UseShortPath(char* commandLine, int close)
{
    char copy[COMMAND_LINE_WIDTH];
    char path[COMMAND_LINE_WIDTH];
    char shortened[COMMAND_LINE_WIDTH];
    CopyText(copy, COMMAND_LINE_WIDTH, commandLine);
    int length = close - 1;
    for (int i = 0; i < length; i++)
        path[i] = copy[1 + i];
    path[length] = 0;
    DWORD got = GetShortPathNameA(path, shortened, COMMAND_LINE_WIDTH);
    if (got == 0 || got >= COMMAND_LINE_WIDTH)
        return;
    // Without 8.3 names the "short" form can keep its blanks; unquoted, they would split it.
    for (int i = 0; shortened[i]; i++) {
        if (shortened[i] == ' ')
            return;
    }
    if (!AppendText(shortened, COMMAND_LINE_WIDTH, copy + close + 1))
        return;
    CopyText(commandLine, COMMAND_LINE_WIDTH, shortened);
}

void LaunchProgram(void)
{
    char commandLine[COMMAND_LINE_WIDTH];
    if (!GetField(commandLine, COMMAND_LINE_WIDTH, g_currentAction->record + 1, 0))
        return; // a cut command line would start another program or pass other arguments
    STARTUPINFOA startup; // 68 bytes on PE32
    ZeroBytes(&startup, sizeof startup);
    startup.cb = sizeof startup;
    int close = ClosingQuote(commandLine);
    if (close < 0)
        return; // no closing quote: where the program's path ends is unknown, so nothing starts
    if (close > 0)
        UseShortPath(commandLine, close);
    PROCESS_INFORMATION process;
    ZeroBytes(&process, sizeof process);
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, TRUE, CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS, // 0x04000020
                        NULL, NULL, &startup, &process))
        return;
    // Under the dialog the wait keeps answering its messages; without it, it simply waits.
    WaitAnswering(process.hThread, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
