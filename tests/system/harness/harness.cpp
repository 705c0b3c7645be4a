// System-test harness: implementation of the helpers declared in harness.h.
#include "harness.h"
#include <algorithm>
#include <cstring>

namespace sys {

// ---- Environment ---------------------------------------------------------------------------

std::string UninstExe() { return Env("UNINST_EXE"); }
// With UNINST_TESTBIN set to C:\bin, TestBin("trace.exe") gives C:\bin\trace.exe; Join's rules
// below decide how the two parts meet.
std::string TestBin(const std::string& name) { return Join(Env("UNINST_TESTBIN"), name); }
std::string SourceRoot() { return Env("UNINST_SOURCE"); }

// Joins with exactly one backslash: Join("C:\\a\\", "\\b") and Join("C:\\a", "b") both give
// "C:\\a\\b". An empty folder returns the name untouched, leading backslashes included.
std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    std::string rest = name;
    while (!rest.empty() && rest[0] == '\\')
        rest.erase(0, 1);
    return folder.back() == '\\' ? folder + rest : folder + "\\" + rest;
}

// Everything before the last backslash: "C:\\a\\b" gives "C:\\a", "C:\\a" gives "C:", and a path
// with no backslash gives an empty string.
static std::string ParentOf(const std::string& path)
{
    size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// ---- Files ---------------------------------------------------------------------------------

static bool WriteWith(const std::string& path, const std::string& bytes, DWORD creation)
{
    // Missing parent folders are made first, so callers can write to a fresh path; a failure there
    // shows up as CreateFileA failing.
    std::string parent = ParentOf(path);
    if (!parent.empty())
        MakeFolders(parent);
    // Share mode 0: while the write runs no other handle to the file can be open, and an open one
    // makes this fail.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, creation, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // OPEN_ALWAYS is the append case: the pointer moves to the end so the bytes follow what the
    // file holds.
    if (creation == OPEN_ALWAYS)
        SetFilePointer(file, 0, NULL, FILE_END);
    DWORD written = 0;
    // Empty input writes nothing and still succeeds, since written stays 0 and matches the size 0;
    // a short write counts as failure.
    BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, NULL);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool WriteBytes(const std::string& path, const std::string& bytes) { return WriteWith(path, bytes, CREATE_ALWAYS); }
bool WriteText(const std::string& path, const std::string& text) { return WriteWith(path, text, CREATE_ALWAYS); }
bool AppendBytes(const std::string& path, const std::string& bytes) { return WriteWith(path, bytes, OPEN_ALWAYS); }

// Missing or unopenable files give an empty string with *ok false; a read error gives the bytes
// read so far, also with *ok false.
std::string ReadBytes(const std::string& path, bool* ok)
{
    if (ok)
        *ok = false;
    // Shares read, write and delete so that a file another process still holds open, such as a
    // trace file being written, can be read.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char chunk[65536];
    DWORD n = 0;
    bool good = true;
    for (;;) {
        if (!ReadFile(file, chunk, sizeof chunk, &n, NULL)) {
            good = false;
            break;
        }
        if (n == 0)
            break;
        bytes.append(chunk, n);
    }
    CloseHandle(file);
    if (ok)
        *ok = good;
    return bytes;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes the whole chain: for "C:\\x\\y\\z" it first makes "C:\\x", then "C:\\x\\y", then
// "C:\\x\\y\\z". An existing folder or an empty path counts as success.
bool MakeFolders(const std::string& path)
{
    if (path.empty() || IsFolder(path))
        return true;
    std::string parent = ParentOf(path);
    // A bare drive ("C:") ends the climb.
    if (!parent.empty() && parent.size() > 2)
        MakeFolders(parent);
    // A CreateDirectoryA failure still counts as success when the folder now exists, for example
    // when another process made it in between.
    return CreateDirectoryA(path.c_str(), NULL) || IsFolder(path);
}

// Opened with share mode 0, so while this object lives every other open of the file fails; the
// early tests use that as a file in use. On failure handle_ is INVALID_HANDLE_VALUE.
HeldFile::HeldFile(const std::string& path)
{
    handle_ = CreateFileA(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
}

HeldFile::~HeldFile() { Release(); }

// Safe to call more than once: the handle is reset after closing, so the destructor does not close
// it again.
void HeldFile::Release()
{
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

// ---- Uninstall logs ------------------------------------------------------------------------

std::string LogText(const std::vector<std::string>& lines)
{
    // Every line, the last included, ends in CR LF, so a log of n lines holds n CR LF pairs.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

bool WriteLog(const std::string& path, const std::vector<std::string>& lines) { return WriteBytes(path, LogText(lines)); }

// ---- The trace program ---------------------------------------------------------------------

std::string TraceCommand(const std::string& traceFile, const std::string& tag)
{
    // Only the program path is quoted; the tag comes last so that ReadTraces can take it as the
    // text after the final space.
    return "\"" + TestBin("trace.exe") + "\" " + traceFile + " " + tag;
}

std::vector<TraceLine> ReadTraces(const std::string& traceFile)
{
    std::vector<TraceLine> out;
    for (const std::string& line : fixtures::Split(ReadBytes(traceFile), "\r\n", false)) {
        size_t tab = line.find('\t');
        TraceLine t;
        t.command = line.substr(0, tab);
        t.tag = t.command.substr(t.command.find_last_of(' ') + 1);
        t.directory = tab == std::string::npos ? "" : line.substr(tab + 1);
        out.push_back(t);
    }
    return out;
}

// ---- Copies of the program -----------------------------------------------------------------

std::string CopyUninstWithTail(const std::string& folder, const std::string& name, const std::string& tail)
{
    // The copy gets the tail appended at its end; failure to copy or append returns an empty
    // string, which callers check.
    std::string target = Join(folder, name);
    MakeFolders(folder);
    if (!CopyFileA(UninstExe().c_str(), target.c_str(), FALSE))
        return std::string();
    // Clears attributes copied from the source, such as read-only, so the append below and later
    // deletion can work.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!tail.empty() && !AppendBytes(target, tail))
        return std::string();
    return target;
}

std::string CopyUninst(const std::string& folder, const std::string& name, const std::string& logName)
{
    // The tail is the log name followed by one NUL byte; an empty log name appends nothing.
    return CopyUninstWithTail(folder, name, logName.empty() ? std::string() : logName + std::string(1, '\0'));
}

// ---- INI files -----------------------------------------------------------------------------

bool IniWrite(const std::string& file, const std::string& section, const std::string& key, const std::string& value)
{
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
}

std::string IniRead(const std::string& file, const std::string& section, const std::string& key)
{
    char value[4096];
    // "<missing>" tells an absent key apart from one set to an empty value; values are cut to 4095
    // characters.
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "<missing>", value, sizeof value, file.c_str());
    return value;
}

// Splits a NUL-separated list, stopping at length or at an empty item: "a\0bc\0\0" with length 5
// gives {"a", "bc"}.
static std::vector<std::string> SplitZeroList(const char* list, DWORD length)
{
    std::vector<std::string> out;
    for (DWORD i = 0; i < length && list[i];) {
        std::string item = list + i;
        out.push_back(item);
        i += (DWORD)item.size() + 1;
    }
    return out;
}

std::vector<std::string> IniSections(const std::string& file)
{
    static char list[65536];
    DWORD n = GetPrivateProfileSectionNamesA(list, sizeof list, file.c_str());
    return SplitZeroList(list, n);
}

std::vector<std::string> IniKeys(const std::string& file, const std::string& section)
{
    static char list[65536];
    // A NULL key name asks for the names of all keys in the section instead of one value.
    DWORD n = GetPrivateProfileStringA(section.c_str(), NULL, "", list, sizeof list, file.c_str());
    return SplitZeroList(list, n);
}

// ---- Processes -----------------------------------------------------------------------------

Process::Process() : job_(NULL), process_(NULL), pid_(0) {}

// Kill ends every process still in the job before the handles close, so nothing started by a test
// outlives its Process.
Process::~Process()
{
    Kill();
    if (process_)
        CloseHandle(process_);
    if (job_)
        CloseHandle(job_);
}

// Copies this process's environment, drops every entry whose name matches an override
// case-insensitively, and appends the overrides, TEMP and TMP last.
std::string EnvironmentBlock(const std::string& tempDir, const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> replaced = extraEnv;
    if (!tempDir.empty()) {
        replaced.push_back("TEMP=" + tempDir);
        replaced.push_back("TMP=" + tempDir);
    }
    auto nameOf = [](const std::string& entry) {
        // The search for '=' starts at 1 so entries such as "=C:=C:\\dir" keep their leading '='
        // as part of the name.
        std::string name = entry.substr(0, entry.find('=', 1));
        std::transform(name.begin(), name.end(), name.begin(), ::toupper);
        return name;
    };
    std::vector<std::string> entries;
    char* block = GetEnvironmentStringsA();
    for (char* p = block; *p; p += strlen(p) + 1) {
        std::string entry = p;
        bool overridden = false;
        for (const std::string& r : replaced)
            overridden = overridden || nameOf(r) == nameOf(entry);
        if (!overridden)
            entries.push_back(entry);
    }
    FreeEnvironmentStringsA(block);
    entries.insert(entries.end(), replaced.begin(), replaced.end());
    std::string out;
    for (const std::string& e : entries)
        out += e + std::string(1, '\0');
    // The extra NUL ends the block: the last entry is followed by two NULs, as CreateProcessA
    // expects of an ANSI environment.
    out += '\0';
    return out;
}

void StartDesktopOutsideJobs()
{
    // Creates and at once destroys a 1x1 static window in the test process itself; this runs on
    // every Start before the job exists.
    DestroyWindow(CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, NULL, NULL, NULL, NULL));
}

// With kill-on-close set, closing the last handle to the job ends every process in it. A failed
// SetInformationJobObject is not reported.
HANDLE CreateKillingJob()
{
    HANDLE job = CreateJobObjectA(NULL, NULL);
    if (!job)
        return NULL;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE; // 0x2000
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

bool StartSuspendedInJob(HANDLE job, const std::string& commandLine, const std::string& currentDir,
                         const std::string& environment, PROCESS_INFORMATION* info, std::string* error)
{
    // CreateProcessA may write to its command line, so a writable copy is passed instead of the
    // string's own buffer.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    *info = PROCESS_INFORMATION();
    // Suspended until it is in the job, so that nothing it starts can escape.
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, CREATE_SUSPENDED, (void*)environment.data(),
                        currentDir.empty() ? NULL : currentDir.c_str(), &startup, info)) {
        *error = "CreateProcess failed with error " + std::to_string(GetLastError()) + " for: " + commandLine;
        return false;
    }
    // If the process cannot join the job it is ended at once and its handles closed; on success
    // the caller owns both handles and must resume the thread.
    if (!AssignProcessToJobObject(job, info->hProcess)) {
        *error = "AssignProcessToJobObject failed with error " + std::to_string(GetLastError());
        TerminateProcess(info->hProcess, 1);
        CloseHandle(info->hThread);
        CloseHandle(info->hProcess);
        return false;
    }
    return true;
}

bool Process::Start(const std::string& commandLine, const std::string& currentDir, const std::string& tempDir,
                    const std::vector<std::string>& extraEnv)
{
    // The steps go in this order: job, process created suspended, joined to the job, then resumed,
    // so that every child it starts is in the job too.
    error.clear();
    StartDesktopOutsideJobs();
    job_ = CreateKillingJob();
    if (!job_) {
        error = "CreateJobObject failed";
        return false;
    }
    PROCESS_INFORMATION info;
    if (!StartSuspendedInJob(job_, commandLine, currentDir, EnvironmentBlock(tempDir, extraEnv), &info, &error))
        return false;
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    pid_ = info.dwProcessId;
    return true;
}

bool Process::WaitFirst(DWORD timeoutMs)
{
    // Waits only for the first process, not for those it started.
    return process_ && WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0;
}

// Returns -1 when the job cannot be queried; WaitAll then never sees 0 and runs to its timeout,
// and Kill sees no processes.
int Process::ActiveCount()
{
    if (!job_)
        return 0;
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    if (!QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, NULL))
        return -1;
    return (int)accounting.ActiveProcesses;
}

bool Process::WaitAll(DWORD timeoutMs)
{
    if (!job_)
        return false;
    // Both must hold: no process left in the job and the first process signalled. On timeout the
    // whole job is ended and false returned.
    bool done = WaitUntil([&] { return ActiveCount() == 0 && !FirstRunning(); }, timeoutMs);
    if (!done)
        Kill();
    return done;
}

// A zero wait that times out means the process has not ended yet.
bool Process::FirstRunning() { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

DWORD Process::ExitCode()
{
    // STILL_ACTIVE comes back while the first process runs and when none was started.
    DWORD code = STILL_ACTIVE;
    if (process_)
        GetExitCodeProcess(process_, &code);
    return code;
}

void Process::Kill()
{
    if (job_ && ActiveCount() > 0) {
        // Ends every process of the job with exit code 1, then waits up to WAIT_SHORT for the job
        // to report none left.
        TerminateJobObject(job_, 1);
        WaitUntil([&] { return ActiveCount() == 0; }, WAIT_SHORT);
    }
}

// Moves what the pipe holds now into text, without waiting for more.
static void DrainPipe(HANDLE pipe, std::string& text)
{
    DWORD ready = 0;
    // Reads at most the bytes PeekNamedPipe reports available, so ReadFile never blocks; stops
    // when the pipe is empty or broken.
    while (PeekNamedPipe(pipe, NULL, 0, NULL, &ready, NULL) && ready > 0) {
        char chunk[4096];
        DWORD n = 0;
        if (!ReadFile(pipe, chunk, ready < sizeof chunk ? ready : sizeof chunk, &n, NULL) || n == 0)
            return;
        text.append(chunk, n);
    }
}

Captured RunCaptured(const std::string& commandLine, const std::string& currentDir, DWORD timeoutMs)
{
    // Status stays -1 when a pipe or the process cannot be made, or when the run times out.
    Captured result = {-1, std::string(), std::string()};
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0))
        return result;
    if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return result;
    }
    // The read ends stay with this process only; the child inherits just the write ends and the
    // current standard input.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION info = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    BOOL started = CreateProcessA(NULL, line.data(), NULL, NULL, TRUE, 0, NULL, currentDir.empty() ? NULL : currentDir.c_str(),
                                  &startup, &info);
    // The parent's write ends close right after the start, so the pipes break once the child and
    // whatever inherited them let go.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (started) {
        CloseHandle(info.hThread);
        // Read while it runs, so that a full pipe cannot stop it.
        bool ended = WaitUntil([&] {
            DrainPipe(outRead, result.output);
            DrainPipe(errRead, result.errors);
            return WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0;
        }, timeoutMs);
        // A last drain picks up what was written between the final check and the exit.
        DrainPipe(outRead, result.output);
        DrainPipe(errRead, result.errors);
        DWORD code = 0;
        if (ended && GetExitCodeProcess(info.hProcess, &code))
            result.status = (int)code;
        else
            TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hProcess);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return result;
}

// ---- Windows of other processes ------------------------------------------------------------

std::string ClassOf(HWND window)
{
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) { return WindowTextOf(window); }

namespace {
struct Search {
    const char* className;
    const char* title;
    DWORD pid;
    int control;    // a dialog item the window must hold, 0 for none
    HWND found;
};
// Null class or title, a zero pid and a zero control each mean "any"; hidden windows are skipped.
// Returning FALSE stops the enumeration at the first match, and found stays NULL when none
// matches.
BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter)
{
    Search* search = (Search*)parameter;
    if (!IsWindowVisible(window))
        return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (search->pid && pid != search->pid)
        return TRUE;
    if (search->className && ClassOf(window) != search->className)
        return TRUE;
    if (search->title && WindowTextOf(window) != search->title)
        return TRUE;
    if (search->control && !GetDlgItem(window, search->control))
        return TRUE;
    search->found = window;
    return FALSE;
}
// Always returns TRUE so every top-level window is visited; only visible ones of the given process
// are kept, in enumeration order.
BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter)
{
    std::pair<DWORD, std::vector<HWND>*>* collect = (std::pair<DWORD, std::vector<HWND>*>*)parameter;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == collect->first && IsWindowVisible(window))
        collect->second->push_back(window);
    return TRUE;
}
} // namespace

HWND FindTopWindow(const char* className, const char* title, DWORD pid)
{
    Search search = {className, title, pid, 0, NULL};
    EnumWindows(MatchWindow, (LPARAM)&search);
    return search.found;
}

HWND WaitForWindow(const char* className, const char* title, DWORD timeoutMs, DWORD pid)
{
    HWND found = NULL;
    WaitUntil([&] { return (found = FindTopWindow(className, title, pid)) != NULL; }, timeoutMs);
    return found;
}

bool WaitWindowGone(HWND window, DWORD timeoutMs)
{
    return WaitUntil([&] { return !IsWindow(window); }, timeoutMs);
}

// A visible dialog-class window with the caption that holds the given dialog item.
static HWND WaitForDialogWith(const char* caption, int control, DWORD timeoutMs, DWORD pid)
{
    HWND found = NULL;
    WaitUntil([&] {
        Search search = {"#32770", caption, pid, control, NULL};
        EnumWindows(MatchWindow, (LPARAM)&search);
        return (found = search.found) != NULL;
    }, timeoutMs);
    return found;
}

// An empty caption matches a box with no title, as the exit-code tests use for a fatal box shown
// before the caption exists.
HWND WaitForBox(const char* caption, DWORD timeoutMs, DWORD pid)
{
    return WaitForDialogWith(caption, 0xFFFF, timeoutMs, pid); // a message box's text
}

HWND WaitForUninstallDialog(const char* caption, DWORD timeoutMs, DWORD pid)
{
    return WaitForDialogWith(caption, 1005, timeoutMs, pid); // IDC_PROGRESS_LIST
}

// Reads the box's text control, the same item WaitForBox requires.
std::string BoxText(HWND box) { return WindowTextOf(GetDlgItem(box, 0xFFFF)); }

// Posts rather than sends, so a box of another process cannot hold the test up; success means the
// box was destroyed within the timeout. A null box returns false without posting.
bool AnswerBox(HWND box, int button, DWORD timeoutMs)
{
    if (!box)
        return false;
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return WaitWindowGone(box, timeoutMs);
}

bool WaitIdle(HWND window, DWORD timeoutMs)
{
    DWORD_PTR result = 0;
    // WM_NULL returns only after the window's thread has taken it from its queue, so true means
    // that thread reached its message loop within the timeout.
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

HWND Control(HWND dialog, int id) { return GetDlgItem(dialog, id); }
bool IsShown(HWND window) { return window && IsWindowVisible(window); }
bool IsEnabledWindow(HWND window) { return window && IsWindowEnabled(window); }

RECT ScreenRect(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

// Turns the screen rectangle into the parent's client coordinates; a window with no parent keeps
// screen coordinates. The RECT is passed as its two corner points.
RECT ClientRectOf(HWND window)
{
    RECT r = ScreenRect(window);
    HWND parent = GetParent(window);
    if (parent)
        MapWindowPoints(HWND_DESKTOP, parent, (POINT*)&r, 2);
    return r;
}

static LRESULT SendW(HWND window, UINT message, WPARAM w, LPARAM l, bool* ok = nullptr)
{
    DWORD_PTR result = 0;
    // Wide messages with a 2 s limit that gives up on a hung window; a failed send returns 0, and
    // *ok tells that apart from a real 0.
    BOOL sent = SendMessageTimeoutW(window, message, w, l, SMTO_ABORTIFHUNG, 2000, &result);
    if (ok)
        *ok = sent != 0;
    return (LRESULT)result;
}

int ListCount(HWND list)
{
    bool ok;
    LRESULT n = SendW(list, LB_GETCOUNT, 0, 0, &ok);
    return ok ? (int)n : -1;
}

std::vector<std::string> ListItems(HWND list)
{
    std::vector<std::string> items;
    int n = ListCount(list);
    for (int i = 0; i < n; i++) {
        // LB_ERR (-1) for a bad index is treated as length 0; the buffer keeps 1024 spare
        // characters beyond the reported length.
        LRESULT length = SendW(list, LB_GETTEXTLEN, i, 0);
        if (length < 0)
            length = 0;
        std::vector<wchar_t> wide(length + 1024, 0);
        LRESULT got = SendW(list, LB_GETTEXT, i, (LPARAM)wide.data());
        if (got < 0)
            got = 0;
        // The end is clamped inside the buffer before the text goes to the ANSI code page, where
        // it is cut to 4095 bytes.
        wide[got < (LRESULT)wide.size() ? got : wide.size() - 1] = 0;
        char narrow[4096] = "";
        WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, narrow, sizeof narrow, NULL, NULL);
        items.push_back(narrow);
    }
    return items;
}

int ListSelection(HWND list) { return (int)SendW(list, LB_GETCURSEL, 0, 0); }

std::vector<int> ListSelections(HWND list)
{
    std::vector<int> out;
    // A list without multiple selection reports LB_ERR here, which gives an empty result just as
    // no selection does.
    LRESULT n = SendW(list, LB_GETSELCOUNT, 0, 0);
    if (n <= 0)
        return out;
    std::vector<int> ids(n);
    n = SendW(list, LB_GETSELITEMS, n, (LPARAM)ids.data());
    // Trimmed to the count LB_GETSELITEMS returned, which can be smaller than the one asked for.
    ids.resize(n > 0 ? n : 0);
    return ids;
}

bool ListSelect(HWND list, int index)
{
    bool ok;
    LRESULT r = SendW(list, LB_SETCURSEL, index, 0, &ok);
    // LB_SETCURSEL with -1 clears the selection and reports LB_ERR even then, so -1 counts as
    // success when the send itself worked.
    return ok && (r != LB_ERR || index == -1);
}

bool WaitListCount(HWND list, int count, DWORD timeoutMs)
{
    return WaitUntil([&] { return ListCount(list) == count; }, timeoutMs);
}

// Both are posted, so they return before the window acts on them; callers wait on the effect
// themselves.
void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }
void PostCommand(HWND dialog, int id) { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

std::vector<HWND> WindowsOf(DWORD pid)
{
    std::vector<HWND> out;
    std::pair<DWORD, std::vector<HWND>*> collect(pid, &out);
    EnumWindows(CollectWindow, (LPARAM)&collect);
    return out;
}

// ---- Fixture -------------------------------------------------------------------------------

void SystemTest::SetUp()
{
    // name_ is the test's full name joined by '.'; the early tests take the part after the first
    // '.' for their product name.
    name_ = fixtures::TestName("", '.');
    dir_ = "C:\\systest\\" + name_;
    temp_ = dir_ + "\\temp";
    // The test's folder under C:\systest is removed first, so every run starts with an empty
    // folder and an empty temp folder.
    ASSERT_TRUE(DeleteTree(dir_)) << "cannot clear " << dir_;
    ASSERT_TRUE(MakeFolders(temp_)) << "cannot create " << temp_;
}

void SystemTest::TearDown()
{
    // Deletes every key FreshKey made during the test, then forgets them.
    for (auto& key : keys_)
        RegDeleteKeyTree(key.first, key.second);
    keys_.clear();
}

std::string SystemTest::FreshKey(HKEY root)
{
    // Any key left by an earlier run under this path is deleted before it is created again, so the
    // test starts with an empty key.
    std::string path = "Software\\UninstSystemTests\\" + name_;
    RegDeleteKeyTree(root, path);
    RegCreate(root, path);
    keys_.push_back(std::make_pair(root, path));
    return path;
}

bool SystemTest::Start(Process& process, const std::string& commandLine, const std::string& currentDir,
                       const char* file, int line)
{
    // The program gets temp_ as TEMP and TMP; a failure is reported at the caller's file and line.
    bool started = process.Start(commandLine, currentDir, temp_);
    if (!started)
        ADD_FAILURE_AT(file, line) << "cannot start " << commandLine << ": " << process.error;
    return started;
}

HWND SystemTest::StartConfirmed(Process& process, const std::string& exe, const std::string& currentDir,
                                const std::string& caption, const char* file, int line)
{
    // Started without -s, so the program asks first; the box is found by caption from any process
    // and answered Yes.
    if (!Start(process, "\"" + exe + "\"", currentDir, file, line))
        return NULL;
    HWND box = WaitForBox(caption.c_str(), WAIT_LONG);
    if (!box) {
        ADD_FAILURE_AT(file, line) << "no confirmation";
        return NULL;
    }
    if (!AnswerBox(box, IDYES))
        ADD_FAILURE_AT(file, line) << "the confirmation stayed after Yes";
    // The uninstall dialog is still waited for when Yes did not close the box; NULL comes back if
    // it never shows.
    HWND dialog = WaitForUninstallDialog(caption.c_str(), WAIT_LONG);
    if (!dialog)
        ADD_FAILURE_AT(file, line) << "no uninstall dialog";
    return dialog;
}

} // namespace sys
