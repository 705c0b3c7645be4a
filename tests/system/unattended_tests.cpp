// Runs that deployment tools start: -u answers without a window, -w ends with the whole run, -r reports, 1618 for a second start.
#include "harness.h"
#include "chain.h"
#include <algorithm>
#include <functional>
#include <memory>
#include <set>

using namespace sys;

namespace {

const char* const ARP_PREFIX = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char* const SESSION_MANAGER = "System\\CurrentControlSet\\Control\\Session Manager";
const DWORD CODE_BAD_SWITCH = 87;
const DWORD CODE_ALREADY_RUNNING = 1618;
const DWORD CODE_RESTART_NEEDED = 3010;
const DWORD CODE_LEFT_BEHIND = 1604;

// Every visible top-level window that a process of the program (both stages are named uninst.exe)
// whose file lies in the folder (the test's own: tests may run side by side) shows while the watch
// runs, as "class: title".
class WindowWatch {
public:
    explicit WindowWatch(const std::string& folder) : folder_(folder + "\\")
    {
        watcher_.Start([this] { Look(); }, POLL_STEP);
    }
    ~WindowWatch() { Stop(); }
    void Stop()
    {
        if (watcher_.Stop())
            Look(); // a last look, so that a window of the run's last moment is not missed
    }
    std::vector<std::string> Seen()
    {
        Stop();
        return std::vector<std::string>(seen_.begin(), seen_.end());
    }

private:
    static BOOL CALLBACK Each(HWND window, LPARAM self)
    {
        if (!IsWindowVisible(window))
            return TRUE;
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (!process)
            return TRUE;
        char image[MAX_PATH] = "";
        DWORD size = sizeof image;
        WindowWatch* w = (WindowWatch*)self;
        bool ours = QueryFullProcessImageNameA(process, 0, image, &size) && lstrcmpiA(PathName(image), "uninst.exe") == 0 &&
                    CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, image, (int)w->folder_.size(), w->folder_.c_str(),
                                   (int)w->folder_.size()) == CSTR_EQUAL;
        CloseHandle(process);
        if (ours)
            w->seen_.insert(ClassOf(window) + ": " + TextOf(window));
        return TRUE;
    }
    static const char* PathName(const char* path)
    {
        const char* name = path;
        for (const char* p = path; *p; p++)
            if (*p == '\\')
                name = p + 1;
        return name;
    }
    void Look() { EnumWindows(Each, (LPARAM)this); }

    std::string folder_;
    std::set<std::string> seen_;
    fixtures::Watcher watcher_;
};

// The paths of one installation: the program and its log in app, its files in app\data.
struct Installation {
    std::string root, app, exe, log, data, temp, report, arpKey, mutexName, product;
};

// What a row holds while its run goes on: a mutex, a file held open, a running program.
struct Holders {
    HANDLE mutex = NULL;
    std::unique_ptr<HeldFile> held;
    std::unique_ptr<Process> running;
    ~Holders()
    {
        if (mutex)
            CloseHandle(mutex);
    }
};

using fixtures::Split; // the pieces between separators

// The restart list's entries ("\??\path" and the empty target), as the system keeps them.
std::vector<std::string> PendingDeletions()
{
    std::vector<std::string> out;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SESSION_MANAGER, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    DWORD size = 0, type = 0;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", NULL, &type, NULL, &size) == ERROR_SUCCESS && size) {
        std::string data(size, '\0');
        if (RegQueryValueExA(key, "PendingFileRenameOperations", NULL, &type, (BYTE*)&data[0], &size) == ERROR_SUCCESS) {
            // Pairs of source and target; a deletion has an empty target.
            std::vector<std::string> strings = Split(data, std::string(1, '\0'));
            for (size_t i = 0; i + 1 < strings.size(); i += 2)
                if (!strings[i].empty() && strings[i + 1].empty())
                    out.push_back(strings[i]);
        }
    }
    RegCloseKey(key);
    return out;
}

// Takes the test's own entries out of the restart list, so that no restart of the prefix deletes anything.
void ForgetPendingDeletions(const std::string& folder)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SESSION_MANAGER, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    DWORD size = 0, type = 0;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", NULL, &type, NULL, &size) == ERROR_SUCCESS && size) {
        std::string data(size, '\0');
        RegQueryValueExA(key, "PendingFileRenameOperations", NULL, &type, (BYTE*)&data[0], &size);
        std::vector<std::string> strings = Split(data, std::string(1, '\0'));
        std::string kept;
        for (size_t i = 0; i + 1 < strings.size(); i += 2) {
            if (strings[i].empty() || strings[i].find(folder) != std::string::npos)
                continue;
            kept += strings[i] + '\0' + strings[i + 1] + '\0';
        }
        if (kept.empty())
            RegDeleteValueA(key, "PendingFileRenameOperations");
        else {
            kept += '\0';
            RegSetValueExA(key, "PendingFileRenameOperations", 0, REG_MULTI_SZ, (const BYTE*)kept.data(), (DWORD)kept.size());
        }
    }
    RegCloseKey(key);
}

std::vector<std::string> Lines(const std::string& text)
{
    return Split(text, "\r\n");
}

// The expected lines that the report lacks.
std::vector<std::string> Missing(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    std::vector<std::string> out;
    for (const std::string& e : expected)
        if (std::find(lines.begin(), lines.end(), e) == lines.end())
            out.push_back(e);
    return out;
}

class Unattended : public SystemTest {
protected:
    void TearDown() override
    {
        for (const std::string& key : arpKeys_)
            RegDeleteKeyTree(HKEY_LOCAL_MACHINE, key);
        ForgetPendingDeletions(dir_);
        SystemTest::TearDown();
    }
    // The installation in dir\<folder>: the program, its log with the given records after the texts
    // and an Add/Remove Programs entry, and a data tree of files.
    Installation Install(const std::string& folder, int files = 3, const std::string& logName = "uninstal.ini")
    {
        Installation s;
        s.root = Path(folder);
        DeleteTree(s.root);
        s.app = Join(s.root, "app");
        s.data = Join(s.app, "data");
        s.temp = Join(s.root, "temp");
        s.report = Join(s.root, "report folder\\uninstall report.txt");
        MakeFolders(s.temp);
        MakeFolders(Join(s.root, "report folder"));
        s.product = "Unattended " + folder;
        s.arpKey = std::string(ARP_PREFIX) + "UninstUnattended_" + folder + "_" + std::to_string(GetCurrentProcessId());
        s.mutexName = "UninstUnattended_" + folder + "_" + std::to_string(GetCurrentProcessId());
        arpKeys_.push_back(s.arpKey);
        RegDeleteKeyTree(HKEY_LOCAL_MACHINE, s.arpKey);
        RegSetString(HKEY_LOCAL_MACHINE, s.arpKey, "DisplayName", s.product);
        s.exe = CopyUninst(s.app, "uninst.exe", logName);
        s.log = Join(s.app, logName);
        for (int i = 0; i < files; i++)
            WriteText(Join(s.data, "folder" + std::to_string(i % 10) + "\\file" + std::to_string(i) + ".txt"), "data");
        return s;
    }
    bool WriteLogOf(const Installation& s, const std::vector<std::string>& records)
    {
        std::vector<std::string> lines = {"A10," + s.product, "A48,Uninstall", "A43,Remove %s?", "A51,Delete %s?",
                                          "A36,Cannot copy %s to %s", "A49,Cannot start %s", "J0,2," + s.arpKey + ","};
        lines.insert(lines.end(), records.begin(), records.end());
        return WriteLog(s.log, lines);
    }
    // The records that remove the whole installation, the program's own folder last.
    static std::vector<std::string> Whole(const Installation& s) { return {"U64999," + s.app + ",1"}; }
    std::vector<std::string> arpKeys_;
};

struct Row {
    int row;
    const char* what;
    std::string switches;                                                   // after the program's path; {REPORT} is the report
    std::function<std::vector<std::string>(const Installation&)> records;   // after the texts and the J record
    std::function<bool(Installation&, Holders&)> prepare;                   // may be empty
    DWORD code;                                                             // of every process of the program
    bool appGone;                                                           // the installation folder, the program in it
    std::function<std::vector<std::string>(const Installation&)> stays;     // paths that must still be there
    std::function<std::vector<std::string>(const Installation&)> report;    // lines the report must hold
    bool pending = false;                                                   // the held file is on the restart list
    bool secondStage = true;                                                // the run got as far as the second stage
    const char* logName = "uninstal.ini";                                   // named in the tail; no log is written under another name
};

std::string Held(const Installation& s) { return Join(s.data, "folder1\\file1.txt"); }
std::string RunningProgram(const Installation& s) { return Join(s.data, "running.exe"); }

bool HoldMutex(Installation& s, Holders& h)
{
    h.mutex = CreateMutexA(NULL, FALSE, s.mutexName.c_str());
    return h.mutex != NULL;
}
bool HoldFile(Installation& s, Holders& h)
{
    h.held.reset(new HeldFile(Held(s)));
    return h.held->ok();
}
bool RunProgramOfTheData(Installation& s, Holders& h)
{
    if (!CopyFileA(TestBin("harness_child.exe").c_str(), RunningProgram(s).c_str(), FALSE))
        return false;
    h.running.reset(new Process);
    if (!h.running->Start("\"" + RunningProgram(s) + "\" sleep 120000", s.root, ""))
        return false;
    return WaitUntil([&] { return h.running->FirstRunning(); });
}
bool HoldFileAndRunProgram(Installation& s, Holders& h) { return HoldFile(s, h) && RunProgramOfTheData(s, h); }
bool BlockTheCopy(Installation& s, Holders&) { return MakeFolders(Join(s.temp, "uninst.exe")); }

// A key of the test whose child's name is too long for the removal's buffer: the child stays, and so does the key.
std::string StuckKey(const Installation& s) { return "Software\\UninstUnattendedTest\\" + s.mutexName; }
bool MakeStuckKey(Installation& s, Holders&)
{
    RegDeleteKeyTree(HKEY_CURRENT_USER, StuckKey(s));
    return RegSetString(HKEY_CURRENT_USER, StuckKey(s) + "\\" + std::string(200, 'k'), "v", "x");
}

// The application closes while the run looks again: the mutex goes after a second.
DWORD WINAPI CloseLater(void* mutex)
{
    Sleep(1000);
    CloseHandle((HANDLE)mutex);
    return 0;
}
bool HoldMutexForASecond(Installation& s, Holders& h)
{
    HANDLE mutex = CreateMutexA(NULL, FALSE, s.mutexName.c_str());
    HANDLE thread = mutex ? CreateThread(NULL, 0, CloseLater, mutex, 0, NULL) : NULL;
    if (thread)
        CloseHandle(thread);
    return thread != NULL;
}

std::string End(DWORD code) { return "end of the run, exit code: " + std::to_string(code); }

} // namespace

// Each default answer and each exit code of the table, under -u: no window of the program appears,
// every process of the program ends with the whole run's code, and the report has the row's lines.
TEST_F(Unattended, EachAnswerAndCodeWithoutAWindow)
{
    std::string testlib = TestBin("testlib.dll");
    auto none = [](const Installation&) { return std::vector<std::string>{}; };
    const std::vector<Row> rows = {
        {1, "everything removed", "-u -r \"{REPORT}\"", Unattended::Whole, nullptr, CODE_DONE, true, none,
         [](const Installation& s) {
             return std::vector<std::string>{"removed: " + Join(s.data, "folder0\\file0.txt"), "removed folder: " + s.data,
                                             "the first stage's program, removed once that stage has ended: " + s.exe,
                                             "removed after the end: " + s.exe, "removed folder after the end: " + s.app,
                                             "removed the Add/Remove Programs entry: " + s.arpKey, End(CODE_DONE)};
         }},
        {2, "a file question is answered No and the file stays", "-u -r \"{REPORT}\"",
         [](const Installation& s) {
             return std::vector<std::string>{"P30000," + Join(s.data, "folder2\\file2.txt") + ",1", "U64999," + s.app + ",1"};
         },
         nullptr, CODE_DONE, false, [](const Installation& s) { return std::vector<std::string>{Join(s.data, "folder2\\file2.txt")}; },
         [](const Installation& s) {
             std::string file = Join(s.data, "folder2\\file2.txt");
             return std::vector<std::string>{"question: Delete " + file + "?", "answered: No", "kept, as answered: " + file,
                                             "removed: " + Join(s.data, "folder0\\file0.txt"), End(CODE_DONE)};
         }},
        {3, "a running application (Abort/Retry/Ignore) ends the run", "-u -r \"{REPORT}\"",
         [](const Installation& s) {
             return std::vector<std::string>{"B0,1," + s.mutexName + ",Close the viewer,0", "U64999," + s.app + ",1"};
         },
         HoldMutex, CODE_APPLICATION_RUNNING, false, [](const Installation& s) { return std::vector<std::string>{s.data, s.exe}; },
         [](const Installation&) {
             return std::vector<std::string>{"application running, the run ends: Close the viewer", End(CODE_APPLICATION_RUNNING)};
         },
         false, false},
        {4, "a running application whose box would offer to go on ends the run too", "-u -r \"{REPORT}\"",
         [](const Installation& s) {
             return std::vector<std::string>{"B20000,1," + s.mutexName + ",Close the viewer,4", "U64999," + s.app + ",1"};
         },
         HoldMutex, CODE_APPLICATION_RUNNING, false, [](const Installation& s) { return std::vector<std::string>{s.data, s.exe}; },
         [](const Installation&) {
             return std::vector<std::string>{"application running, the run ends: Close the viewer",
                                             "end of the second stage, exit code: 170", End(CODE_APPLICATION_RUNNING)};
         }},
        {5, "a file in use waits for the restart", "-u -r \"{REPORT}\"", Unattended::Whole, HoldFile, CODE_RESTART_NEEDED, false,
         [](const Installation& s) { return std::vector<std::string>{Held(s)}; },
         [](const Installation& s) {
             return std::vector<std::string>{"in use, deleted at the next restart: " + Held(s) + " (error 32)",
                                             "removed: " + Join(s.data, "folder0\\file0.txt"), End(CODE_RESTART_NEEDED)};
         },
         true},
        {6, "a file that stays for another reason", "-u -r \"{REPORT}\"", Unattended::Whole, RunProgramOfTheData, CODE_LEFT_BEHIND,
         false, [](const Installation& s) { return std::vector<std::string>{RunningProgram(s)}; },
         [](const Installation& s) {
             return std::vector<std::string>{"left: " + RunningProgram(s) + " (error 5)", End(CODE_LEFT_BEHIND)};
         }},
        {7, "left behind comes before the restart", "-u -r \"{REPORT}\"", Unattended::Whole, HoldFileAndRunProgram, CODE_LEFT_BEHIND,
         false, [](const Installation& s) { return std::vector<std::string>{Held(s), RunningProgram(s)}; },
         [](const Installation& s) {
             return std::vector<std::string>{"in use, deleted at the next restart: " + Held(s) + " (error 32)",
                                             "left: " + RunningProgram(s) + " (error 5)", End(CODE_LEFT_BEHIND)};
         },
         true},
        {8, "fatal: the copy cannot be made", "-u -r \"{REPORT}\"", Unattended::Whole, BlockTheCopy, CODE_FATAL, false,
         [](const Installation& s) { return std::vector<std::string>{s.exe, s.data}; },
         [](const Installation& s) {
             return std::vector<std::string>{"fatal error: Cannot copy " + s.exe + " to " + Join(s.temp, "uninst.exe"), End(CODE_FATAL)};
         },
         false, false},
        {9, "fatal: the second stage cannot be started", "-u -r \"{REPORT}\"",
         [](const Installation& s) {
             return std::vector<std::string>{"E0,cmd /c del \"" + Join(s.temp, "uninst.exe") + "\"", "U64999," + s.app + ",1"};
         },
         nullptr, CODE_FATAL, false, [](const Installation& s) { return std::vector<std::string>{s.exe, s.data}; },
         [](const Installation&) { return std::vector<std::string>{End(CODE_FATAL)}; }, false, false},
        {10, "fatal in the second stage: a C record returns 0", "-u -r \"{REPORT}\"",
         [testlib](const Installation& s) {
             return std::vector<std::string>{"C16000," + testlib + ",ReturnZero,0", "U64999," + s.app + ",1"};
         },
         nullptr, CODE_CALL_REFUSED, false, [](const Installation& s) { return std::vector<std::string>{s.exe, s.data}; },
         [](const Installation&) {
             return std::vector<std::string>{"library function returned 0, the run ends: ReturnZero",
                                             "end of the second stage, exit code: 1627", End(CODE_CALL_REFUSED)};
         }},
        {11, "an unknown switch", "-u -x -r \"{REPORT}\"", Unattended::Whole, nullptr, CODE_BAD_SWITCH, false,
         [](const Installation& s) { return std::vector<std::string>{s.exe, s.data}; }, none, false, false},
        {12, "a switch glued to a path", "-u -r \"{REPORT}\" -wC:\\x", Unattended::Whole, nullptr, CODE_BAD_SWITCH, false,
         [](const Installation& s) { return std::vector<std::string>{s.exe, s.data}; },
         [](const Installation&) { return std::vector<std::string>{End(CODE_BAD_SWITCH)}; }, false, false},
        {13, "-r without its path", "-u -r", Unattended::Whole, nullptr, CODE_BAD_SWITCH, false,
         [](const Installation& s) { return std::vector<std::string>{s.exe, s.data}; }, none, false, false},
        {14, "a hand-off in a first stage", "-u -h 1,2,3 \"C:\\x.exe\"", Unattended::Whole, nullptr, CODE_BAD_SWITCH, false,
         [](const Installation& s) { return std::vector<std::string>{s.exe, s.data}; }, none, false, false},
        {15, "fatal: the log cannot be opened", "-u -r \"{REPORT}\"", Unattended::Whole, nullptr, CODE_FATAL, false,
         [](const Installation& s) { return std::vector<std::string>{s.exe, s.data}; },
         [](const Installation& s) {
             return std::vector<std::string>{"fatal error: Can't open uninstal log file " + Join(s.app, "gone.ini") + "!", End(CODE_FATAL)};
         },
         false, false, "gone.ini"},
        {16, "a key that stays", "-u -r \"{REPORT}\"",
         [](const Installation& s) { return std::vector<std::string>{"J20000,1," + StuckKey(s) + ",", "U64999," + s.app + ",1"}; },
         MakeStuckKey, CODE_LEFT_BEHIND, true, none,
         [](const Installation& s) {
             return std::vector<std::string>{"left: HKEY_CURRENT_USER\\" + StuckKey(s) + " (error 5)", End(CODE_LEFT_BEHIND)};
         }},
        {17, "an application that closes while the run looks again", "-u -r \"{REPORT}\"",
         [](const Installation& s) {
             return std::vector<std::string>{"B0,1," + s.mutexName + ",Close the viewer,0", "U64999," + s.app + ",1"};
         },
         HoldMutexForASecond, CODE_DONE, true, none, [](const Installation&) { return std::vector<std::string>{End(CODE_DONE)}; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(fixtures::RowTrace(r.row, r.what, r.switches));
        std::string what = "row " + std::to_string(r.row) + " (" + r.what + ")";
        Installation s = Install("row" + std::to_string(r.row), 3, r.logName);
        ASSERT_FALSE(s.exe.empty()) << what;
        if (std::string(r.logName) == "uninstal.ini") {
            ASSERT_TRUE(WriteLogOf(s, r.records(s))) << what;
        }
        Holders holders;
        if (r.prepare) {
            ASSERT_TRUE(r.prepare(s, holders)) << what << ": the fixture cannot be made";
        }
        std::string switches = r.switches;
        size_t mark = switches.find("{REPORT}");
        if (mark != std::string::npos)
            switches.replace(mark, 8, s.report);
        std::vector<std::string> windows;
        std::vector<DWORD> codes;
        {
            WindowWatch watch(dir_);
            ChainRun run;
            ASSERT_TRUE(run.Start("\"" + s.exe + "\" " + switches, s.app, s.temp)) << what;
            EXPECT_TRUE(run.WaitAll(WAIT_LONG)) << what << ": the run did not end";
            windows = watch.Seen();
            EXPECT_EQ(r.code, run.ExitCode()) << what << ": the code of the process the test started";
            for (const ChainRun::Member& m : run.Members())
                if (m.image == "uninst.exe")
                    codes.push_back(m.exitCode);
        }
        EXPECT_EQ(std::vector<std::string>{}, windows) << what << ": windows of the program";
        std::vector<DWORD> expectedCodes(r.secondStage ? 2 : 1, r.code);
        EXPECT_EQ(expectedCodes, codes) << what << ": the codes of the program's processes, first stage first";
        EXPECT_EQ(!r.appGone, Exists(s.app)) << what << ": the installation folder; left: " << ::testing::PrintToString(ListTree(s.app));
        for (const std::string& path : r.stays(s))
            EXPECT_TRUE(Exists(path)) << what << ": " << path << " went";
        std::vector<std::string> lines = Lines(ReadBytes(s.report));
        EXPECT_EQ(std::vector<std::string>{}, Missing(lines, r.report(s)))
            << what << ": lines missing from the report, which holds:\n" << ReadBytes(s.report);
        // The second stage removes the first stage's file after that stage has written the run's end.
        std::string lastEnd;
        for (const std::string& line : lines)
            if (line.compare(0, 7, "end of ") == 0)
                lastEnd = line;
        if (!r.report(s).empty())
            EXPECT_EQ(End(r.code), lastEnd) << what << ": the report's last end";
        bool pending = false;
        for (const std::string& p : PendingDeletions())
            if (lstrcmpiA(p.c_str(), ("\\??\\" + Held(s)).c_str()) == 0)
                pending = true;
        EXPECT_EQ(r.pending, pending) << what << ": the held file on the restart list";
        if (holders.running)
            holders.running->Kill();
        holders.held.reset();
        ForgetPendingDeletions(dir_);
        RegDeleteKeyTree(HKEY_LOCAL_MACHINE, s.arpKey);
        RegDeleteKeyTree(HKEY_CURRENT_USER, StuckKey(s));
    }
}

// With -w (silent or not asked) and with -u, the process the caller started ends only once the last
// file of a large tree is gone, with the whole run's code; the installation folder and the program in
// it go right after, and the job-object wait still covers everything the run started.
TEST_F(Unattended, TheStartedProcessEndsWithTheWholeRun)
{
    const int FILES = 3000;
    struct WaitRow { int row; const char* switches; bool mainPhaseCallFails; DWORD code; } rows[] = {
        {1, "-s -w", false, CODE_DONE},
        {2, "-u", false, CODE_DONE},
        {3, "-S -W", true, CODE_CALL_REFUSED},
    };
    std::string testlib = TestBin("testlib.dll");
    for (const WaitRow& r : rows) {
        SCOPED_TRACE(fixtures::RowTrace(r.row, r.switches));
        std::string what = "row " + std::to_string(r.row) + " (" + r.switches + ")";
        Installation s = Install("wait" + std::to_string(r.row), FILES);
        std::vector<std::string> records = {"U60000," + s.data + ",1", "P64000," + s.log + ",0", "U64999," + s.app + ",1"};
        if (r.mainPhaseCallFails)
            records.push_back("C65000," + testlib + ",ReturnZero,0");
        ASSERT_TRUE(WriteLogOf(s, records)) << what;
        Process p;
        ASSERT_TRUE(Start(p, "\"" + s.exe + "\" " + r.switches, s.app)) << what << ": " << p.error;
        ASSERT_TRUE(p.WaitFirst(WAIT_LONG)) << what << ": the started process did not end";
        // The moment the started process has ended: the tree is gone already.
        bool dataGone = !Exists(s.data);
        EXPECT_TRUE(dataGone) << what << ": files left when the started process ended: " << ListTree(s.data).size();
        EXPECT_EQ(r.code, p.ExitCode()) << what;
        // A run that failed leaves the program in its folder, to be run again, and its copy.
        std::vector<std::string> left = r.code == CODE_DONE ? std::vector<std::string>{} : std::vector<std::string>{"uninst.exe"};
        EXPECT_TRUE(WaitUntil([&] { return r.code == CODE_DONE ? !Exists(s.app) : ListTree(s.app) == left; }, WAIT_SHORT))
            << what << ": the installation folder holds: " << ::testing::PrintToString(ListTree(s.app));
        EXPECT_TRUE(p.WaitAll(WAIT_LONG)) << what << ": the job did not empty";
        EXPECT_EQ(left, ListTree(temp_)) << what << ": the work folder";
        DeleteTree(temp_);
        MakeFolders(temp_);
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, s.arpKey)) << what;
    }
}

// A second start of the same program while a run goes on: 1618 under -u and -w, which deployment
// tools read as "try again later", and 0 as before without them.
TEST_F(Unattended, SecondStartWhileOneRuns)
{
    Installation s = Install("busy");
    // The first run's early phase waits 15 seconds for a program: time enough for the others.
    std::string sleeper = Join(s.root, "sleeper.exe");
    ASSERT_TRUE(CopyFileA(TestBin("harness_child.exe").c_str(), sleeper.c_str(), FALSE));
    ASSERT_TRUE(WriteLogOf(s, {"E0,\"" + sleeper + "\" sleep 15000", "U64999," + s.app + ",1"}));
    Process first;
    ASSERT_TRUE(Start(first, "\"" + s.exe + "\" -u", s.app)) << first.error;
    ASSERT_TRUE(WaitUntil([&] { return first.ActiveCount() >= 2; }, WAIT_LONG)) << "the early program did not start";
    struct Second { int row; const char* switches; DWORD code; } rows[] = {
        {1, "-u", CODE_ALREADY_RUNNING}, {2, "-s -w", CODE_ALREADY_RUNNING}, {3, "-w", CODE_ALREADY_RUNNING}, {4, "-s", CODE_DONE}};
    for (const Second& r : rows) {
        SCOPED_TRACE(fixtures::RowTrace(r.row, r.switches));
        WindowWatch watch(dir_);
        Process second;
        ASSERT_TRUE(Start(second, "\"" + s.exe + "\" " + r.switches, s.app)) << "row " << r.row << ": " << second.error;
        EXPECT_TRUE(second.WaitAll(WAIT_SHORT)) << "row " << r.row << " (" << r.switches << "): the second start did not end";
        EXPECT_EQ(r.code, second.ExitCode()) << "row " << r.row << " (" << r.switches << ")";
        EXPECT_EQ(std::vector<std::string>{}, watch.Seen()) << "row " << r.row;
        EXPECT_TRUE(first.FirstRunning()) << "row " << r.row << ": the first run ended before the second start was checked";
    }
    // The sleeper ends: the first run goes on to its end.
    ASSERT_TRUE(first.WaitAll(WAIT_LONG));
    EXPECT_EQ(CODE_DONE, first.ExitCode());
    EXPECT_FALSE(Exists(s.app));
}

// The report: appended by every run, quoted paths with blanks in both forms, and a report that cannot
// be written never stops the uninstall nor changes its code.
TEST_F(Unattended, ReportAppendsAndNeverStopsTheRun)
{
    std::string shared = Path("reports with blanks\\shared report.txt");
    ASSERT_TRUE(MakeFolders(Path("reports with blanks")));
    std::string heldReport = Path("held report.txt");
    ASSERT_TRUE(WriteText(heldReport, "held\r\n"));
    struct ReportRow { int row; const char* what; std::string switches; bool writes; } rows[] = {
        {1, "quoted after a blank", "-u -r \"" + shared + "\"", true},
        {2, "quoted right after the switch, upper case", "-u -R\"" + shared + "\"", true},
        {3, "in a folder that does not exist", "-u -r \"" + Path("no such folder\\report.txt") + "\"", false},
        {4, "held open by another process", "-u -r \"" + heldReport + "\"", false},
    };
    HeldFile hold(heldReport);
    ASSERT_TRUE(hold.ok());
    int runs = 0;
    for (const ReportRow& r : rows) {
        SCOPED_TRACE(fixtures::RowTrace(r.row, r.what, r.switches));
        std::string what = "row " + std::to_string(r.row) + " (" + r.what + ")";
        Installation s = Install("report" + std::to_string(r.row));
        ASSERT_TRUE(WriteLogOf(s, Unattended::Whole(s))) << what;
        ChainRun run;
        ASSERT_TRUE(run.Start("\"" + s.exe + "\" " + r.switches, s.app, s.temp)) << what;
        EXPECT_TRUE(run.WaitAll(WAIT_LONG)) << what;
        EXPECT_EQ(CODE_DONE, run.ExitCode()) << what;
        EXPECT_FALSE(Exists(s.app)) << what << ": the removal was lost";
        if (!r.writes)
            continue;
        runs++;
        std::vector<std::string> lines = Lines(ReadBytes(shared));
        int starts = 0;
        for (const std::string& line : lines)
            if (line.find("first stage started") != std::string::npos)
                starts++;
        EXPECT_EQ(runs, starts) << what << ": runs in the shared report:\n" << ReadBytes(shared);
        EXPECT_EQ(std::vector<std::string>{}, Missing(lines, {"program: " + s.exe, "removed: " + Join(s.data, "folder0\\file0.txt"),
                                                              End(CODE_DONE)}))
            << what << ":\n" << ReadBytes(shared);
    }
    EXPECT_FALSE(Exists(Path("no such folder"))) << "the report's folder was made";
    hold.Release();
    EXPECT_EQ("held\r\n", ReadBytes(heldReport)) << "the held report was written into";
}

// -w without -s, as an installer uses it before an upgrade: the confirmation and the dialog as always,
// and the started process waits until the dialog is closed; a No ends it with 1602 and changes nothing.
TEST_F(Unattended, WaitWithTheDialog)
{
    for (int yes = 1; yes >= 0; yes--) {
        std::string what = yes ? "confirmed" : "declined";
        Installation s = Install(yes ? "dialogyes" : "dialogno");
        ASSERT_TRUE(WriteLogOf(s, Unattended::Whole(s))) << what;
        std::string caption = "Uninstall " + s.product;
        Process p;
        ASSERT_TRUE(Start(p, "\"" + s.exe + "\" -w", s.app)) << what << ": " << p.error;
        HWND box = WaitForBox(caption.c_str(), WAIT_LONG);
        ASSERT_TRUE(box != NULL) << what << ": no confirmation";
        ASSERT_TRUE(AnswerBox(box, yes ? IDYES : IDNO)) << what;
        if (yes) {
            HWND dialog = WaitForUninstallDialog(caption.c_str(), WAIT_LONG);
            ASSERT_TRUE(dialog != NULL) << what << ": no uninstall dialog";
            HWND done = Control(dialog, 1006);
            ASSERT_TRUE(WaitUntil([&] { return IsShown(done) && IsEnabledWindow(done); }, WAIT_LONG)) << what << ": no done button";
            EXPECT_FALSE(Exists(s.data)) << what << ": the removal has not run";
            EXPECT_TRUE(p.FirstRunning()) << what << ": the started process ended while the dialog was open";
            Click(done);
        }
        ASSERT_TRUE(p.WaitFirst(WAIT_LONG)) << what;
        EXPECT_EQ(yes ? CODE_DONE : CODE_DECLINED, p.ExitCode()) << what;
        EXPECT_TRUE(WaitUntil([&] { return Exists(s.app) != (yes == 1); }, WAIT_SHORT))
            << what << ": the installation folder holds: " << ::testing::PrintToString(ListTree(s.app));
        EXPECT_TRUE(p.WaitAll(WAIT_LONG)) << what;
        EXPECT_EQ(yes == 0, RegKeyExists(HKEY_LOCAL_MACHINE, s.arpKey)) << what << ": the Add/Remove Programs entry";
    }
}
