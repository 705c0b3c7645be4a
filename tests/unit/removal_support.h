// Fixtures of the removal tests: a current record, the run's tables, a leftover list, private folders and keys.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>
#include "current_record.h"
#include "fixtures.h"
#include "registry.h"
#include "ui_support.h"
#include "actions/actions.h"
#include "common/common.h"
#include "log/log.h"
#include "ui/ui.h"

namespace removal {

const int REMOVAL_KEY = 30001; // a key of the main phase

// removal_<suite>_<test>, safe in paths and key names.
inline std::string TestName() { return fixtures::TestName("removal_"); }

// The record as the current entry of the main phase until it goes.
class CurrentRecord : public fixtures::CurrentRecord {
public:
    explicit CurrentRecord(const std::string& record) : fixtures::CurrentRecord(record, REMOVAL_KEY) {}
};

// Runs one record through its handler, as the dispatcher would; a record without one fails at the
// caller's line.
inline void RunRecord(const std::string& record, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    CurrentRecord current(record);
    switch (record[0]) {
    case 'P': RemoveFilesAction(0); break;
    case 'U': RemoveFilesAction(1); break;
    case 'J': RemoveRegistryEntry(); break;
    case 'K': ReleaseSharedLibrary(); break;
    case 'M': RemoveIniEntry(); break;
    default: ADD_FAILURE_AT(file, line) << "no handler for " << record;
    }
}

// ProcessedFiles, StringPool and RecordSet as stage control allocates them, and the texts given.
class RunTables {
public:
    explicit RunTables(const std::map<int, std::string>& texts = {})
    {
        AllocateRunTables();
        ui_test::SetTexts(texts);
    }
    ~RunTables()
    {
        ReleaseSet(&ProcessedFiles);
        ReleaseSet(&RecordSet);
        ReleasePool(&StringPool);
        ReleasePool(&PathKeys);
        ReleasePool(&RecordKeys);
        StringTable.count = 0;
        StringTable.texts = 0;
    }
    static std::vector<std::string> Processed()
    {
        std::vector<std::string> paths;
        for (int i = 0; i < ProcessedFiles.count; i++)
            paths.push_back(ProcessedFiles.items[i]);
        return paths;
    }
};

// A hidden window holding a sorted list box with the leftover list's id, as g_dialog.
class LeftoverWindow {
public:
    LeftoverWindow()
    {
        window_ = CreateWindowExA(0, "STATIC", "removal test", WS_POPUP, 0, 0, 200, 200, 0, 0, 0, 0);
        list_ = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_SORT, 0, 0, 200, 200, window_,
                                (HMENU)(INT_PTR)IDC_LEFTOVER_LIST, 0, 0);
        g_dialog = window_;
    }
    ~LeftoverWindow()
    {
        g_dialog = 0;
        DestroyWindow(window_);
    }
    std::vector<std::string> Items() const
    {
        std::vector<std::string> items;
        LRESULT n = SendMessageA(list_, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; i++) {
            char text[1024] = {0};
            SendMessageA(list_, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
            items.push_back(text);
        }
        return items;
    }
private:
    HWND window_;
    HWND list_;
};

using fixtures::DeleteTree;

// C:\utest\<test name>, emptied and made again; no trailing backslash.
inline std::string FreshFolder(const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    return fixtures::FreshFolder(TestName(), file, line);
}

using fixtures::Lay; // each entry below root: a folder when it ends with a backslash, else a file

using fixtures::ListTree; // every entry below root, relative, sorted; folders end with a backslash
using fixtures::Without;  // the entries of a list that are not in another, sorted

// "[a | b | ...]", for comparing lists in one message.
inline std::string Joined(const std::vector<std::string>& items) { return "[" + fixtures::Joined(items, " | ") + "]"; }

using fixtures::IsWine;

using fixtures::RegCreate;
using fixtures::RegDeleteKeyTree;
using fixtures::RegKeyExists;
using fixtures::RegSetBytes;
using fixtures::RegSetString;
using fixtures::RegValueNames;
using fixtures::RegSubkeys;

// A private key under HKCU\Software\uninst-utest, deleted and made again; the root given to the
// code under test can be mapped onto it, so that no test touches a real root key.
class PrivateKey {
public:
    PrivateKey()
    {
        path_ = "Software\\uninst-utest\\" + TestName();
        RegDeleteKeyTree(HKEY_CURRENT_USER, path_);
        RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, 0, 0, KEY_ALL_ACCESS, 0, &key_, 0);
    }
    ~PrivateKey()
    {
        Unmap();
        RegCloseKey(key_);
        RegDeleteKeyTree(HKEY_CURRENT_USER, path_);
    }
    // From now on the predefined root stands for this key in this process.
    bool MapRoot(HKEY root)
    {
        mapped_.push_back(root);
        return RegOverridePredefKey(root, key_) == ERROR_SUCCESS;
    }
    void Unmap()
    {
        for (HKEY root : mapped_)
            RegOverridePredefKey(root, 0);
        mapped_.clear();
    }
    HKEY key() const { return key_; }
    const std::string& path() const { return path_; }
private:
    std::string path_;
    HKEY key_ = 0;
    std::vector<HKEY> mapped_;
};

} // namespace removal
