// Fixtures shared by the early-phase handler tests: a current record, private folders, message boxes answered by script.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "boxes.h"
#include "current_record.h"
#include "fixtures.h"
#include "actions/actions.h"

namespace early {

const int EARLY_KEY = 5001; // a key of the early phase

// The record as the current entry of the early phase until it goes.
class CurrentRecord : public fixtures::CurrentRecord {
public:
    explicit CurrentRecord(const std::string& record) : fixtures::CurrentRecord(record, EARLY_KEY) {}
};

using fixtures::Env;
std::string TestBin(const std::string& name);       // UNINST_TESTBIN\name
using fixtures::TestName;                           // <suite>_<test>, safe in paths, names and titles
using fixtures::FreshFolder;                        // C:\utest\<name>, emptied and made again
using fixtures::DeleteTree;
using fixtures::WriteFileText;
using fixtures::ReadFileText;
std::vector<std::string> ReadLines(const std::string& path); // without their CR LF
using fixtures::IsWine;
// "[a][b]...", for comparing lists in one message.
inline std::string Join(const std::vector<std::string>& lines) { return fixtures::Joined(lines, "", "[", "]"); }

} // namespace early
