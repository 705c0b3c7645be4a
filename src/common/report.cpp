// The run's report (-r): plain-text lines appended to a file, the run's outcome and its end.
#include "common.h"

enum {
    REPORT_LINE = 2200,  // one line: a label, a path or message of up to 1024 bytes, the error, CR LF
    NUMBER_TEXT = 40,    // a number or the date and time as text
    LINE_END_ROOM = 3    // kept free by the text: CR LF and one byte to spare
};

static HANDLE g_report;       // the open report file; 0 when no report is written
static int g_leftCount;       // removals the log asked for that failed
static int g_restartNeeded;   // set once a file waits for the restart

// Appends as much of the text as fits: a report line may be cut, never overrun.
static void Put(char* line, int* used, const char* text)
{
    for (; text && *text && *used < REPORT_LINE - LINE_END_ROOM; text++)
        line[(*used)++] = *text;
}

void ReportLine(const char* what, const char* path, DWORD error)
{
    if (!g_report)
        return;
    char line[REPORT_LINE];
    char number[NUMBER_TEXT];
    int used = 0;
    Put(line, &used, what);
    if (path) {
        Put(line, &used, ": ");
        Put(line, &used, path);
    }
    if (error) {
        wsprintfA(number, " (error %lu)", (unsigned long)error);
        Put(line, &used, number);
    }
    line[used++] = '\r';
    line[used++] = '\n';
    DWORD written = 0;
    // A write that fails loses this line only: the report never stops the uninstall.
    WriteFile(g_report, line, (DWORD)used, &written, NULL);
}

void OpenReport(void)
{
    if (!g_reportPath[0])
        return;
    // The second stage runs in another folder: it gets the full path.
    char full[PATH_BUFFER];
    DWORD n = GetFullPathNameA(g_reportPath, sizeof full, full, 0);
    if (n > 0 && n < sizeof full)
        CopyText(g_reportPath, PATH_BUFFER, full);
    // Appending only, shared with every other writer, so that several runs can share one file.
    g_report = CreateFileA(g_reportPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS, // 0x4, 0x3, 4
                           FILE_ATTRIBUTE_NORMAL, NULL);                                                      // 0x80
    if (g_report == INVALID_HANDLE_VALUE) {
        g_report = 0;
        return;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[NUMBER_TEXT];
    wsprintfA(stamp, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    ReportLine("", 0, 0);
    ReportLine(stamp, g_argLogPath[0] ? "second stage started" : "first stage started", 0);
    ReportLine("program", g_exePath, 0);
    if (g_argLogPath[0])
        ReportLine("log", g_argLogPath, 0);
}

void NoteLeftBehind(const char* what, const char* path, DWORD error)
{
    g_leftCount++;
    ReportLine(what, path, error);
}

void NoteRestartDeletion(const char* path, DWORD error)
{
    g_restartNeeded = 1;
    ReportLine("in use, deleted at the next restart", path, error);
}

DWORD RunOutcome(DWORD code)
{
    if ((code != EXIT_DONE && code != EXIT_RESTART_NEEDED) || !g_unattended)
        return code;
    if (g_leftCount)
        return EXIT_LEFT_BEHIND;
    return (g_restartNeeded || code == EXIT_RESTART_NEEDED) ? EXIT_RESTART_NEEDED : EXIT_DONE;
}

void EndRun(UINT code)
{
    char number[NUMBER_TEXT];
    wsprintfA(number, "%u", code);
    const char* what = g_argLogPath[0] ? "end of the second stage, exit code"
                                       : (g_wait ? "end of the run, exit code" : "end of the first stage, exit code");
    ReportLine(what, number, 0);
    ExitProcess(code);
}
