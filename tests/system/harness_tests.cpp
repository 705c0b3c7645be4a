// The harness's own checks: jobs wait for whole process chains, children get the test's temp folder, windows are read across processes.
#include "harness.h"

using namespace sys;

// Checks the system-test harness against a helper child program. A Process's job waits for and
// kills whole process chains, and a started child gets the test's temp folder as TEMP along with
// the current folder it was given. CopyUninst appends the log-name tail, the registry and INI
// helpers round-trip their values, and another process's window and list box can be read. Each
// test runs in the folder SystemTest makes for it, and every Process kills its job when it goes,
// so nothing started here outlives a test.
class Harness : public SystemTest {};

// Quotes the helper's path so that a folder with spaces stays one argument; the arguments follow
// as given.
static std::string Child(const std::string& arguments)
{
    return "\"" + TestBin("harness_child.exe") + "\" " + arguments;
}

TEST_F(Harness, ExitCodeAndWaitForTheWholeChain)
{
    Process p;
    ASSERT_TRUE(Start(p, Child("spawn 1500 5"), dir_));
    // WaitFirst returns once the first process ends, while the grandchild it spawned still sleeps
    // its 1500 ms inside the job.
    ASSERT_TRUE(p.WaitFirst(WAIT_SHORT));
    EXPECT_EQ(5u, p.ExitCode());
    // The grandchild still sleeps inside the job.
    EXPECT_EQ(1, p.ActiveCount());
    ASSERT_TRUE(p.WaitAll(WAIT_SHORT));
    EXPECT_EQ(0, p.ActiveCount());
}

TEST_F(Harness, TimeoutKillsTheJob)
{
    Process p;
    ASSERT_TRUE(Start(p, Child("sleep 60000"), dir_));
    // 300 ms is far below the 60000 ms sleep, so WaitAll must time out and kill the job; the zero
    // count that follows shows the kill happened.
    EXPECT_FALSE(p.WaitAll(300));
    EXPECT_EQ(0, p.ActiveCount());
    EXPECT_FALSE(p.FirstRunning());
}

TEST_F(Harness, ChildSeesTheTestsTempAndCurrentFolder)
{
    MakeFolders(Path("cwd"));
    Process p;
    ASSERT_TRUE(Start(p, Child("temp \"" + Path("out.txt") + "\""), Path("cwd")));
    ASSERT_TRUE(p.WaitAll(WAIT_SHORT));
    EXPECT_EQ(0u, p.ExitCode());
    // The child writes two lines: its temp folder with a trailing backslash, then its current
    // folder.
    EXPECT_EQ(temp_ + "\\\n" + Path("cwd") + "\n", ReadBytes(Path("out.txt")));
}

TEST_F(Harness, CopyWithTailAndLogText)
{
    std::string original = ReadBytes(UninstExe());
    ASSERT_FALSE(original.empty());
    // The first row's tail is the log name plus one zero byte; the second row's empty log name
    // appends nothing, so that copy equals the original byte for byte.
    struct Row { const char* logName; std::string tail; } rows[] = {
        {"uninstall.ini", std::string("uninstall.ini") + '\0'},
        {"", ""},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].logName));
        std::string copy = CopyUninst(Path("app"), "u" + std::to_string(i) + ".exe", rows[i].logName);
        ASSERT_FALSE(copy.empty()) << "row " << i;
        EXPECT_EQ(original + rows[i].tail, ReadBytes(copy)) << "row " << i << " log name " << rows[i].logName;
    }
    EXPECT_EQ("a\r\nb\r\n", LogText({"a", "b"}));
    // Only the two copies and the temp folder that SetUp made are under dir_.
    EXPECT_EQ((std::vector<std::string>{"app\\", "app\\u0.exe", "app\\u1.exe", "temp\\"}), ListTree(dir_));
}

TEST_F(Harness, RegistryAndIni)
{
    std::string key = FreshKey();
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, key + "\\Sub", "Name", "value"));
    ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, key, "Count", 3));
    std::string text;
    DWORD number = 0;
    EXPECT_TRUE(RegGetString(HKEY_CURRENT_USER, key + "\\Sub", "Name", &text));
    EXPECT_EQ("value", text);
    EXPECT_TRUE(RegGetDword(HKEY_CURRENT_USER, key, "Count", &number));
    EXPECT_EQ(3u, number);
    EXPECT_EQ(std::vector<std::string>{"Sub"}, RegSubkeys(HKEY_CURRENT_USER, key));
    EXPECT_TRUE(RegDeleteKeyTree(HKEY_CURRENT_USER, key));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key));

    std::string ini = Path("a.ini");
    ASSERT_TRUE(IniWrite(ini, "Section", "Key", "v"));
    EXPECT_EQ("v", IniRead(ini, "Section", "Key"));
    EXPECT_EQ("<missing>", IniRead(ini, "Section", "Other"));
    EXPECT_EQ(std::vector<std::string>{"Section"}, IniSections(ini));
}

TEST_F(Harness, ReadsAnotherProcessesWindowAndList)
{
    // name_ makes the title unique, and WaitForWindow also filters by pid, so another test's
    // window cannot match.
    std::string title = "Harness window " + name_;
    Process p;
    ASSERT_TRUE(Start(p, Child("window \"" + title + "\""), dir_));
    HWND window = WaitForWindow("HarnessChildWindow", title.c_str(), WAIT_SHORT, p.Pid());
    ASSERT_TRUE(window != NULL);
    EXPECT_EQ(title, TextOf(window));
    HWND list = Control(window, 100);
    ASSERT_TRUE(list != NULL);
    EXPECT_TRUE(IsShown(list));
    EXPECT_TRUE(IsEnabledWindow(list));
    EXPECT_EQ(3, ListCount(list));
    EXPECT_EQ((std::vector<std::string>{"first", "second item", "C:\\third\\item.txt"}), ListItems(list));
    EXPECT_EQ(1, ListSelection(list));
    // The offset is in the window's client coordinates, so 10,10 is measured from its client
    // origin.
    RECT r = ClientRectOf(list);
    EXPECT_EQ(10, r.left);
    EXPECT_EQ(10, r.top);
    // The message is posted rather than sent, so the test never blocks on the child; the child
    // then ends with exit code 7.
    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.WaitAll(WAIT_SHORT));
    EXPECT_EQ(7u, p.ExitCode());
}
