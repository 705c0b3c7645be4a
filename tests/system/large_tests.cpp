// Large installations through the real program: trees far beyond the first blocks of the set of handled files, and a dialog that keeps answering while they go.
#include <algorithm>
#include <set>
#include "harness.h"

using namespace sys;

namespace {

enum { CLOSE = 1000, LEFTOVER_LIST = 1002, DELETE_ONE = 1003, DELETE_ALL = 1004, PROGRESS_LIST = 1005, DONE = 1006,
       ACTIVITY = 1007, START = 3024 };

// Three times the paths and about twenty times the bytes that the first blocks of the set of
// handled files and of its pool hold (20000 paths, 200000 bytes).
const int TREE_FILES = 60000;
const int FILES_PER_FOLDER = 50;
// The tree of the responsiveness tests: a large application's 20000 files in 200 folders.
const int ANSWERING_FILES = 20000;
const int ANSWERING_PER_FOLDER = 100;
// Making, removing and listing that many files under Wine takes tens of seconds.
const DWORD WAIT_TREE = 240000;

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return (char)toupper((unsigned char)c); });
    return text;
}

class LargeInstallation : public SystemTest {
protected:
    // count files in count / perFolder folders under tree\, with names as long as an
    // application's locale files; returns every file's full path.
    std::vector<std::string> LayTree(int count = TREE_FILES, int perFolder = FILES_PER_FOLDER)
    {
        std::vector<std::string> files;
        char folder[64], name[64];
        for (int d = 0; d < count / perFolder; d++) {
            snprintf(folder, sizeof folder, "tree\\resources%04d", d);
            std::string path = Path(folder);
            EXPECT_TRUE(MakeFolders(path)) << path;
            for (int f = 0; f < perFolder; f++) {
                snprintf(name, sizeof name, "locale-%04d-%02d.pak", d, f);
                std::string file = Join(path, name);
                HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
                EXPECT_NE(INVALID_HANDLE_VALUE, h) << file;
                CloseHandle(h);
                files.push_back(file);
            }
        }
        return files;
    }

    // The program in app\ with the texts of a run and the given records.
    std::string Install(const std::vector<std::string>& records)
    {
        caption_ = "Uninstall " + name_;
        std::string app = Path("app");
        std::string exe = CopyUninst(app);
        EXPECT_FALSE(exe.empty());
        std::vector<std::string> lines = {"A10," + name_, "A48,Uninstall", "A43,Remove %s?", "A13,Finish", "A50,All done",
                                          "A51,Remove %s now?", "A53,These files are left:", "A46,Close"};
        lines.insert(lines.end(), records.begin(), records.end());
        EXPECT_TRUE(WriteLog(Join(app, "uninstal.ini"), lines));
        return exe;
    }

    // Starts the first stage with the dialog, confirms, and returns the dialog once the main phase is over.
    HWND RunToFinalLayout(Process& p, const std::string& exe)
    {
        HWND dialog = StartConfirmed(p, exe, Path("app"), caption_);
        if (!dialog)
            return NULL;
        HWND progress = Control(dialog, PROGRESS_LIST);
        bool over = WaitUntil([&] {
            std::vector<std::string> lines = ListItems(progress);
            return !lines.empty() && lines.back() == "All done" &&
                   (IsEnabledWindow(Control(dialog, CLOSE)) || IsEnabledWindow(Control(dialog, DONE)));
        }, WAIT_TREE);
        EXPECT_TRUE(over) << "the main phase did not end";
        return over ? dialog : NULL;
    }

    void ExpectAnsweringRun(const std::string& exe, int files, size_t minimumTexts, bool pokeWhileRunning = false);

    std::string caption_;
};

// How long a window may stay without answering before the test calls it frozen: the system
// marks a window "Not Responding" after 5 s; the dialog looks at its queue every 50 ms of work.
const DWORD ANSWER_LIMIT = 500;
const DWORD PROBE_TIMEOUT = 250;    // each WM_NULL's time-out
const DWORD PROBE_STEP = 20;        // between two probes

// Sends the dialog WM_NULL from a thread of its own until stopped, as the system's hung-window
// check does, and records the longest time without an answer, whether IsHungAppWindow ever
// said hung, and every text the activity line showed, in order and without repeats.
class Probe {
public:
    explicit Probe(HWND dialog) : dialog_(dialog), activity_(Control(dialog, ACTIVITY))
    {
        InitializeCriticalSection(&lock_);
        lastAnswer_ = GetTickCount();
        watcher_.Start([this] { Look(); }, PROBE_STEP);
    }
    ~Probe()
    {
        Stop();
        DeleteCriticalSection(&lock_);
    }
    void Stop() { watcher_.Stop(); }
    DWORD longestSilence = 0; // ms from one answer (or the start) to the next
    int probes = 0;
    int answered = 0;
    bool everHung = false;
    std::vector<std::string> activity;

private:
    void Look()
    {
        DWORD_PTR result = 0;
        BOOL ok = SendMessageTimeoutA(dialog_, WM_NULL, 0, 0, SMTO_NORMAL, PROBE_TIMEOUT, &result);
        DWORD now = GetTickCount();
        EnterCriticalSection(&lock_);
        probes++;
        if (ok) {
            answered++;
            lastAnswer_ = now;
        }
        longestSilence = std::max(longestSilence, now - lastAnswer_);
        everHung = everHung || IsHungAppWindow(dialog_);
        // The text a static control keeps is read without a message, so the line is seen
        // even when the dialog does not answer.
        wchar_t wide[1024];
        int n = GetWindowTextW(activity_, wide, 1024);
        std::string text(wide, wide + n);
        if (activity.empty() || activity.back() != text)
            activity.push_back(text);
        LeaveCriticalSection(&lock_);
    }
    HWND dialog_;
    HWND activity_;
    CRITICAL_SECTION lock_;
    DWORD lastAnswer_;
    fixtures::Watcher watcher_;
};

// The dialog is in the done layout: its single button ends it, and the run's processes with it.
// Failures name the caller's line.
void EndAtTheDoneLayout(Process& p, HWND dialog, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    HWND done = Control(dialog, DONE);
    if (!IsShown(done) || !IsEnabledWindow(done))
        ADD_FAILURE_AT(file, line) << "not the done layout";
    Click(done);
    if (!WaitWindowGone(dialog, WAIT_LONG))
        ADD_FAILURE_AT(file, line) << "the dialog stays after its button";
    if (!p.WaitAll(WAIT_LONG))
        ADD_FAILURE_AT(file, line) << "the run's processes do not end";
}

} // namespace

// Silent: one U record in mode 1 removes the whole tree. Afterwards a P record that asks about a
// file outside the tree, and another naming the same file in other letter case, ask once between
// them although the set is far past its first blocks by then.
TEST_F(LargeInstallation, SilentRemovesTheWholeTreeAndAsksOnce)
{
    LayTree();
    std::string extra = Path("app\\extra.txt");
    ASSERT_TRUE(WriteText(extra, "x"));
    std::string exe = Install({"U50000," + Path("tree") + ",1", "P60001," + extra + ",1", "P60002," + Upper(extra) + ",1"});
    BoxAnswerer boxes(caption_.c_str(), {IDNO});
    Process p;
    ASSERT_TRUE(Start(p, "\"" + exe + "\" -s", Path("app"))) << p.error;
    ASSERT_TRUE(p.WaitAll(WAIT_TREE)) << "the run did not end";
    boxes.Stop();
    EXPECT_FALSE(Exists(Path("tree"))) << ListTree(Path("tree")).size() << " entries left in the tree";
    EXPECT_EQ((std::vector<std::string>{"Remove " + extra + " now?"}), boxes.Texts());
    EXPECT_TRUE(Exists(extra)) << "answered No";
}

// With the dialog: the same tree removed whole, and the done layout with nothing left to list.
TEST_F(LargeInstallation, DialogRemovesTheWholeTree)
{
    LayTree();
    std::string exe = Install({"U0," + Path("tree") + ",1"});
    Process p;
    HWND dialog = RunToFinalLayout(p, exe);
    ASSERT_TRUE(dialog != NULL);
    EXPECT_FALSE(Exists(Path("tree"))) << ListTree(Path("tree")).size() << " entries left in the tree";
    EXPECT_EQ(0, ListCount(Control(dialog, LEFTOVER_LIST)));
    EndAtTheDoneLayout(p, dialog);
}

// Mode 0 lists every file exactly once, although a second U record names the same tree in other
// letter case; nothing is deleted.
TEST_F(LargeInstallation, ModeZeroListsEveryFileOnce)
{
    std::vector<std::string> files = LayTree();
    std::string exe = Install({"U50000," + Path("tree") + ",0", "U50001," + Upper(Path("tree")) + ",0"});
    Process p;
    HWND dialog = RunToFinalLayout(p, exe);
    ASSERT_TRUE(dialog != NULL);
    std::vector<std::string> listed = ListItems(Control(dialog, LEFTOVER_LIST));
    EXPECT_EQ((size_t)TREE_FILES, listed.size());
    std::multiset<std::string> seen;
    for (const std::string& item : listed)
        seen.insert(Upper(item));
    int missing = 0, twice = 0;
    std::string firstMissing, firstTwice;
    for (const std::string& f : files) {
        size_t n = seen.count(Upper(f));
        if (n == 0 && missing++ == 0)
            firstMissing = f;
        if (n > 1 && twice++ == 0)
            firstTwice = f;
    }
    EXPECT_EQ(0, missing) << "first not listed: " << firstMissing;
    EXPECT_EQ(0, twice) << "first listed twice: " << firstTwice;
    EXPECT_EQ((size_t)TREE_FILES + TREE_FILES / FILES_PER_FOLDER, ListTree(Path("tree")).size()) << "mode 0 deletes nothing";
    Click(Control(dialog, CLOSE));
    EXPECT_TRUE(WaitWindowGone(dialog, WAIT_LONG));
    EXPECT_TRUE(p.WaitAll(WAIT_LONG));
}

// Runs exe with the dialog while a probe watches it, and checks that the dialog never went near
// the limit without answering, that the system never called it hung, that its activity line moved
// (at least minimumTexts distinct texts) and ended at the count of files removed, and that the
// whole tree went and the done layout came as before. With pokeWhileRunning, once the activity line
// shows while nothing has been removed yet, the commands of every button, Esc, Enter on the
// (disabled) default button and a second start command are sent: none may start anything.
void LargeInstallation::ExpectAnsweringRun(const std::string& exe, int files, size_t minimumTexts, bool pokeWhileRunning)
{
    Process p;
    HWND dialog = StartConfirmed(p, exe, Path("app"), caption_);
    ASSERT_TRUE(dialog != NULL);
    Probe probe(dialog);
    if (pokeWhileRunning) {
        HWND activity = Control(dialog, ACTIVITY);
        // Nothing removed and no folder walked yet: the line is there but empty, not a lone "0".
        ASSERT_TRUE(WaitUntil([&] { return IsShown(activity) && TextOf(activity).empty(); }))
            << "no empty activity line while the program runs: [" << TextOf(activity) << "]";
        for (int id : {(int)DONE, (int)CLOSE, (int)DELETE_ONE, (int)DELETE_ALL, IDCANCEL, (int)START})
            PostCommand(dialog, id);
        PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    HWND progress = Control(dialog, PROGRESS_LIST);
    bool over = WaitUntil([&] {
        std::vector<std::string> lines = ListItems(progress);
        return !lines.empty() && lines.back() == "All done" && IsEnabledWindow(Control(dialog, DONE));
    }, WAIT_TREE);
    probe.Stop();
    EXPECT_TRUE(over) << "the main phase did not end";
    EXPECT_LT(probe.longestSilence, ANSWER_LIMIT) << probe.answered << " of " << probe.probes << " probes answered";
    EXPECT_FALSE(probe.everHung) << "IsHungAppWindow said the dialog was hung";
    EXPECT_GE(probe.probes, 20) << "the probe ran too briefly to say anything";
    std::string seen;
    for (const std::string& text : probe.activity)
        seen += "\n  [" + text + "]";
    EXPECT_GE(probe.activity.size(), minimumTexts) << "the activity line hardly moved:" << seen;
    // The last text: the count of every file removed, two blanks, then the folder that held the tree.
    std::string last = probe.activity.empty() ? "" : probe.activity.back();
    std::string expected = std::to_string(files) + "  " + dir_;
    EXPECT_EQ(0u, last.find(expected)) << "last activity text [" << last << "], expected it to start with [" << expected << "]"
                                       << seen;
    EXPECT_FALSE(Exists(Path("tree"))) << ListTree(Path("tree")).size() << " entries left in the tree";
    EXPECT_EQ(0, ListCount(Control(dialog, LEFTOVER_LIST)));
    EXPECT_FALSE(IsShown(Control(dialog, ACTIVITY))) << "the activity line stays in the done layout";
    std::vector<std::string> lines = ListItems(progress);
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), std::string("All done"))) << "the main phase ran more than once";
    // A finishing command taken while the actions ran would end the dialog as soon as its own loop
    // runs again: one round through the queue shows it.
    PostMessageA(progress, LB_SETCURSEL, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return ListSelection(progress) == 0; }) && IsWindow(dialog))
        << "the dialog ended without its finishing button";
    EndAtTheDoneLayout(p, dialog);
}

// A tree of 20000 files in 200 folders under one U record: the dialog answers throughout and its
// activity line shows the count and the folder moving on.
TEST_F(LargeInstallation, DialogAnswersWhileATreeGoes)
{
    LayTree(ANSWERING_FILES, ANSWERING_PER_FOLDER);
    ExpectAnsweringRun(Install({"U50000," + Path("tree") + ",1"}), ANSWERING_FILES, 3);
}

// A program that an E record of the main phase starts and waits for (3 s), then a small tree:
// the dialog answers while it waits, too, and what the user sends it meanwhile starts nothing.
TEST_F(LargeInstallation, DialogAnswersWhileAProgramRuns)
{
    LayTree(ANSWERING_PER_FOLDER, ANSWERING_PER_FOLDER);
    ExpectAnsweringRun(Install({"E40000,\"" + TestBin("harness_child.exe") + "\" sleep 3000", "U50000," + Path("tree") + ",1"}),
                       ANSWERING_PER_FOLDER, 2, true);
}
