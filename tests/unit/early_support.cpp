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
    std::string text = ReadFileText(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

} // namespace early
