// Where the run's log and switches are named: the command line (-s, -u, -w, -r, the second stage's -h
// and its log path) and the executable's tail. Built natively too, for the fuzzers and the authoring tool.
#include "startup.h"
#include "../common/common.h"

int g_silent;                    // set by every -s switch and by -u, never cleared
int g_switchError;               // a switch without its value, or a value that does not fit
char g_handOff[HANDOFF_FIELD];   // -h in the second stage: mapping, event, first stage handles
char g_firstExe[PATH_BUFFER];    // -h in the second stage: the first stage's executable

enum {
    SWITCH_LENGTH = 2 // a dash and a letter: "-u"
};

// 1 when the argument is the switch letter followed by a blank or the end: "-u", never "-ux".
static int IsBareSwitch(const char* argument, const char* name)
{
    return StartsWithText(argument, name) && (argument[SWITCH_LENGTH] == 0 || argument[SWITCH_LENGTH] == ' ');
}

// Takes the value after a switch: blanks, then a quoted text up to its closing quote or a word up
// to the next blank. Returns where the value ends (at its closing quote), 0 when there is none or
// it does not fit: a cut path would name another file.
static const char* TakeValue(const char* p, char* value, int valueSize)
{
    value[0] = 0;
    while (*p == ' ')
        p++;
    int quoted = *p == '"';
    if (quoted)
        p++;
    int n = 0;
    while (p[n] && (quoted ? p[n] != '"' : p[n] != ' '))
        n++;
    if (n == 0 || n >= valueSize)
        return 0;
    for (int i = 0; i < n; i++)
        value[i] = p[i];
    value[n] = 0;
    return (quoted && p[n]) ? p + n : p + n - 1;
}

int ParseCommandLineText(const char* commandLine)
{
    g_argLogPath[0] = 0;
    int inside = 0;
    for (const char* p = commandLine; *p; p++) {
        if (*p == '"') {
            inside = !inside;
            continue;
        }
        if (*p != ' ' || inside)
            continue;
        const char* argument = p;
        while (*argument == ' ' || *argument == '"')
            argument++;
        if (StartsWithText(argument, "-s")) {
            g_silent = 1;
            p = argument; // the loop's step moves on after the switch's first character
            continue;
        }
        if (IsBareSwitch(argument, "-u") || IsBareSwitch(argument, "-w")) {
            g_wait = 1;
            if (StartsWithText(argument, "-u"))
                g_unattended = g_silent = 1;
            p = argument + 1;
            continue;
        }
        // -r and -h take the next argument; -r also a quoted path right after it.
        const char* after = argument + SWITCH_LENGTH;
        int report = StartsWithText(argument, "-r") && (*after == ' ' || *after == '"' || !*after);
        if (report || IsBareSwitch(argument, "-h")) {
            const char* end = TakeValue(after, report ? g_reportPath : g_handOff, report ? (int)PATH_BUFFER : (int)HANDOFF_FIELD);
            if (end && !report)
                end = TakeValue(end + 1, g_firstExe, PATH_BUFFER);
            if (!end) {
                g_switchError = 1;
                return 1;
            }
            p = end;
            continue;
        }
        // The closing quote is dropped before the size check, so every path of up to 511
        // characters fits; a longer one is refused rather than cut, which would name another file.
        int n = TextLength(argument);
        if (n > 0 && argument[n - 1] == '"')
            n--;
        if (n >= PATH_BUFFER)
            return 0;
        for (int i = 0; i < n; i++)
            g_argLogPath[i] = argument[i];
        g_argLogPath[n] = 0;
        return 1;
    }
    return 1;
}

int IsUnknownSwitch(void)
{
    return g_argLogPath[0] == '-';
}

void ParseCommandLine(void)
{
    if (!ParseCommandLineText(GetCommandLineA()))
        ShowMessage(MSG_ERROR | MSG_EXIT, "Can't open uninstal log file %s!", GetCommandLineA());
    // Taken as a log path it would make this process a second stage where it was started; the
    // hand-off belongs to a second stage only.
    int unknown = IsUnknownSwitch();
    if (unknown)
        g_argLogPath[0] = 0;
    OpenReport();
    if (unknown || g_switchError || (g_handOff[0] && !g_argLogPath[0])) {
        ShowMessage(MSG_ERROR, "Unknown switch or switch without its value: %s", GetCommandLineA());
        EndRun(EXIT_BAD_SWITCH);
    }
}

void TakeLogNameFromTail(const char* tail, char* name, int nameSize)
{
    if (tail[TAIL_SIZE - 2] == 0) {
        CopyText(name, nameSize, "uninstal.ini");
        return;
    }
    int start = 1;
    for (int i = 1; i <= TAIL_SIZE - 3; i++)
        if (tail[i] == 0)
            start = i + 1;
    int n = 0;
    while (start + n < TAIL_SIZE && tail[start + n] != 0 && n < nameSize - 1) {
        name[n] = tail[start + n];
        n++;
    }
    name[n] = 0;
}
