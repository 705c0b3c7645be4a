// Start-up and stage control: the paths and switches only start-up reads, the entry and the two stages.
#pragma once
#include <windows.h>
#include "../ui/ui.h"

enum {
    TAIL_SIZE = 256,        // bytes at the end of the executable that may name the log
    RELAUNCH_BUFFER = 2048, // g_relaunchCommand: copy, log, report and first-stage paths with the switches
    HANDOFF_FIELD = 64      // the -h value: three handle numbers and two commas
};

extern HMODULE g_moduleHandle;          // the running executable
extern char g_exeDir[];                 // its folder without trailing backslash (512)
extern int g_silent;                    // set by every -s switch and by -u, never cleared
extern char g_workDir[];                // temp folder without trailing backslash, or "c:\" (512)
extern char g_relaunchCommand[];        // command line of the second stage (2048)
extern int g_switchError;               // a switch without its value, or a value that does not fit
extern char g_handOff[];                // -h in the second stage: mapping, event, first stage handles (64)
extern char g_firstExe[];               // -h in the second stage: the first stage's executable (512)

// Start-up: clears the state, applies the single-instance rule and finds every path.
// Returns 0 when this process is a second instance and must end at once.
int StartUp(void);
void ParseCommandLine(void);
int ParseCommandLineText(const char* commandLine); // 0 when the log path does not fit g_argLogPath
// An argument starting with '-' that no switch takes lands in g_argLogPath: no log path does.
int IsUnknownSwitch(void);
void TakeLogNameFromTail(const char* tail, char* name, int nameSize);
void ApplyWorkFolderRule(void);

// Library search: only the system folder for every load by name from here on; called first.
void RestrictLibrarySearch(void);

// Stage control: tables, then the first or the second stage; never returns.
void RunStages(void);
void WriteSelfRemovalScript(void);

// Stage control's pieces. The builders return 0 and leave an empty text when the result would not fit.
int BuildCopyPath(char* destination, int destinationSize, const char* workDir, const char* exePath, const char* exeDir);
int BuildRelaunchCommand(char* destination, int destinationSize, const char* copyPath, int silent, const char* logPath);
// The same with the switches given as text ("-s -u ..." ending with a blank, or empty).
int BuildRelaunchWith(char* destination, int destinationSize, const char* copyPath, const char* switches, const char* logPath);
// The copy: a new file of this run (CreateOwnFile) with the executable's bytes, returned still open
// for writing; INVALID_HANDLE_VALUE, and no file left, when it cannot be made whole.
HANDLE WriteOwnCopy(const char* source, const char* copyPath);
// Closes the written handle and opens the copy again for reading, shared for reading only, so that it
// can be started but not changed, renamed or deleted; INVALID_HANDLE_VALUE when the file at that name
// is gone or is another one than the file written.
HANDLE HoldCopyForStart(HANDLE written, const char* copyPath);

// The self-removal script in the interpreter's code page: the length to write, 0 for no script.
int PrepareRemovalScript(char* scriptPath, int scriptPathSize, char* text, int textSize, const char* workDir, const char* exePath);
