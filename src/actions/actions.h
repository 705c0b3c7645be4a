// The action dispatcher, the handler of every record type and the main phase's progress in the dialog.
#pragma once
#include <windows.h>
#include "../log/log.h"
#include "../common/common.h"

enum {
    PHASE_BOUNDARY = 15000,     // first key of the main phase; the keys below it run in the first stage
    MODE_DELETE = 0,
    MODE_ASK = 1,
    MODE_LIST = 2,
    SPLIT_REFUSED = -2          // SplitExtension: a half did not fit its buffer
};

// Buffer widths of the handlers' fields, terminating zero included: a field that does not fit
// refuses its record. The authoring tool reads the fields with the same widths.
enum {
    CHECK_FIELD_WIDTH = 256,            // B kind, name and style
    CHECK_MESSAGE_WIDTH = 512,          // B message
    LIBRARY_PATH_WIDTH = 512,           // C, D library path
    FUNCTION_NAME_WIDTH = 64,           // C, D exported name
    ARGUMENT_COUNT_WIDTH = 64,          // C, D argument count as written
    ARGUMENT_WIDTH = 256,               // C, D one argument text
    ARGUMENT_SLOTS = 5,                 // C, D most arguments
    FIRST_ARGUMENT_FIELD = 3,           // C, D field of the first argument
    COMMAND_LINE_WIDTH = 512,           // E command line
    REGISTRY_PATH_WIDTH = PATH_BUFFER,  // J root field and key path
    VALUE_NAME_WIDTH = 128,             // J value name
    UNINSTALL_COPY_WIDTH = PATH_BUFFER, // J, the first stage's copy: key path, comma, value name
    SHARED_PATH_WIDTH = PATH_BUFFER,    // K library path
    INI_PATH_WIDTH = PATH_BUFFER,       // M file and section
    INI_KEY_WIDTH = 256,                // M key
    PATTERN_WIDTH = PATH_BUFFER,        // P, U pattern and mode
    NAME_BUFFER = 256,                  // a pattern's last component, its base and its extension
    NAME_MAX = NAME_BUFFER - 1,         // longest last component a pattern may have
    WILDCARD_FOLDER_MIN = 4             // a wildcard's folder part must be longer than a drive root
};

// B records: what the check looks for, and the message box of each style.
enum {
    CHECK_FILE_IN_USE = 0,
    CHECK_MUTEX = 1,
    CHECK_WINDOW_TITLE = 2,
    CHECK_TITLE_FRAGMENT = 3,
    CHECK_KINDS = 4,
    STYLE_COUNT = 6,
    STYLE_FALLBACK = 0          // unknown styles get the box that offers every choice
};
extern const UINT CHECK_BOX_TYPES[STYLE_COUNT]; // MessageBoxA types by style number

// What a P or U record's path pattern takes, as AnalysePattern finds it: PATTERN_SEARCHED, or why
// nothing at all is taken.
enum {
    PATTERN_SEARCHED = 0,       // the search runs
    PATTERN_NO_BACKSLASH,       // it would search the current folder while naming the drive's root
    PATTERN_NAME_TOO_LONG,      // the last component is longer than NAME_MAX
    PATTERN_TOO_LONG,           // the pattern does not fit a path buffer
    PATTERN_SPLIT_REFUSED,      // base or extension does not fit its buffer
    PATTERN_LITERAL_QUESTION,   // a '?' in a half compared as it stands: only a substitution character meets it
    PATTERN_FOLDER_TOO_SHORT,   // a wildcard in a drive root, or without a folder
    PATTERN_SEARCH_TOO_LONG     // the folder and \*.* do not fit a path buffer
};

struct PatternParts {
    char folder[PATH_BUFFER];       // the folder part; a drive's root keeps its backslash
    const char* name;               // the last component, inside the pattern
    char base[NAME_BUFFER];         // the name before its last dot
    char extension[NAME_BUFFER];    // after it, empty without one
    char search[PATH_BUFFER];       // what FindFirstFileA is given
    int wildcard;                   // matched here, entry by entry, not by the platform
    int baseWildcard;               // the base matches every base
    int extensionWildcard;          // the extension matches every extension
    int takesAll;                   // every entry of the folder
};

// What a pattern takes of one entry its search found.
enum {
    TAKE_NOTHING = 0,           // passed over
    TAKE_FOLDER = 1,            // a folder to enter and remove
    TAKE_FILE = 2               // a file, handled in the mode given
};

// Milestones: the progress texts added, and the pause, before the entry with a key.
enum {
    MILESTONE_TEXTS = 2,
    PAUSE_BEFORE_LAST_FOLDER = 100  // milliseconds
};
struct Milestone {
    unsigned short key;
    unsigned char texts[MILESTONE_TEXTS]; // text ids in the order they are added, 0 past the last
    unsigned char pause;                  // milliseconds waited before the entry, 0 for none
};

// FoundEntryPath: how the path it built reaches the entry.
enum {
    ENTRY_REFUSED = 0,          // the path did not fit; nothing is built
    ENTRY_NAMED = 1,            // by the entry's name
    ENTRY_SHORT = 2,            // by its short name: the name holds characters the ANSI code page lacks
    ENTRY_UNREACHED = 3         // by no name: the path shows the name as found, '?' and all
};

// CallLibraryFunction: whether the function's 0 ends the run (C) or is passed over (D).
enum {
    ZERO_GOES_ON = 0,
    ZERO_ENDS_RUN = 1
};
// RemoveFilesAction and RemoveFiles: P takes the folder's files, U also descends into its folders.
enum {
    NOT_RECURSIVE = 0,
    RECURSIVE = 1
};

extern ActionEntry* g_currentAction; // the entry being run
extern ActionEntry* g_lastAction;    // the last entry of ActionList
extern char g_logPath[];             // full path of the uninstall log (512)

void RunActions(int earlyPhase);

void CheckRunningApplication(void);              // B
BOOL CALLBACK WindowTitleContains(HWND window, LPARAM name);
void CallLibraryFunction(int stopOnZero);        // C, D
void LaunchProgram(void);                        // E
void RemoveRegistryEntry(void);                  // J
int DeleteRegistryTree(HKEY root, const char* keyPath, REGSAM view); // view: 0 or KEY_WOW64_64KEY
void RemoveUninstallEntries(void);
void ReleaseSharedLibrary(void);                 // K
void RemoveIniEntry(void);                       // M
void RemoveFilesAction(int recursive);           // P and U
void RemoveFiles(const char* pattern, int recursive, BYTE mode);
void RemoveOneFile(const char* path, BYTE mode);
int FoundEntryPath(char* path, int pathSize, const char* folder, const WIN32_FIND_DATAA* found);

// Rules of records that the program and the authoring tool share; no system is asked.
int SplitExtension(const char* name, char* base, int baseSize, char* extension, int extensionSize);
int AnalysePattern(const char* pattern, PatternParts* parts); // PATTERN_SEARCHED or why nothing is taken
int PatternMatchesName(const PatternParts* parts, const char* name); // of a wildcard search: is the entry name taken
// What a pattern takes of an entry its search found (name and attributes as found): TAKE_NOTHING,
// TAKE_FOLDER, or TAKE_FILE with the mode the file is handled in.
int EntryTaken(const PatternParts* parts, const char* name, DWORD attributes, int recursive, BYTE mode, BYTE* fileMode);
const char* WithoutLongPathPrefix(const char* path); // past \\?\ or \\.\ where the path starts with one
int IsRootFolder(const char* folder); // a drive or share root, the long-path prefix allowed
int IsEarlyKey(int key);              // runs in the early phase of the first stage
const Milestone* MilestoneAt(int key); // null where none

// The main phase's progress in the dialog (progress.cpp): the progress list, the leftover list's
// additions, and the activity line. Its thread looks at the queue at least every LOOK_INTERVAL ms
// of work. Without the dialog every call returns at once (WaitAnswering then simply waits).
void AddProgressText(int textId);
void AddLeftover(const char* path);
void BeginMainPhaseActivity(void);
void EndMainPhaseActivity(void);
int MainPhaseRunning(void);
void KeepAnswering(void);
void NoteFileRemoved(void);
void NoteFolder(const char* folder);
DWORD WaitAnswering(HANDLE object, DWORD milliseconds); // object may be null: a pause

// The first stage's own file in the second stage of a -w run (first_stage_file.cpp).
int SameFile(const BY_HANDLE_FILE_INFORMATION* a, const BY_HANDLE_FILE_INFORMATION* b); // same volume and index
void KnowFirstStageFile(const char* firstExe); // reads its identity, so that a record's path in any form is recognised
// 1 for a file that is the first stage's executable, whose removal waits until the first stage has
// ended; the folders that stay because of it are retried then.
int IsFirstStageImage(const char* path);
// A folder that could not be removed: kept for a retry when it holds that file, else reported.
void NoteFolderLeft(const char* folder, DWORD error);
// Once the first stage has ended: removes its file, then the folders that stayed because of it.
void RemoveFirstStageFile(void);

// A letter whose automatic keys fall in the early phase (B C D E): the phase its records belong to.
// Only the authoring tool asks, so it costs the program nothing.
inline int EarlyLetter(char letter)
{
    for (int i = 0; i < AUTO_KEY_LETTERS; i++)
        if (AUTO_KEY_LETTER[i] == letter)
            return IsEarlyKey(AUTO_KEY_BASE[i] + AUTO_KEY_STEP[i]);
    return 0;
}

// Rules of single handlers that the authoring tool states too; inline, as each has one caller here.
// C, D: a path with a drive or a share is loaded as it stands.
inline int IsAbsoluteLibraryPath(const char* path)
{
    return (path[0] && path[1] == ':') || (path[0] == '\\' && path[1] == '\\');
}

// E: the index of the quote that closes the command line's quoted program path; 0 when it does not
// start with a quote, -1 when no quote closes it (where the program ends is unknown: nothing starts).
inline int ClosingQuote(const char* commandLine)
{
    if (commandLine[0] != '"')
        return 0;
    int close = 1;
    while (commandLine[close] && commandLine[close] != '"')
        close++;
    return commandLine[close] ? close : -1;
}

// J: the value name that stands for the key's default value.
inline int NamesDefaultValue(const char* valueName)
{
    return SameText(valueName, "default");
}

// M: an INI path with a folder; one without is read in the current folder but written in the
// Windows folder by the profile calls.
inline int HasFolder(const char* path)
{
    for (; *path; path++)
        if (*path == '\\')
            return 1;
    return 0;
}
