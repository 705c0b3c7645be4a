// The authoring tool against the real program: a stamped name is the log it reads, and the plan of each system test's log is what it does.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include "harness.h"
#include "format_model.h"
#include "json.h"

using namespace sys;

namespace {

// Each value under this HKLM key is named by a library's path and holds its count as a DWORD; the
// shared fixture writes counts here, ExpectShared counts them down, and TearDown deletes only the
// values this test wrote.
const char* const SHARED_DLLS = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Quoting the tool's path, taken from UNINST_TOOL, keeps a path with spaces as one argument; the
// caller quotes any argument that needs it.
Captured RunTool(const std::string& arguments) { return RunCaptured(Quoted(Env("UNINST_TOOL")) + " " + arguments, ""); }

// Upper-cases ASCII letters only and leaves every other byte as it is, so the model's keys compare
// without case for ASCII names: "c:\app\Read.me" becomes "C:\APP\READ.ME".
std::string Folded(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 32);
    return s;
}

// Empty fields are kept and there is always at least one part: "a||b" gives {"a", "", "b"}, and ""
// gives {""}.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// CR and LF both end a line and empty lines are dropped, so "a\r\n\r\nb" gives {"a", "b"}; the
// loop runs to i == size so a last line without a terminator is kept.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); i++) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n')
            continue;
        if (i > start)
            lines.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return lines;
}

// Text before the last backslash: "C:\t\app\x.ini" gives "C:\t\app"; with no backslash, npos makes
// substr return the whole path.
std::string ParentOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

// Adds nothing to SystemTest; it only gives the stamp test its suite name.
class Uninstlog : public SystemTest {};

} // namespace

// Names of several shapes, each stamped over an earlier stamp: the program reads the log of the new
// name (whose E record traces itself), never the one of the name before.
TEST_F(Uninstlog, StampedNameIsTheLogTheProgramReads)
{
    // One name a row: plain, with spaces (quoted on the command line), in a subfolder, a single
    // letter, a relative path leaving the app folder, and 120 letters plus ".ini", 124 characters
    // in all.
    struct Row {
        int row;
        std::string name;
    } rows[] = {
        {1, "uninstall.ini"},
        {2, "my product log.ini"},
        {3, "logs\\uninst.log"},
        {4, "x"},
        {5, "..\\beside.ini"},
        {6, std::string(120, 'n') + ".ini"},
    };
    for (const Row& r : rows) {
        std::string what = "row " + std::to_string(r.row) + ": " + r.name;
        // Every row gets its own folder, so neither the logs nor the trace file of one row can
        // answer for another.
        std::string folder = Path("r" + std::to_string(r.row));
        std::string app = Join(folder, "app");
        std::string exe = CopyUninst(app, "uninst.exe", "");
        ASSERT_FALSE(exe.empty()) << what;
        std::string trace = Join(folder, "trace.txt");
        // first.ini is stamped before the row's name, so the second stamp has to replace a stamp
        // that is already there.
        ASSERT_TRUE(WriteLog(Join(app, "first.ini"), {"A10,First", "A48,Uninstall", "E0," + TraceCommand(trace, "first")})) << what;
        // Joined with the app folder, so "..\beside.ini" lands beside the app folder rather than
        // in it.
        ASSERT_TRUE(WriteLog(Join(app, r.name), {"A10,Stamped", "A48,Uninstall", "E0," + TraceCommand(trace, "stamped")})) << what;
        Captured first = RunTool("stamp " + Quoted(exe) + " first.ini");
        ASSERT_EQ(0, first.status) << what << ": " << first.errors;
        // Quoted because the row's name may hold spaces.
        Captured second = RunTool("stamp " + Quoted(exe) + " " + Quoted(r.name));
        ASSERT_EQ(0, second.status) << what << ": " << second.errors;
        Process p;
        ASSERT_TRUE(Start(p, Quoted(exe) + " -s", app)) << what;
        ASSERT_TRUE(p.WaitAll(WAIT_LONG)) << what << ": the run did not end";
        // Only "stamped" may appear: a "first" tag means the old stamp was read, and no tag means
        // the E record of the new log did not run.
        std::vector<std::string> tags;
        for (const TraceLine& t : ReadTraces(trace))
            tags.push_back(t.tag);
        EXPECT_EQ(std::vector<std::string>{"stamped"}, tags) << what;
    }
}

namespace {

// One call of the system as the trace library records it: the function and its arguments.
struct Event {
    // The function name as the trace writes it, for example "RegOpenKeyExA".
    std::string call;
    // Arguments as text, in the order the trace writes them.
    std::vector<std::string> args;
};

// One line per event: "RegDeleteKeyA | HKLM | path".
std::string Show(const Event& e)
{
    std::string s = e.call;
    for (const std::string& a : e.args)
        s += " | " + a;
    return s;
}

// Each event on its own indented line for failure messages, or " (none)" when the list is empty.
std::string Show(const std::vector<Event>& events)
{
    std::string s;
    for (const Event& e : events)
        s += "\n    " + Show(e);
    return s.empty() ? " (none)" : s;
}

// The expected event names the arguments that matter; the observed one may have more.
bool Matches(const Event& expected, const Event& observed)
{
    // A prefix match: expected {"RegOpenKeyExA", {"HKLM"}} matches an observed event with the same
    // call and "HKLM" first, whatever follows; an expected event with more arguments than the
    // observed one never matches.
    if (expected.call != observed.call || expected.args.size() > observed.args.size())
        return false;
    for (size_t i = 0; i < expected.args.size(); i++)
        if (expected.args[i] != observed.args[i])
            return false;
    return true;
}

// Calls whose every occurrence the plan foretells. Searches, key openings, file and folder
// deletions and the leftover list also come from work the plan does not list one by one (a tree's
// descent): those are checked in their order only, among others of their kind.
bool Exact(const Event& e, const std::set<std::string>& also)
{
    // Each of these calls must appear one for one, in the same count on both sides; other calls
    // are only checked for their order.
    static const std::set<std::string> exact = {"CreateProcessA", "LoadLibraryA", "LoadLibraryExA", "GetProcAddress",
                                                "OpenMutexA", "FindWindowA", "EnumWindows", "MessageBoxA", "RegDeleteKeyA",
                                                "RegDeleteValueA", "RegQueryValueExA", "RegSetValueExA",
                                                "WritePrivateProfileStringA", "Sleep", "ExitProcess"};
    // Only progress-list messages (control 1005) are counted one for one; messages to other
    // controls, such as leftover-list entries to 1002, are checked only in order.
    if (e.call == "SendDlgItemMessageA")
        return !e.args.empty() && e.args[0] == "1005";
    // The per-log extra names come from the log's #exact fixtures.
    return exact.count(e.call) > 0 || also.count(e.call) > 0;
}

// Keeps the events that Exact accepts, in their original order.
std::vector<Event> ExactOnly(const std::vector<Event>& events, const std::set<std::string>& also)
{
    std::vector<Event> out;
    for (const Event& e : events)
        if (Exact(e, also))
            out.push_back(e);
    return out;
}

// Where the expected events do not stand in this order among the observed ones, empty when they do.
std::string NotInOrder(const std::vector<Event>& expected, const std::vector<Event>& observed)
{
    // A greedy subsequence match: each expected event takes the first matching observed event at
    // or after at. With expected [A, B], observed [A, C, B] passes; with expected [B, A] and
    // observed [A, B], B is taken at index 1 and the search for A starts at 2, giving "expected
    // event 2 ... not found".
    size_t at = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        while (at < observed.size() && !Matches(expected[i], observed[at]))
            at++;
        if (at == observed.size())
            return "expected event " + std::to_string(i + 1) + " (" + Show(expected[i]) + ") not found in its place";
        // Steps past the matched event so one observed event cannot satisfy two expected ones.
        at++;
    }
    return std::string();
}

std::string ExactDifference(const std::vector<Event>& expected, const std::vector<Event>& observed, const std::set<std::string>& also)
{
    // Both sides reduced to the calls foretold one for one, then compared position by position.
    std::vector<Event> a = ExactOnly(expected, also), b = ExactOnly(observed, also);
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++)
        if (!Matches(a[i], b[i]))
            return "call " + std::to_string(i + 1) + ": expected " + Show(a[i]) + ", came " + Show(b[i]);
    // Reached only when the shorter list matches the longer one's prefix: three expected calls and
    // four observed give "expected 3 calls, came 4" followed by both lists.
    if (a.size() != b.size())
        return "expected " + std::to_string(a.size()) + " calls, came " + std::to_string(b.size()) + ": expected" + Show(a) +
               "\n  came" + Show(b);
    return std::string();
}

HKEY RootOf(const std::string& name)
{
    if (name == "HKCR" || name == "HKEY_CLASSES_ROOT")
        return HKEY_CLASSES_ROOT;
    if (name == "HKCU" || name == "HKEY_CURRENT_USER")
        return HKEY_CURRENT_USER;
    if (name == "HKLM" || name == "HKEY_LOCAL_MACHINE")
        return HKEY_LOCAL_MACHINE;
    // Any other name, "HKU" among them, falls to HKEY_USERS.
    return HKEY_USERS;
}

// Indexed by the plan's integer root in ExpectRegistry: 0 is HKCR and 3 is HKU; each name is one
// that RootOf maps back to its root.
const char* const ROOT_NAMES[] = {"HKCR", "HKCU", "HKLM", "HKU"};

// What the run itself changes, as far as later records depend on it.
struct Model {
    std::set<std::string> processed;            // folded paths handled once
    std::set<std::string> gone;                 // folded paths of files deleted
    std::set<std::string> goneKeys;             // folded "ROOT\path" of key trees deleted
    std::map<std::string, std::map<std::string, std::set<std::string>>> ini; // folded file, section: keys
    std::map<std::string, int> shared;          // folded path: count under SharedDLLs
    std::map<std::string, bool> answers;        // folded path: Yes to its question
    std::vector<std::string> protectedFolders;  // folded
};

// Each instance runs one log named by its parameter, taken from SYSTEM_TEST_LOGS.
class PlanRun : public SystemTest, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override
    {
        // Removes each key level that the key fixture claimed, with everything under it.
        for (auto& key : keys_)
            RegDeleteKeyTree(key.first, key.second);
        HKEY shared;
        // Opened once with set-value rights; if the key cannot be opened, the written values stay.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SHARED_DLLS, 0, KEY_SET_VALUE, &shared) == ERROR_SUCCESS) {
            for (const std::string& v : sharedValues_)
                RegDeleteValueA(shared, v.c_str());
            RegCloseKey(shared);
        }
        // Clearing destroys the HeldFile objects before the base TearDown runs.
        held_.clear();
        // The named mutexes and titled windows the fixtures made are what B record checks look
        // for; they are closed and destroyed here.
        for (HANDLE m : mutexes_)
            CloseHandle(m);
        for (HWND w : windows_)
            DestroyWindow(w);
        SystemTest::TearDown();
    }

    std::string Substituted(std::string text)
    {
        // Each mark is replaced at every occurrence: {TRACE} becomes the quoted trace.exe path
        // followed by the trace file's path, and {DIRUPPER} is the test folder folded to upper
        // case.
        const std::pair<std::string, std::string> marks[] = {
            {"{TRACE}", Quoted(TestBin("trace.exe")) + " " + Path("trace.txt")}, {"{DIRUPPER}", Folded(dir_)},
            {"{DIR}", dir_}, {"{APP}", Path("app")}, {"{TEMP}", temp_}, {"{TESTBIN}", Env("UNINST_TESTBIN")}, {"{UNIQUE}", name_}};
        for (const auto& m : marks)
            for (size_t at; (at = text.find(m.first)) != std::string::npos;)
                text.replace(at, m.first.size(), m.second);
        return text;
    }

    void Fixture(const std::string& directive)
    {
        // A directive reads "#word a|b|c": the word runs from after '#' to the first space, and
        // the rest is split at '|'. "#ini C:\t\s.ini|Viewer|Zoom" gives word "ini" and a =
        // {"C:\t\s.ini", "Viewer", "Zoom"}.
        size_t blank = directive.find(' ');
        std::string word = directive.substr(1, blank - 1);
        std::vector<std::string> a = Split(directive.substr(blank + 1), '|');
        // All three write a one-byte file; readonly also sets its attribute, and hold keeps a
        // HeldFile in held_ until TearDown.
        if (word == "file" || word == "readonly" || word == "hold") {
            ASSERT_TRUE(WriteText(a[0], "x")) << directive;
            if (word == "readonly")
                SetFileAttributesA(a[0].c_str(), FILE_ATTRIBUTE_READONLY);
            if (word == "hold")
                held_.push_back(std::unique_ptr<HeldFile>(new HeldFile(a[0])));
        } else if (word == "folder") {
            ASSERT_TRUE(MakeFolders(a[0])) << directive;
        } else if (word == "layout") {
            // a[0] is the base folder and each further entry is relative to it; a trailing
            // backslash makes a folder: "sub\" makes base\sub, "f.txt" writes base\f.txt.
            for (size_t i = 1; i < a.size(); i++) {
                if (a[i].back() == '\\')
                    ASSERT_TRUE(MakeFolders(Join(a[0], a[i].substr(0, a[i].size() - 1)))) << directive;
                else
                    ASSERT_TRUE(WriteText(Join(a[0], a[i]), "x")) << directive;
            }
        } else if (word == "copy") {
            // The destination's parent folder is made first; FALSE lets the copy overwrite an
            // existing file.
            ASSERT_TRUE(MakeFolders(ParentOf(a[1])) && CopyFileA(a[0].c_str(), a[1].c_str(), FALSE)) << directive;
        } else if (word == "mutex") {
            // Created without taking ownership; OpenMutexA in Runs only needs the name to exist.
            mutexes_.push_back(CreateMutexA(NULL, FALSE, a[0].c_str()));
        } else if (word == "window") {
            // A 50 by 50 top-level STATIC window titled a[0], found by the FindWindowA and
            // EnumWindows checks in Runs.
            windows_.push_back(CreateWindowExA(0, "STATIC", a[0].c_str(), WS_OVERLAPPED, 0, 0, 50, 50, NULL, NULL, GetModuleHandleA(NULL), NULL));
        } else if (word == "key") {
            // The key is removed from its first level that belongs to this test.
            std::string own = a[1].substr(0, a[1].find('\\', a[1].find(name_)));
            // The first time a level appears, any tree left under it is removed and the level is
            // remembered for TearDown; repeated levels are skipped.
            if (std::find(keys_.begin(), keys_.end(), std::make_pair(RootOf(a[0]), own)) == keys_.end()) {
                RegDeleteKeyTree(RootOf(a[0]), own);
                keys_.push_back(std::make_pair(RootOf(a[0]), own));
            }
            // "(default)" names the key's default value, which is written under the empty value
            // name.
            ASSERT_TRUE(RegSetString(RootOf(a[0]), a[1], a[2] == "(default)" ? "" : a[2], "x")) << directive;
        } else if (word == "shared") {
            ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, SHARED_DLLS, a[0], (DWORD)std::stoul(a[1]))) << directive;
            sharedValues_.push_back(a[0]);
            // Also kept in the model, so ExpectShared can count down the value the run will see.
            model_.shared[Folded(a[0])] = std::stoi(a[1]);
        } else if (word == "ini") {
            ASSERT_TRUE(MakeFolders(ParentOf(a[0])) && IniWrite(a[0], a[1], a[2], "1")) << directive;
            // The model keeps folded keys per section, so ExpectIni can tell when a removal
            // empties a section.
            model_.ini[Folded(a[0])][Folded(a[1])].insert(Folded(a[2]));
        } else if (word == "answer") {
            // Any word other than "yes" means No.
            model_.answers[Folded(a[0])] = a[1] == "yes";
        } else if (word == "protected") {
            model_.protectedFolders.push_back(Folded(a[0]));
        } else if (word == "exact") {
            // Every argument names a call that this log's plan foretells one for one.
            exactAlso_.insert(a.begin(), a.end());
        } else {
            // FAIL returns only from Fixture; the caller's HasFatalFailure check stops the test.
            FAIL() << "unknown fixture " << directive;
        }
    }

    // ---- What the program will do, from the plan and from what the test can look at -------------

    bool KeyExists(HKEY root, const std::string& rootName, const std::string& path)
    {
        // Keys under a tree that an earlier record of the plan deletes count as gone, because the
        // registry is read before the run, while every key still exists.
        std::string folded = Folded(rootName + "\\" + path);
        // The prefix must end at a backslash: "HKCU\A\B" lies under "HKCU\A", but "HKCU\AB" does
        // not.
        for (const std::string& gone : model_.goneKeys)
            if (folded.compare(0, gone.size(), gone) == 0 && (folded.size() == gone.size() || folded[gone.size()] == '\\'))
                return false;
        HKEY key;
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // DeleteRegistryTree: the children first, each by its full path, then the key.
    void ExpectTree(const std::string& rootName, const std::string& path, std::vector<Event>& out)
    {
        HKEY root = RootOf(rootName);
        // An open is expected for every key, present or not; the children are descended only when
        // the key is there.
        out.push_back({"RegOpenKeyExA", {rootName, path}});
        if (KeyExists(root, rootName, path)) {
            for (const std::string& child : RegSubkeys(root, path))
                ExpectTree(rootName, path + (path.back() == '\\' ? "" : "\\") + child, out);
        }
        // The delete is expected even for a missing key; only the descent depends on existence.
        out.push_back({"RegDeleteKeyA", {rootName, path}});
        // Recorded so that later records see the whole subtree as gone.
        model_.goneKeys.insert(Folded(rootName + "\\" + path));
    }

    // The file entry a plain pattern names, as the search gives its name; empty when there is none.
    std::string FoundFile(const std::string& pattern, bool* folder)
    {
        WIN32_FIND_DATAA found;
        // Only the first entry the pattern finds is taken; its name comes from the search and is
        // joined to the pattern's folder.
        HANDLE search = FindFirstFileA(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return std::string();
        FindClose(search);
        std::string path = Join(ParentOf(pattern), found.cFileName);
        *folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Files deleted by earlier records count as absent; folders are not tracked in gone, so
        // one found is always returned.
        if (!*folder && model_.gone.count(Folded(path)))
            return std::string();
        return path;
    }

    // The check's own test: some top-level title holds the name, case ignored.
    static BOOL CALLBACK TitleContains(HWND window, LPARAM parameter)
    {
        // The pair holds the name sought and whether some title held it.
        auto* search = (std::pair<std::string, bool>*)parameter;
        char title[512] = "";
        // Titles are read up to 511 characters.
        GetWindowTextA(window, title, 511);
        std::string t = title;
        const std::string& name = search->first;
        // The name is compared at every offset without case, stopping at the first hit: "note" is
        // found in "My Notes - Editor" at offset 3.
        for (size_t i = 0; i + name.size() <= t.size() && !search->second; i++)
            search->second = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, t.c_str() + i, (int)name.size(), name.c_str(),
                                            (int)name.size()) == CSTR_EQUAL;
        // FALSE stops the enumeration once a title matched.
        return !search->second;
    }

    bool Runs(int kind, const std::string& name)
    {
        // Kind 0, a file: it counts as running when it exists but cannot be opened for reading and
        // writing with no sharing. A missing file and a file that opens both count as not running.
        if (kind == 0) {
            WIN32_FIND_DATAA found;
            HANDLE search = FindFirstFileA(name.c_str(), &found);
            if (search == INVALID_HANDLE_VALUE)
                return false;
            FindClose(search);
            HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, // 0xC0000000, 3, 0x80
                                      NULL);
            if (file == INVALID_HANDLE_VALUE)
                return true;
            CloseHandle(file);
            return false;
        }
        if (kind == 1) {
            HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str()); // 0x1F0001
            if (mutex)
                CloseHandle(mutex);
            return mutex != NULL;
        }
        // Kind 2 needs a title equal to the name; kind 3 accepts a title that contains it.
        if (kind == 2)
            return FindWindowA(NULL, name.c_str()) != NULL;
        if (kind == 3) {
            std::pair<std::string, bool> search(name, false);
            EnumWindows(TitleContains, (LPARAM)&search);
            return search.second;
        }
        // Any other kind counts as not running.
        return false;
    }

    std::string Text(int id)
    {
        const json::Value& texts = plan_["texts"];
        // The first text with this id, or an empty string when the plan has none.
        for (size_t i = 0; i < texts.size(); i++)
            if (texts[i]["id"].integer() == id)
                return texts[i]["text"].text;
        return std::string();
    }

    // The result a C record gets from the test library's function.
    static int TestlibResult(const std::string& function)
    {
        // Any name other than these two returns 1; only a result of 0 ends the run, in ExpectCall.
        if (function == "ReturnZero")
            return 0;
        return function == "ReturnNegative" ? -1 : 1;
    }

    void ExpectCheck(const json::Value& f, std::vector<Event>& out, bool& ends)
    {
        int kind = (int)f["kind"].integer();
        std::string name = f["name"].text;
        static const char* const looks[] = {"FindFirstFileA", "OpenMutexA", "FindWindowA", "EnumWindows"};
        // Kinds above 3 expect no events at all.
        if (kind > 3)
            return;
        // The EnumWindows event carries no arguments, so it matches an observed EnumWindows
        // whatever its arguments.
        out.push_back(kind == 3 ? Event{"EnumWindows", {}} : Event{looks[kind], {name}});
        if (!Runs(kind, name))
            return;
        unsigned type = (unsigned)f["boxType"].integer();
        char hex[16];
        // The box type is written in hex as the trace shows it, "0x24" for 36.
        wsprintfA(hex, "0x%X", type);
        out.push_back({"MessageBoxA", {f["message"].text, plan_["title"].text, hex}});
        // Go on where the box allows it; otherwise the answer that ends the uninstall.
        int answer = type == 0x42 ? IDIGNORE : (type == 0x24 || type == 0x23) ? IDNO : type == 0x40 ? IDOK : IDCANCEL;
        // Kept in order for the scripted boxes the run answers.
        answers_.push_back(answer);
        // OK and Cancel end the uninstall: the exit code is expected next, and ends stops the plan
        // loop.
        if (answer == IDOK || answer == IDCANCEL) {
            out.push_back({"ExitProcess", {std::to_string(CODE_APPLICATION_RUNNING)}});
            ends = true;
        }
    }

    void ExpectCall(char letter, const json::Value& f, std::vector<Event>& out, bool& ends)
    {
        std::string library = f["library"].text, function = f["function"].text;
        bool absolute = f["absolute"].integer() != 0;
        // A relative library is looked for beside the log, in the app folder.
        std::string full = Join(ParentOf(Path("app\\uninstal.ini")), library);
        std::string loaded = absolute ? library : (Exists(full) ? full : library);
        // A library that is absolute, or found beside the log, is expected through LoadLibraryExA
        // with flag 0x8 and the path used; otherwise through LoadLibraryA with the bare name.
        out.push_back(absolute || Exists(full) ? Event{"LoadLibraryExA", {loaded, "0x8"}} : Event{"LoadLibraryA", {library}});
        // The test loads the library itself to learn whether it loads and exports the function; a
        // library that does not load leaves GetProcAddress unexpected.
        HMODULE probe = LoadLibraryExA(loaded.c_str(), NULL, DONT_RESOLVE_DLL_REFERENCES); // 0x1: its start-up code does not run
        if (!probe)
            return;
        bool exported = GetProcAddress(probe, function.c_str()) != NULL;
        FreeLibrary(probe);
        // GetProcAddress is expected whenever the library loads, whether or not the function is
        // there.
        out.push_back({"GetProcAddress", {function}});
        // For the test library, its own record is foretold as "load", the function line when it is
        // exported, then "unload".
        bool testlib = Folded(loaded).find("TESTLIB.DLL") != std::string::npos;
        if (testlib) {
            calls_.push_back("load");
            if (exported) {
                std::string line = function;
                // Only functions whose name starts with "Record" add their arguments: "RecordArgs"
                // with {"a", "b"} gives "RecordArgs\ta\tb".
                for (size_t i = 0; function.compare(0, 6, "Record") == 0 && i < f["arguments"].size(); i++)
                    line += "\t" + f["arguments"][i].text;
                calls_.push_back(line);
            }
            calls_.push_back("unload");
        }
        // Only a C record whose test-library function is exported and returns 0 ends the run; D
        // records never end it.
        if (letter == 'C' && exported && testlib && TestlibResult(function) == 0) {
            out.push_back({"ExitProcess", {std::to_string(CODE_CALL_REFUSED)}});
            ends = true;
        }
    }

    void ExpectLaunch(const json::Value& f, std::vector<Event>& out)
    {
        std::string command = f["command"].text;
        // When the plan names the program, its short path replaces the program part, but only when
        // that path is known, holds no space, and together with the rest stays under 512
        // characters; otherwise the plan's command is kept.
        if (f.has("program")) {
            char shortened[512];
            DWORD n = GetShortPathNameA(f["program"].text.c_str(), shortened, sizeof shortened);
            std::string s = n > 0 && n < sizeof shortened ? shortened : "";
            if (!s.empty() && s.find(' ') == std::string::npos && s.size() + f["rest"].text.size() < 512)
                command = s + f["rest"].text;
        }
        out.push_back({"CreateProcessA", {command}});
    }

    void ExpectRegistry(const json::Value& f, std::vector<Event>& out)
    {
        // The plan gives the root as an index into ROOT_NAMES.
        std::string root = ROOT_NAMES[f["root"].integer()];
        std::string path = f["keyPath"].text, removes = f["removes"].text;
        if (removes == "tree") {
            ExpectTree(root, path, out);
            return;
        }
        out.push_back({"RegOpenKeyExA", {root, path}});
        // The value deletion is expected only when the key exists by the model; the default value
        // is named by an empty string.
        if (KeyExists(RootOf(root), root, path))
            out.push_back({"RegDeleteValueA", {removes == "defaultValue" ? std::string() : f["valueName"].text}});
    }

    void ExpectShared(const json::Value& a, std::vector<Event>& out)
    {
        // The shared key is opened even for a refused record; nothing else is expected for one.
        out.push_back({"RegOpenKeyExA", {"HKLM", SHARED_DLLS}});
        if (a["refused"].type != json::Value::NONE)
            return;
        std::string path = a["fields"]["path"].text;
        out.push_back({"RegQueryValueExA", {path}});
        auto count = model_.shared.find(Folded(path));
        // A path with no count, or a count below 1, stops after the query.
        if (count == model_.shared.end() || count->second < 1)
            return;
        // Counting down: at 2 the run is expected to write "1"; at 1 it deletes the value and
        // lists the path as left over, and the path counts as handled, so a later P record for it
        // expects nothing more.
        if (--count->second == 0) {
            out.push_back({"RegDeleteValueA", {path}});
            out.push_back({"SendDlgItemMessageA", {"1002", path}});
            model_.processed.insert(Folded(path));
            model_.shared.erase(count);
        } else {
            out.push_back({"RegSetValueExA", {path, std::to_string(count->second)}});
        }
    }

    void ExpectIni(const json::Value& f, std::vector<Event>& out)
    {
        std::string file = f["file"].text, section = f["section"].text, key = f["key"].text;
        DWORD attributes = GetFileAttributesA(file.c_str());
        // A file that is missing before the run expects no writes at all.
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return;
        auto& sections = model_.ini[Folded(file)];
        if (f["removes"].text == "section") {
            // Null key and value delete the whole section.
            out.push_back({"WritePrivateProfileStringA", {section, "(null)", "(null)", file}});
            sections.erase(Folded(section));
            return;
        }
        out.push_back({"WritePrivateProfileStringA", {section, key, "(null)", file}});
        // A section the model never saw is created empty here, so removing its key also expects
        // the section's deletion.
        sections[Folded(section)].erase(Folded(key));
        // The ini fixture wrote Viewer with only Zoom; removing Zoom empties Viewer, so a key
        // write and then a section write are expected.
        if (sections[Folded(section)].empty()) {
            out.push_back({"WritePrivateProfileStringA", {section, "(null)", "(null)", file}});
            sections.erase(Folded(section));
        }
    }

    bool ProtectedHere(const std::string& folder)
    {
        // Whole folded paths are compared; a folder below a protected one does not match.
        for (const std::string& p : model_.protectedFolders)
            if (Folded(folder) == p)
                return true;
        return false;
    }

    void ExpectRemoval(char letter, const json::Value& f, std::vector<Event>& out)
    {
        std::string pattern = f["pattern"].text, search = f["search"].text, files = f["files"].text;
        // A record that takes every entry of a protected folder expects no events, not even the
        // search.
        if (f["takesAll"].integer() && ProtectedHere(f["folder"].text))
            return; // every entry of a folder that is the system's own here
        out.push_back({"FindFirstFileA", {search}});
        std::string name = pattern.substr(pattern.rfind('\\') + 1);
        // With a wildcard only the search is foretold; the entries it finds are not checked one
        // for one.
        if (f["wildcard"].integer() || name.find_first_of("*?") != std::string::npos) {
            ASSERT_NE("ask", files) << "questions for patterns that match several files are not foretold: " << pattern;
            return;
        }
        bool folder = false;
        std::string path = FoundFile(pattern, &folder);
        if (path.empty())
            return;
        // For U only removing the named folder itself is foretold; the files and folders of its
        // tree are checked only in order among their kind.
        if (letter == 'U') {
            if (folder)
                out.push_back({"RemoveDirectoryA", {path}});
            return;
        }
        // Each path is handled once: a folder, or a path already handled by an earlier record,
        // expects nothing more.
        if (folder || !model_.processed.insert(Folded(path)).second)
            return;
        if (files == "ask") {
            out.push_back({"MessageBoxA", {ModelFormat(Text(51), {path}), plan_["title"].text, "0x24"}});
            // A path with no answer fixture defaults to No.
            bool yes = model_.answers[Folded(path)];
            answers_.push_back(yes ? IDYES : IDNO);
            if (!yes)
                return;
        }
        if (files == "delete" || files == "ask") {
            out.push_back({"DeleteFileA", {path}});
            model_.gone.insert(Folded(path));
        } else if (files == "list") {
            // Listing mode expects the path as a leftover-list entry, not a deletion.
            out.push_back({"SendDlgItemMessageA", {"1002", path}});
        }
    }

    // The events of one action, in the order the program makes them.
    void ExpectAction(const json::Value& a, std::vector<Event>& out, bool& ends)
    {
        // Progress lines come first, each as a message to the progress list with the text it
        // shows.
        for (size_t i = 0; i < a["progress"].size(); i++)
            out.push_back({"SendDlgItemMessageA", {"1005", a["progress"][i]["shows"].text}});
        if (a["pause"].boolean)
            out.push_back({"Sleep", {"100"}});
        char letter = a["type"].text[0];
        const json::Value& f = a["fields"];
        if (letter == 'K') {
            // K is modeled before the refusal check, because a refused K still opens the shared
            // key.
            ExpectShared(a, out);
            return;
        }
        // Other refused records make no calls beyond their progress lines and pause.
        if (a["refused"].type != json::Value::NONE)
            return;
        switch (letter) {
        case 'B': ExpectCheck(f, out, ends); break;
        case 'C':
        case 'D': ExpectCall(letter, f, out, ends); break;
        case 'E': ExpectLaunch(f, out); break;
        case 'J': ExpectRegistry(f, out); break;
        case 'M': ExpectIni(f, out); break;
        case 'P':
        case 'U': ExpectRemoval(letter, f, out); break;
        // Letters without a case expect nothing beyond their progress lines and pause.
        default: break;
        }
    }

    // The tool's plan as JSON: actions, texts, title and uninstall entries.
    json::Value plan_;
    Model model_;
    std::set<std::string> exactAlso_;   // calls this log's plan foretells each of, beyond the usual ones
    std::vector<int> answers_;          // to the boxes, in the order they come
    std::vector<std::string> calls_;    // the test library's own record
    // Key levels that TearDown removes with their trees, each recorded once.
    std::vector<std::pair<HKEY, std::string>> keys_;
    std::vector<std::string> sharedValues_;
    // Files that stay held open until TearDown.
    std::vector<std::unique_ptr<HeldFile>> held_;
    std::vector<HANDLE> mutexes_;
    std::vector<HWND> windows_;
};

// Each name is a log under tests/system/logs and becomes one test instance of that name.
const char* const SYSTEM_TEST_LOGS[] = {"stages_typical", "early_kinds", "early_answers", "early_calls", "early_calls_end",
                                        "early_launches", "removal_entry", "removal_whole", "removal_modes", "removal_patterns",
                                        "dialog_progress", "dialog_leftover", "widths"};

} // namespace

// The plan of a system test's log against the real run, with the test's own fixture: the calls the
// program makes of the system, recorded by a library that two appended D records load (one per
// stage), must be the ones the plan's actions, fields and milestones lead to, in the plan's order.
TEST_P(PlanRun, ProgramDoesWhatThePlanSays)
{
    std::string source = SourceRoot() + "\\tests\\system\\logs\\" + GetParam() + ".log";
    bool read = false;
    // The fixtures' marks are replaced before the log is split into its non-empty lines.
    std::vector<std::string> lines = Lines(Substituted(ReadBytes(source, &read)));
    ASSERT_TRUE(read) << source;
    std::string app = Path("app");
    std::string exe = CopyUninst(app);
    ASSERT_FALSE(exe.empty());
    RegCreate(HKEY_LOCAL_MACHINE, SHARED_DLLS);
    std::vector<std::string> log;
    // Lines are never empty, so line[0] exists; "#" followed by a space, or "#" alone, is a plain
    // comment, and any other "#" line is a fixture.
    for (const std::string& line : lines) {
        if (line[0] != '#')
            log.push_back(line);
        else if (line.size() > 1 && line[1] != ' ')
            Fixture(line);
        if (HasFatalFailure())
            return;
    }
    std::string tracer = TestBin("apitrace.dll");
    // The two records load the trace library's Install, one in each stage; a stage's actions are
    // expected only from its trace record on.
    log.push_back("D1001," + tracer + ",Install,0");
    log.push_back("D15000," + tracer + ",Install,0");
    std::string logPath = Join(app, "uninstal.ini");
    ASSERT_TRUE(WriteLog(logPath, log));

    Captured planned = RunTool("plan --json " + Quoted(logPath));
    ASSERT_EQ(0, planned.status) << planned.errors;
    std::string error;
    ASSERT_TRUE(json::Parse(planned.output, plan_, error)) << error << "\n" << planned.output;

    // The events of each stage: the actions after that stage's recorder, and what stage control adds.
    std::vector<Event> stage[2];
    // Building stops at the first action that ends the run; later actions expect nothing.
    bool ends = false, main = false, recording[2] = {false, false};
    const json::Value& actions = plan_["actions"];
    for (size_t i = 0; i < actions.size() && !ends; i++) {
        const json::Value& a = actions[i];
        int s = a["phase"].text == "early" ? 0 : 1;
        // At the first main-phase action the first stage's end is added: every uninstall entry's
        // key tree is deleted, the copy in the temp folder is started with -s and the log, and the
        // process exits with 0.
        if (s == 1 && !main) {
            main = true;
            for (size_t k = 0; k < plan_["uninstallEntries"].size(); k++)
                ExpectTree("HKLM", plan_["uninstallEntries"][k]["keyPath"].text, stage[0]);
            stage[0].push_back({"CreateProcessA", {Quoted(Join(temp_, "uninst.exe")) + " -s " + Quoted(logPath)}});
            stage[0].push_back({"ExitProcess", {"0"}});
        }
        // The trace record itself is not modeled; it only turns recording on for its stage.
        if (a["fields"]["library"].text == tracer) {
            recording[s] = true;
            continue;
        }
        std::vector<Event> events;
        // Events are computed even when not recorded, so the model moves on through every earlier
        // record.
        ExpectAction(a, events, ends);
        if (HasFatalFailure())
            return;
        if (recording[s])
            stage[s].insert(stage[s].end(), events.begin(), events.end());
    }
    // A run that no action ended finishes by starting guninst.bat from the temp folder and exiting
    // with 0.
    if (!ends) {
        stage[1].push_back({"CreateProcessA", {Quoted(Join(temp_, "guninst.bat"))}});
        stage[1].push_back({"ExitProcess", {"0"}});
    }

    std::string api = Path("api.txt"), calls = Path("calls.txt");
    // The extra No answers any box the plan does not foretell.
    answers_.push_back(IDNO); // any box the plan does not foretell: go on, not look again
    std::vector<BoxStep> steps;
    for (int answer : answers_)
        steps.push_back(BoxStep{answer, nullptr});
    ScriptedBoxes boxes(plan_["title"].text, steps);
    Process p;
    // The two environment values tell the trace library and the test library where to write their
    // records.
    ASSERT_TRUE(p.Start(Quoted(exe) + " -s", app, temp_, {"UNINST_APITRACE_LOG=" + api, "UNINST_TESTLIB_LOG=" + calls})) << p.error;
    ASSERT_TRUE(p.WaitAll(WAIT_LONG)) << "the run did not end";
    boxes.Stop();

    std::vector<Event> observed[2];
    std::string firstPid;
    // Each line is "pid\tcall\targuments..."; the first pid seen is the first stage, and any other
    // pid counts as the second.
    for (const std::string& line : Lines(ReadBytes(api))) {
        std::vector<std::string> parts = Split(line, '\t');
        if (firstPid.empty())
            firstPid = parts[0];
        Event e{parts[1], std::vector<std::string>(parts.begin() + 2, parts.end())};
        // The protected folders are looked up once per process, two values of the registry's 64-bit
        // view among them: the program's own reading, no record's work.
        bool folderLookup = e.call == "RegQueryValueExA" && !e.args.empty() &&
                            (e.args[0] == "ProgramFilesDir" || e.args[0] == "CommonFilesDir");
        // The trace library's own Install lines and the two folder lookups are dropped before
        // comparing.
        if (e.call != "Install" && !folderLookup)
            observed[parts[0] == firstPid ? 0 : 1].push_back(e);
    }
    for (int s = 0; s < 2; s++) {
        SCOPED_TRACE(s == 0 ? "first stage" : "second stage");
        // One for one where Exact says so, then every expected event in order among all observed
        // ones.
        EXPECT_EQ("", ExactDifference(stage[s], observed[s], exactAlso_));
        EXPECT_EQ("", NotInOrder(stage[s], observed[s])) << "came:" << Show(observed[s]);
    }
    // The test library's record must equal, line for line, the lines ExpectCall foretold.
    EXPECT_EQ(calls_, Lines(ReadBytes(calls))) << "the test library's record";
}

// Each instance is named by its log name.
INSTANTIATE_TEST_SUITE_P(SystemTestLogs, PlanRun, ::testing::ValuesIn(SYSTEM_TEST_LOGS),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
