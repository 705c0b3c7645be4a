// The registry's 64-bit view through the real program: J roots 64 to 67, the first stage's pass and K's view field.
#include "harness.h"

using namespace sys;

namespace {

// The test writes its reference counts here as DWORD values named by file paths; both paths sit
// under HKEY_LOCAL_MACHINE.
const char* const UNINSTALL = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char* const SHARED = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
// These flags are ORed into every access mask below, so each create, open and delete reaches one
// named view instead of the process's plain one.
const REGSAM VIEW_64 = KEY_WOW64_64KEY; // 0x0100
const REGSAM VIEW_32 = KEY_WOW64_32KEY; // 0x0200

// How the program meets the registry: the test is built for the same processor as the program.
enum Arrangement {
    UNDER_WOW64,  // 32-bit on 64-bit Windows: two views, the plain one is the 32-bit one
    ONE_VIEW,     // 32-bit on 32-bit Windows: one view, which both flags reach
    NATIVE_64     // 64-bit: two views, the plain one is the 64-bit one
};

// A pointer size of 8 settles NATIVE_64. Otherwise IsWow64Process is looked up at run time, and a
// missing export, a failed call or a FALSE answer all give ONE_VIEW.
Arrangement ThisArrangement()
{
    if (sizeof(void*) == 8)
        return NATIVE_64;
    BOOL wow64 = FALSE;
    typedef BOOL(WINAPI * IsWow64)(HANDLE, BOOL*);
    IsWow64 isWow64 = (IsWow64)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process");
    return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64 ? UNDER_WOW64 : ONE_VIEW;
}

const char* ArrangementName(Arrangement a)
{
    return a == UNDER_WOW64 ? "32-bit under WoW64" : a == ONE_VIEW ? "32-bit, one view" : "64-bit";
}

// Creates any missing key on the path in the chosen view, then writes the value. Returns false if
// either step fails, and an opened key is always closed.
bool ViewSet(REGSAM view, const std::string& path, const std::string& name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, 0, KEY_ALL_ACCESS | view, 0, &key, 0) != ERROR_SUCCESS)
        return false;
    bool ok = RegSetValueExA(key, name.c_str(), 0, type, (const BYTE*)data, size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// Checks only that the key is there: it is opened for reading in the given view and closed again
// at once.
bool ViewHasKey(REGSAM view, const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The value's data as a number (its first four bytes), -1 when it is not there.
long long ViewValue(REGSAM view, const std::string& path, const std::string& name)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return -1;
    // The buffer holds four bytes. The test reads only two-byte strings ("x" with its terminator)
    // and DWORD counts, which both fit, so for strings the result only tells present from absent.
    DWORD data = 0, size = sizeof data, type = 0;
    LONG status = RegQueryValueExA(key, name.c_str(), 0, &type, (BYTE*)&data, &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? (long long)data : -1;
}

// Does nothing when the key cannot be opened, so TearDown can clean a view that never held the
// value.
void ViewDeleteValue(REGSAM view, const std::string& path, const std::string& name)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
}

// Deletes depth first within one view. Index 0 is enumerated again after each child goes, because
// deletion shifts the remaining subkeys down. If a child survives its own deletion, the loop stops
// instead of spinning on it.
void ViewDeleteTree(REGSAM view, const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
        // 256 bytes holds the longest registry key name, 255 characters, plus its terminator.
        char name[256];
        for (;;) {
            DWORD size = sizeof name;
            if (RegEnumKeyExA(key, 0, name, &size, 0, 0, 0, 0) != ERROR_SUCCESS)
                break;
            ViewDeleteTree(view, path + "\\" + name);
            if (ViewHasKey(view, path + "\\" + name))
                break;
        }
        RegCloseKey(key);
    }
    // RegDeleteKeyExA is looked up at run time rather than linked. The fallback takes no view and
    // deletes from the process's plain view.
    typedef LONG(WINAPI * DeleteKeyEx)(HKEY, const char*, REGSAM, DWORD);
    DeleteKeyEx deleteKeyEx = (DeleteKeyEx)(void*)GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA");
    if (deleteKeyEx)
        deleteKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), view, 0);
    else
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
}

class Views : public SystemTest {
protected:
    // Both views are cleaned whatever the arrangement; on one-view Windows the second pass finds
    // nothing left.
    void TearDown() override
    {
        for (REGSAM view : {VIEW_64, VIEW_32}) {
            for (const std::string& k : keys_)
                ViewDeleteTree(view, k);
            for (const std::string& v : shared_)
                ViewDeleteValue(view, SHARED, v);
        }
        SystemTest::TearDown();
    }
    std::vector<std::string> keys_, shared_; // made in both views, removed at the end
};

} // namespace

// Same-named keys, values and counts in both views; each record must act in its view only. A 64-bit
// process reaches the 64-bit view with every root; on 32-bit Windows both views are one.
TEST_F(Views, RootsAndSharedCountsActInTheirView)
{
    Arrangement arrangement = ThisArrangement();
    // Each key name carries the test's name, so runs of different tests do not share keys.
    std::string base = "Software\\UninstViews_" + name_;
    std::string app = std::string(UNINSTALL) + "\\UninstViews_" + name_ + "_App";
    std::string legacy = std::string(UNINSTALL) + "\\UninstViews_" + name_ + "_Legacy";
    std::string k64 = Path("k64.dll"), k32 = Path("k32.dll");
    // The lists are filled before seeding, so TearDown still removes everything when an ASSERT
    // below ends the test early.
    keys_ = {base, app, legacy};
    shared_ = {k64, k32};
    DWORD two = 2;
    // Each view gets the same records, so a removal that ignores the view shows up as a record
    // gone from the wrong side. Under ONE_VIEW both passes write the same keys, and each count is
    // still 2.
    for (REGSAM view : {VIEW_64, VIEW_32}) {
        // Clears leftovers from an earlier run that stopped before its TearDown.
        ViewDeleteTree(view, base);
        // The size of 2 covers "x" and its terminator.
        ASSERT_TRUE(ViewSet(view, base + "\\Tree\\Sub", "v", REG_SZ, "x", 2));
        ASSERT_TRUE(ViewSet(view, base + "\\Value", "Gone", REG_SZ, "x", 2));
        ASSERT_TRUE(ViewSet(view, base + "\\Value", "Kept", REG_SZ, "x", 2));
        ASSERT_TRUE(ViewSet(view, base + "\\Narrow", "v", REG_SZ, "x", 2));
        ASSERT_TRUE(ViewSet(view, base + "\\NarrowValue", "Gone", REG_SZ, "x", 2));
        ASSERT_TRUE(ViewSet(view, app, "DisplayName", REG_SZ, "x", 2));
        ASSERT_TRUE(ViewSet(view, legacy, "DisplayName", REG_SZ, "x", 2));
        ASSERT_TRUE(ViewSet(view, SHARED, k64, REG_DWORD, &two, sizeof two));
        ASSERT_TRUE(ViewSet(view, SHARED, k32, REG_DWORD, &two, sizeof two));
    }
    std::string exe = CopyUninst(Path("app"), "uninst.exe", "uninstal.ini");
    ASSERT_FALSE(exe.empty());
    // The J lines pair a root, 66 or 2, with a key path and a value name; the name is left empty
    // to remove the whole key. The K lines name a counted file, and one of them carries a trailing
    // 64.
    ASSERT_TRUE(WriteLog(Join(Path("app"), "uninstal.ini"),
                         {"A10,Views", "A48,Uninstall", "A43,Remove %s?", "A13,Done", "A50,Finished",
                          "J0,66," + base + "\\Tree,", "J0,66," + base + "\\Value,Gone", "J0,2," + base + "\\Narrow,",
                          "J0,2," + base + "\\NarrowValue,Gone", "J0,66," + app + ",", "J0,2," + legacy + ",",
                          "K0," + k64 + ",64", "K0," + k32}));
    Process p;
    ASSERT_TRUE(p.Start("\"" + exe + "\" -s", Path("app"), temp_)) << p.error;
    // No registry check starts until the run is reported ended.
    ASSERT_TRUE(p.WaitAll(WAIT_LONG)) << "the run did not end";

    // Which view a record with a one-character root reaches.
    bool plainIs64 = arrangement != UNDER_WOW64;
    bool plainIs32 = arrangement != NATIVE_64;
    bool oneView = arrangement == ONE_VIEW;
    // gone64 and gone32 say what the run must have removed in each view. Root 66 always reaches
    // the 64-bit view, and reaches the 32-bit one only when the two are one. Row 3 checks that
    // deleting one value leaves its neighbour.
    struct Row {
        int row;
        const char* what;
        std::string path;
        const char* value;  // null: the key
        bool gone64;
        bool gone32;
    } rows[] = {
        {1, "J66 tree", base + "\\Tree\\Sub", 0, true, oneView},
        {2, "J66 value", base + "\\Value", "Gone", true, oneView},
        {3, "J66 value's neighbour", base + "\\Value", "Kept", false, false},
        {4, "J2 tree", base + "\\Narrow", 0, plainIs64, plainIs32},
        {5, "J2 value", base + "\\NarrowValue", "Gone", plainIs64, plainIs32},
        {6, "J66 Add/Remove Programs entry", app, 0, true, oneView},
        {7, "J2 Add/Remove Programs entry", legacy, 0, plainIs64, plainIs32},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(fixtures::RowTrace(r.row, r.what, r.path, r.value));
        for (REGSAM view : {VIEW_64, VIEW_32}) {
            bool expectGone = view == VIEW_64 ? r.gone64 : r.gone32;
            // A row with a value tests that value; a row without one requires the whole key to be
            // gone.
            bool there = r.value ? ViewValue(view, r.path, r.value) != -1 : ViewHasKey(view, r.path);
            EXPECT_EQ(expectGone, !there) << "row " << r.row << ": " << r.what << " in the " << (view == VIEW_64 ? 64 : 32)
                                         << "-bit view (" << ArrangementName(arrangement) << "): " << (there ? "stays" : "went")
                                         << ", expected " << (expectGone ? "gone" : "kept");
        }
    }
    // Every count starts at 2 in each view, so a decrement reads as 1. Example: "K with 64" on
    // 64-bit Windows leaves 1 in the 64-bit view and 2 in the 32-bit one. On one-view Windows the
    // single count drops from 2 to 1, and both flags read 1.
    struct Count {
        int row;
        const char* what;
        std::string name;
        long long in64;
        long long in32;
    } counts[] = {
        {8, "K with 64", k64, 1, oneView ? 1 : 2},
        {9, "K without", k32, plainIs64 ? 1 : 2, plainIs32 ? 1 : 2},
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(fixtures::RowTrace(c.row, c.what, c.name));
        EXPECT_EQ(c.in64, ViewValue(VIEW_64, SHARED, c.name)) << "row " << c.row << ": " << c.what << ", 64-bit view (" << ArrangementName(arrangement) << ")";
        EXPECT_EQ(c.in32, ViewValue(VIEW_32, SHARED, c.name)) << "row " << c.row << ": " << c.what << ", 32-bit view (" << ArrangementName(arrangement) << ")";
    }
}
