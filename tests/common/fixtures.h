// Helpers shared by the in-process tests, the system tests and the benchmarks: fresh folders, clearing and listing trees, names outside the ANSI code page, whole files, a titled window, a watcher thread, the running test's name and row traces.
#pragma once
#include <windows.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
// The benchmarks include this header without the test framework: the helpers that name the running
// test or report a failure are there only with it.
#if __has_include(<gtest/gtest.h>)
#include <gtest/gtest.h>
#define FIXTURES_WITH_GTEST 1
#endif

namespace fixtures {

// An environment variable, empty when unset or longer than the buffer.
inline std::string Env(const char* name)
{
    char value[4096];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// The items one after another: each between open and close, separator between two, for comparing
// lists in one message.
inline std::string Joined(const std::vector<std::string>& items, const char* separator, const char* open = "",
                          const char* close = "")
{
    std::string text;
    for (size_t i = 0; i < items.size(); i++)
        text += (i ? separator : "") + (open + items[i] + close);
    return text;
}

// The pieces of the text between separators; a separator at the very end makes no empty last piece.
// With unended false a last piece that no separator ends (a line still being written) is left out.
inline std::vector<std::string> Split(const std::string& text, const std::string& separator, bool unended = true)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(separator, at);
        if (end == std::string::npos) {
            if (!unended)
                break;
            end = text.size();
        }
        out.push_back(text.substr(at, end - at));
        at = end + separator.size();
    }
    return out;
}

// Wine's ntdll exports its version; Windows' does not.
inline bool IsWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Names the ANSI code page lacks characters of, in UTF-8: the tests make, list and clear them with
// the W functions, which the program itself never uses. Each holds an emoji, which no ANSI code
// page but UTF-8 has, so that the system shows them with '?' whatever its code page.
const char* const FOREIGN_FILE = u8"Отчёт 📄.txt";
const char* const FOREIGN_BARE = u8"😀.dat";
const char* const FOREIGN_FOLDER = u8"Папка 📁";
const char* const FOREIGN_INNER = u8"Данные 📁";
const char* const FOREIGN_EMPTY = u8"Пусто 📁";

inline std::wstring WideFrom(UINT codePage, const std::string& text)
{
    int n = MultiByteToWideChar(codePage, 0, text.c_str(), -1, NULL, 0);
    std::wstring wide(n > 0 ? n : 1, L'\0');
    MultiByteToWideChar(codePage, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(wide.size() - 1);
    return wide;
}

inline std::string NarrowTo(UINT codePage, const std::wstring& wide)
{
    int n = WideCharToMultiByte(codePage, 0, wide.c_str(), -1, NULL, 0, NULL, NULL);
    std::string text(n > 0 ? n : 1, '\0');
    WideCharToMultiByte(codePage, 0, wide.c_str(), -1, &text[0], n, NULL, NULL);
    text.resize(text.size() - 1);
    return text;
}

inline std::wstring Wide(const std::string& utf8) { return WideFrom(CP_UTF8, utf8); }
inline std::string Utf8(const std::wstring& wide) { return NarrowTo(CP_UTF8, wide); }
inline std::string AnsiFromUtf8(const std::string& utf8) { return NarrowTo(CP_ACP, Wide(utf8)); }

inline std::string WithBackslashOf(const std::string& path)
{
    return !path.empty() && path.back() == '\\' ? path : path + "\\";
}

inline bool DeleteTreeWide(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName;
                if (name != L"." && name != L"..")
                    DeleteTreeWide(path + L"\\" + name);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(path.c_str());
    } else {
        DeleteFileW(path.c_str());
    }
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Removes a file or a whole folder tree, read-only entries and names outside the ANSI code page
// included; true when it is gone (a missing path is fine).
inline bool DeleteTree(const std::string& path)
{
    // Through the long-path prefix, so that an entry whose name ends in a dot or a blank (which the
    // system otherwise drops from a path) is removed by its own name.
    std::wstring wide = WideFrom(CP_ACP, path);
    if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\')
        wide = L"\\\\?\\" + wide;
    return DeleteTreeWide(wide);
}

// Makes a path: a file holding "x", or a folder when it ends with a backslash; the folders above
// it too. True when it is there.
inline bool MakeWide(const std::wstring& path)
{
    for (size_t i = 3; i < path.size(); i++)
        if (path[i] == L'\\')
            CreateDirectoryW(path.substr(0, i).c_str(), NULL);
    if (!path.empty() && path.back() == L'\\') {
        DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written;
    WriteFile(file, "x", 1, &written, NULL);
    CloseHandle(file);
    return true;
}

inline bool MakeUtf8(const std::string& utf8Path) { return MakeWide(Wide(utf8Path)); }
inline bool MakeAnsi(const std::string& path) { return MakeWide(WideFrom(CP_ACP, path)); }

// An empty folder at path, whatever was there, with every missing folder above it; true when it is
// there and empty.
inline bool MakeFreshFolder(const std::string& path)
{
    if (!DeleteTree(path) || !MakeAnsi(WithBackslashOf(path)))
        return false;
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool ExistsUtf8(const std::string& utf8Path)
{
    return GetFileAttributesW(Wide(utf8Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// True when the ANSI code page holds every character of the UTF-8 text.
inline bool HasAnsiForm(const std::string& utf8)
{
    std::wstring wide = Wide(utf8);
    if (GetACP() == CP_UTF8)
        return true;
    BOOL lost = FALSE;
    char buffer[1024];
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, buffer, sizeof buffer, NULL, &lost);
    return n > 0 && !lost;
}

// The short name of an existing UTF-8 path, empty when it has none (short names are ASCII).
inline std::string ShortNameOf(const std::string& utf8Path)
{
    WIN32_FIND_DATAW wide;
    HANDLE search = FindFirstFileW(Wide(utf8Path).c_str(), &wide);
    if (search == INVALID_HANDLE_VALUE)
        return "";
    FindClose(search);
    std::string shortName;
    for (const wchar_t* c = wide.cAlternateFileName; *c; c++)
        shortName += (char)*c;
    return shortName;
}

// The name that the ANSI search gives for the entry of an ANSI folder with this short name.
inline std::string AnsiNameOf(const std::string& folder, const std::string& shortName)
{
    std::string name;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return name;
    do {
        if (lstrcmpiA(found.cAlternateFileName, shortName.c_str()) == 0)
            name = found.cFileName;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return name;
}

// The path by which an ANSI program reaches the UTF-8 path relative below root (an ASCII folder):
// each component that the code page lacks characters of goes by its short name.
inline std::string ReachingPath(const std::string& root, const std::string& relative)
{
    std::string path = root;
    std::string utf8 = root;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('\\', start);
        if (end == std::string::npos)
            end = relative.size();
        std::string part = relative.substr(start, end - start);
        utf8 += "\\" + part;
        if (part.empty())
            break;
        path += "\\" + (HasAnsiForm(part) ? AnsiFromUtf8(part) : ShortNameOf(utf8));
        start = end + 1;
    }
    return path;
}

// The search calls of the ANSI and the wide functions, so that one walk serves both.
inline HANDLE FindFirst(const std::string& pattern, WIN32_FIND_DATAA* found) { return FindFirstFileA(pattern.c_str(), found); }
inline HANDLE FindFirst(const std::wstring& pattern, WIN32_FIND_DATAW* found) { return FindFirstFileW(pattern.c_str(), found); }
inline BOOL FindNext(HANDLE search, WIN32_FIND_DATAA* found) { return FindNextFileA(search, found); }
inline BOOL FindNext(HANDLE search, WIN32_FIND_DATAW* found) { return FindNextFileW(search, found); }

// Calls visit(relative, isFolder) for every entry below base (which ends with a backslash), a folder
// before what it holds, in the order the search gives; relative is the path below base, a folder's
// with a trailing backslash.
template <class Text, class Found, class Visit>
void WalkTree(const Text& base, const Text& relative, Visit visit)
{
    typedef typename Text::value_type Char;
    const Char star[] = {'*', 0}, dot[] = {'.', 0}, dots[] = {'.', '.', 0}, backslash[] = {'\\', 0};
    Found found;
    HANDLE search = FindFirst(base + relative + star, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        Text name = found.cFileName;
        if (name == dot || name == dots)
            continue;
        bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        visit(folder ? relative + name + backslash : relative + name, folder);
        if (folder)
            WalkTree<Text, Found>(base, relative + name + backslash, visit);
    } while (FindNext(search, &found));
    FindClose(search);
}

// Every file and folder below root, relative to it and sorted; folders end with a backslash.
inline std::vector<std::string> ListTree(const std::string& root)
{
    std::vector<std::string> out;
    WalkTree<std::string, WIN32_FIND_DATAA>(WithBackslashOf(root), std::string(),
                                            [&](const std::string& relative, bool) { out.push_back(relative); });
    std::sort(out.begin(), out.end());
    return out;
}

// ListTree with every name as it is, in UTF-8 (root itself is an ASCII path).
inline std::vector<std::string> ListTreeUtf8(const std::string& root)
{
    std::vector<std::string> out;
    WalkTree<std::wstring, WIN32_FIND_DATAW>(Wide(WithBackslashOf(root)), std::wstring(),
                                             [&](const std::wstring& relative, bool) { out.push_back(Utf8(relative)); });
    std::sort(out.begin(), out.end());
    return out;
}

// The entries of all that are not in gone, sorted as ListTree sorts.
inline std::vector<std::string> Without(const std::vector<std::string>& all, const std::vector<std::string>& gone)
{
    std::vector<std::string> left;
    for (const std::string& a : all)
        if (std::find(gone.begin(), gone.end(), a) == gone.end())
            left.push_back(a);
    std::sort(left.begin(), left.end());
    return left;
}

// A whole file written from bytes, or read into them (empty when missing); no folders are made.
inline bool WriteFileText(const std::string& path, const std::string& text)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), (DWORD)text.size(), &written, NULL);
    CloseHandle(file);
    return ok && written == text.size();
}

inline std::string ReadFileText(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, NULL) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

// True when the file opens for reading and writing without sharing. Known Wine difference: running
// as root, Wine opens a read-only file so; Windows does not.
inline bool OpensForWriting(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// A top-level window of this process with the title, never shown: what a running application's
// window looks like to a search by title. Null when it cannot be made.
inline HWND MakeWindow(const std::string& title)
{
    return CreateWindowExA(0, "STATIC", title.c_str(), WS_OVERLAPPED, 0, 0, 50, 50, NULL, NULL, GetModuleHandleA(NULL), NULL);
}

// Calls a step from a thread of its own, pauseMs apart, from Start until Stop (at the latest when the
// object goes): the watchers that sample another process's windows while a run goes on. Stop ends
// the pause at once and waits up to STOP_LIMIT for a step under way; the owner starts it last and
// stops it first, so that a step never meets a half-made or half-gone owner.
class Watcher {
public:
    static const DWORD STOP_LIMIT = 60000;
    Watcher() = default;
    ~Watcher() { Stop(); }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    void Start(std::function<void()> step, DWORD pauseMs)
    {
        step_ = step;
        pause_ = pauseMs;
        stop_ = CreateEventA(NULL, TRUE, FALSE, NULL);
        thread_ = CreateThread(NULL, 0, Run, this, 0, NULL);
    }
    // True once Stop has been asked for: a step that waits on its own ends early then.
    bool Stopping() const { return stop_ && WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0; }
    // True when this call stopped the thread, false when none was running.
    bool Stop()
    {
        if (!thread_)
            return false;
        SetEvent(stop_);
        // A thread that has not ended by then keeps its event: it may still wait on it.
        if (WaitForSingleObject(thread_, STOP_LIMIT) == WAIT_OBJECT_0)
            CloseHandle(stop_);
        CloseHandle(thread_);
        thread_ = stop_ = NULL;
        return true;
    }

private:
    static DWORD WINAPI Run(void* self)
    {
        Watcher* w = static_cast<Watcher*>(self);
        do
            w->step_();
        while (WaitForSingleObject(w->stop_, w->pause_) == WAIT_TIMEOUT);
        return 0;
    }
    std::function<void()> step_;
    DWORD pause_ = 0;
    HANDLE stop_ = NULL;
    HANDLE thread_ = NULL;
};

#ifdef FIXTURES_WITH_GTEST
// The running test's name as prefix<suite><joiner><test>, every character of either that is no letter
// or digit (the slash of a parameterised test) an underscore: safe in paths, key names and titles.
inline std::string TestName(const std::string& prefix = "", char joiner = '_')
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string suite = info->test_suite_name(), test = info->name();
    for (std::string* part : {&suite, &test})
        for (char& c : *part)
            if (!isalnum((unsigned char)c))
                c = '_';
    return prefix + suite + joiner + test;
}

// "row N: input, input...", for the scoped trace at the top of a loop over a table's rows, so that a
// failure inside says which row it came from. Each input as the framework prints a value; a long
// one is cut.
template <class... Inputs> std::string RowTrace(size_t row, const Inputs&... inputs)
{
    const size_t SHOWN = 160;
    std::string text = "row " + std::to_string(row) + ":";
    const char* separator = " ";
    auto add = [&](const std::string& printed) {
        text += separator;
        text += printed.size() > SHOWN ? printed.substr(0, SHOWN) + "... (" + std::to_string(printed.size()) + " characters)"
                                       : printed;
        separator = ", ";
    };
    (add(::testing::PrintToString(inputs)), ...);
    return text;
}

// Makes each entry below root: a name ending in a backslash is a folder, any other a file holding
// "x"; the folders above them too. The first that cannot be made fails at the caller's line and
// ends the laying. LayUtf8 takes UTF-8 names, made with the W functions.
inline void Lay(const std::string& root, const std::vector<std::string>& entries, bool utf8 = false,
                const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    for (const std::string& e : entries)
        if (!(utf8 ? MakeUtf8 : MakeAnsi)(WithBackslashOf(root) + e)) {
            ADD_FAILURE_AT(file, line) << "cannot make " << e << " in " << root;
            return;
        }
}

inline void LayUtf8(const std::string& root, const std::vector<std::string>& entries, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE())
{
    Lay(root, entries, true, file, line);
}

// C:\utest\<name>, emptied and made again; no trailing backslash. A failure names the caller's line.
inline std::string FreshFolder(const std::string& name, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    std::string path = "C:\\utest\\" + name;
    if (!MakeFreshFolder(path))
        ADD_FAILURE_AT(file, line) << "cannot make a fresh " << path;
    return path;
}
#endif

} // namespace fixtures
