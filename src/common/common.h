// Path and text helpers, file access, memory blocks, the message box routine, the report and the run's shared state.
#pragma once
#include <windows.h>

// Buffer sizes shared by the whole program, terminating zero included.
enum {
    PATH_BUFFER = 512,      // every path buffer
    SYSTEM_PATH_MAX = 255,  // size passed when the system fills a path buffer
    SCRATCH_BUFFER = 1024,  // g_startDir: start folder, tail, copy path, leftover entry
    MESSAGE_MAX = 1024,     // formatted message, terminating zero included
    TEXT_FIELD = 128        // g_productName and g_caption
};

// The run's shared state that the boxes and the report read; start-up fills it (run_state.cpp).
extern HWND g_dialog;         // the uninstall dialog once initialised; owner of every message box
extern char g_caption[];      // title of the dialog and of every box: text 48, a space, text 10 (128)
extern int g_unattended;      // -u: no window or box, documented answers
extern int g_wait;            // -w or -u: the first stage ends only with the whole run
extern char g_exePath[];      // full path of the running executable (512)
extern char g_argLogPath[];   // log path from the command line; non-empty only in the second stage (512)
extern char g_reportPath[];   // -r: the report file as given, then in full; empty without one (512)

// Message kind word of ShowMessage: the low 8 bits pick the box, MSG_EXIT ends the process.
enum {
    MSG_INFO = 0,
    MSG_ERROR = 1,
    MSG_YESNO = 2,
    MSG_OKCANCEL = 4,
    MSG_EXIT = 0x1000
};

// Exit codes of the process, one for each way a run can end. The non-zero ones are system error
// codes whose system text says what happened, since deployment tools show that text.
enum {
    EXIT_DONE = 0,                  // the run did its work, handed over to the second stage, or was a second instance
    EXIT_APPLICATION_RUNNING = 170, // ERROR_BUSY: an end chosen in a running-application check
    EXIT_DECLINED = 1602,           // ERROR_INSTALL_USEREXIT: the confirmation was answered No
    EXIT_FATAL = 1603,              // ERROR_INSTALL_FAILURE: a fatal error box (log, copy, relaunch, memory)
    EXIT_CALL_REFUSED = 1627,       // ERROR_FUNCTION_FAILED: a C record's function returned 0
    EXIT_BAD_SWITCH = 87,           // ERROR_INVALID_PARAMETER: an unknown switch or a switch without its value
    EXIT_ALREADY_RUNNING = 1618,    // ERROR_INSTALL_ALREADY_RUNNING: a second start under -u or -w
    EXIT_RESTART_NEEDED = 3010,     // ERROR_SUCCESS_REBOOT_REQUIRED: -u scheduled a file in use for the restart
    EXIT_LEFT_BEHIND = 1604         // ERROR_INSTALL_SUSPEND: -u left a file or key the log told it to remove
};

// Unattended runs (-u): how long a running-application check looks again before it ends the run.
enum {
    UNATTENDED_RECHECK_MS = 3000,   // the whole look
    UNATTENDED_RECHECK_STEP = 250   // between two looks
};

// Paths. JoinPath and CopyText return 0 and leave an empty destination when the
// result would not fit: a cut path could name another file, so callers skip it.
char* JoinPath(char* destination, int destinationSize, const char* folder, const char* name);
void FileNameOf(const char* path, char* destination, int destinationSize);
void StripLastComponent(char* path);
int FileExists(const char* path);
int IsFontFile(const char* path); // a TrueType font (.ttf), which the system's font table may hold

// Texts, compared ignoring case in the user's default locale.
int SameText(const char* a, const char* b);
int StartsWithText(const char* text, const char* prefix);
int TextLength(const char* text);
int CopyText(char* destination, int destinationSize, const char* source);
int AppendText(char* destination, int destinationSize, const char* source);
void CopyForDisplay(char* destination, int destinationSize, const char* text); // as much as fits, cut at a character boundary
// 1 when the text holds '?', which the system puts for a character of a name that the ANSI code
// page lacks: no real name holds it, and no byte of a double-byte character has its value.
int HoldsSubstitute(const char* text);

// Whole-file access. OpenForReading opens an existing file for reading, shared for reading and
// writing, and gives its size (the low 32 bits); size stays as it was when the file cannot be opened.
HANDLE OpenForReading(const char* path, DWORD* size);
// Reads count bytes; a short or failed read shows the error box "Error reading file <name>" and the run goes on.
void ReadOrShowError(HANDLE file, void* buffer, DWORD count, const char* name);

// Memory blocks, zero-filled from the system.
void* AllocBlock(DWORD size);
void FreeBlock(void** block);
void ZeroBytes(void* pointer, DWORD count);

// Message boxes. Only "%s" takes an argument (the ones the caller passes, in order) and "%%"
// gives a percent sign; every other directive, and a "%s" beyond the arguments, stays literal.
int FormatText(char* destination, int destinationSize, const char* format, const char* const* arguments, int argumentCount);
int ShowMessage(UINT kind, const char* format, const char* argument1 = 0, const char* argument2 = 0);
// The answer an unattended run (-u) gives, without a box, to a box of this kind: No to a question,
// Cancel to an OK/Cancel box, OK to a message. The box kinds and the answers are documented.
int UnattendedAnswer(UINT kind);
const char* AnswerName(int answer); // "Yes", "No", "OK", "Cancel", or "none"

// The run's report (-r) and its end. Each writes nothing when no report is written.
void OpenReport(void);                                                // opens g_reportPath for appending; nothing when it cannot
void ReportLine(const char* what, const char* path, DWORD error = 0); // "what: path (error N)"
void NoteLeftBehind(const char* what, const char* path, DWORD error); // a removal the log asked for failed
void NoteRestartDeletion(const char* path, DWORD error);              // scheduled for the restart instead
// The run's code once the removals are done: code itself when it is not 0 or 3010; under -u 1604
// when something the log told it to remove stayed, 3010 when something waits for the restart.
DWORD RunOutcome(DWORD code);
// Writes the end into the report and ends the process with the code.
__attribute__((noreturn)) void EndRun(UINT code);
