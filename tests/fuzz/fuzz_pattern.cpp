// Fuzz target: a P or U record's path pattern and one found entry, against a plain model of what
// the pattern takes.
//
// Input: a flags byte (bit 0 recursive, bit 1 the entry is a folder, bits 2-3 the mode), then the
// pattern, a zero byte, and the entry's name.
#include "host/host.h"
#include "host/windows.h"
#include "common/common.h"
#include "actions/actions.h"
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

static bool Same(const std::string& a, const std::string& b)
{
    return SameText(a.c_str(), b.c_str()) != 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    int recursive = data[0] & 1;
    DWORD attributes = (data[0] & 2) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    BYTE mode = (BYTE)((data[0] >> 2) & 3);
    std::string rest((const char*)data + 1, size - 1);
    size_t zero = rest.find('\0');
    std::string pattern = rest.substr(0, zero);
    std::string name = zero == std::string::npos ? std::string() : rest.substr(zero + 1);
    name = name.substr(0, strlen(name.c_str()));
    // Exactly as long as it is, so that ASan sees every read past it.
    char* text = (char*)malloc(pattern.size() + 1);
    memcpy(text, pattern.c_str(), pattern.size() + 1);

    PatternParts parts;
    memset(&parts, 0x55, sizeof parts);
    int result = AnalysePattern(text, &parts);
    size_t slash = pattern.rfind('\\');
    if (slash == std::string::npos) {
        FUZZ_CHECK(result == PATTERN_NO_BACKSLASH, "[%s] has no backslash, result %d", text, result);
    } else if (pattern.size() - slash - 1 > NAME_MAX) {
        FUZZ_CHECK(result == PATTERN_NAME_TOO_LONG, "[%s]: a long name, result %d", text, result);
    } else if (pattern.size() >= PATH_BUFFER) {
        FUZZ_CHECK(result == PATTERN_TOO_LONG, "[%s]: a long pattern, result %d", text, result);
    } else {
        // The model: the last dot splits the name; a star first in a half makes it match everything.
        std::string last = pattern.substr(slash + 1);
        size_t dot = last.rfind('.');
        std::string base = dot == std::string::npos ? last : last.substr(0, dot);
        std::string extension = dot == std::string::npos ? std::string() : last.substr(dot + 1);
        FUZZ_CHECK(result != PATTERN_SPLIT_REFUSED, "[%s]: a name that fits was not split", text);
        FUZZ_CHECK(base == parts.base && extension == parts.extension, "[%s] split into [%s] [%s]", text, parts.base, parts.extension);
        FUZZ_CHECK(parts.name == text + slash + 1, "[%s]: the name is not the last component", text);
        bool baseWildcard = !last.empty() && last[0] == '*';
        bool extensionWildcard = dot == std::string::npos || extension[0] == '*';
        bool wildcard = baseWildcard || (dot != std::string::npos && extension[0] == '*');
        FUZZ_CHECK(parts.baseWildcard == baseWildcard && parts.extensionWildcard == extensionWildcard && parts.wildcard == wildcard,
                   "[%s]: wildcard flags %d %d %d", text, parts.wildcard, parts.baseWildcard, parts.extensionWildcard);
        if (wildcard && ((!baseWildcard && base.find('?') != std::string::npos) ||
                         (!extensionWildcard && extension.find('?') != std::string::npos)))
            FUZZ_CHECK(result == PATTERN_LITERAL_QUESTION, "[%s]: a literal '?', result %d", text, result);
        else if (wildcard && strlen(parts.folder) < WILDCARD_FOLDER_MIN)
            FUZZ_CHECK(result == PATTERN_FOLDER_TOO_SHORT, "[%s]: folder [%s], result %d", text, parts.folder, result);
        if (result == PATTERN_SEARCHED) {
            FUZZ_CHECK(strlen(parts.search) < PATH_BUFFER, "[%s]: search too long", text);
            BYTE fileMode = 0xEE;
            int taken = EntryTaken(&parts, name.c_str(), attributes, recursive, mode, &fileMode);
            size_t nameDot = name.rfind('.');
            std::string nameBase = nameDot == std::string::npos ? name : name.substr(0, nameDot);
            std::string nameExtension = nameDot == std::string::npos ? std::string() : name.substr(nameDot + 1);
            // A found name whose halves do not fit a path buffer matches no wildcard (no name the system
            // gives is that long).
            bool fits = nameBase.size() < PATH_BUFFER && nameExtension.size() < PATH_BUFFER;
            bool matches = !wildcard || (fits && (baseWildcard || Same(nameBase, base)) && (extensionWildcard || Same(nameExtension, extension)));
            int expected = TAKE_NOTHING;
            if (!matches)
                expected = TAKE_NOTHING;
            else if (attributes)
                expected = recursive && name != "." && name != ".." ? TAKE_FOLDER : TAKE_NOTHING;
            else if (!recursive || mode <= 1)
                expected = TAKE_FILE;
            FUZZ_CHECK(taken == expected, "[%s] takes [%s] (flags %d): %d, expected %d", text, name.c_str(), data[0], taken, expected);
            if (taken == TAKE_FILE) {
                int expectedMode = !recursive ? mode : mode == 0 ? MODE_LIST : MODE_DELETE;
                FUZZ_CHECK(fileMode == expectedMode, "[%s]: file mode %d, expected %d", text, fileMode, expectedMode);
            }
        }
    }
    free(text);
    return 0;
}
