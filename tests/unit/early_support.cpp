// Fixtures shared by the early-phase handler tests.
#include "early_support.h"
#include <gtest/gtest.h>
#include "boxes.h"

namespace early {

std::string TestBin(const std::string& name)
{
    return Env("UNINST_TESTBIN") + "\\" + name;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    return fixtures::Split(ReadFileText(path), "\r\n");
}

} // namespace early
