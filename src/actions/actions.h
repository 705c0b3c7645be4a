// The action dispatcher, the handler of every record type and the main phase's progress in the dialog.
#pragma once
#include <windows.h>
#include "../log/log.h"

enum {
    PHASE_BOUNDARY = 15000,
    MODE_DELETE = 0,
    MODE_ASK = 1,
    MODE_LIST = 2,
    SPLIT_REFUSED = -2          // SplitExtension: a half did not fit its buffer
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
int SplitExtension(const char* name, char* base, int baseSize, char* extension, int extensionSize);
int FoundEntryPath(char* path, int pathSize, const char* folder, const WIN32_FIND_DATAA* found);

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
