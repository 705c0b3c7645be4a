// The record rules the program and the authoring tool share: name splitting, pattern analysis,
// what a pattern takes of a found entry, roots, phases and milestones.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "actions/actions.h"
#include "fixtures.h"

// Each row gives the two buffer sizes and the expected split. The result is the index of the last
// dot, -1 when there is none, or SPLIT_REFUSED when a part and its terminator exceed its buffer.
// For example, "abcdefgh.x" needs 9 bytes against a base size of 8, so it is refused and both
// buffers must come back empty.
TEST(SplitExtension, SplitsAtTheLastDotAndRefusesWhatDoesNotFit)
{
    struct Row {
        const char* name;
        int baseSize, extensionSize;
        // The index in name of the dot the split happens at, -1 when the name has no dot, or
        // SPLIT_REFUSED.
        int dot;
        const char* base;
        const char* extension;
    } rows[] = {
        {"a.txt", 8, 8, 1, "a", "txt"},
        {"c.old.txt", 16, 16, 5, "c.old", "txt"},
        {"noext", 8, 8, -1, "noext", ""},
        {".hidden", 8, 8, 0, "", "hidden"},
        {"trailing.", 16, 8, 8, "trailing", ""},
        {"", 8, 8, -1, "", ""},
        {"*.*", 8, 8, 1, "*", "*"},
        {"abcdefg.x", 8, 8, 7, "abcdefg", "x"},         // base fits exactly
        {"abcdefgh.x", 8, 8, SPLIT_REFUSED, "", ""},    // base one too long
        {"abcdefghijklmnopqrstuvwxyz.x", 8, 8, SPLIT_REFUSED, "", ""}, // base far too long
        {"x.abcdefg", 8, 8, 1, "x", "abcdefg"},         // extension fits exactly
        {"x.abcdefgh", 8, 8, SPLIT_REFUSED, "", ""},    // extension one too long
        {"x.abcdefghijklmnopqrstuvwxyz", 8, 8, SPLIT_REFUSED, "", ""},
        {"abcdefgh", 8, 8, SPLIT_REFUSED, "", ""},      // no dot, whole name one too long
    };
    int row = 0;
    for (const Row& r : rows) {
        row++;
        SCOPED_TRACE(fixtures::RowTrace(row, r.name, r.baseSize, r.extensionSize));
        // Both buffers are larger than any size passed and are pre-filled with 'B' and 'E', so a
        // write past the allowed size shows as a changed byte at that index.
        char base[64], extension[64];
        memset(base, 'B', sizeof base);
        memset(extension, 'E', sizeof extension);
        int dot = SplitExtension(r.name, base, r.baseSize, extension, r.extensionSize);
        EXPECT_EQ(r.dot, dot) << "row " << row << " name " << r.name;
        EXPECT_STREQ(r.base, base) << "row " << row << " name " << r.name;
        EXPECT_STREQ(r.extension, extension) << "row " << row << " name " << r.name;
        // Index baseSize is the first byte the call was not allowed to touch, so it must still
        // hold the fill byte.
        EXPECT_EQ('B', base[r.baseSize]) << "row " << row << ": canary after the base buffer";
        EXPECT_EQ('E', extension[r.extensionSize]) << "row " << row << ": canary after the extension buffer";
    }
}

TEST(AnalysePattern, SplitsFlagsAndRefusals)
{
    // atLimit's last component is exactly NAME_MAX characters and overLimit's is one more, so the
    // two rows bracket the name limit from both sides.
    const std::string atLimit = "C:\\App\\" + std::string(NAME_MAX, 'n');
    const std::string overLimit = "C:\\App\\" + std::string(NAME_MAX + 1, 'n');
    const std::string longFolder = "C:\\" + std::string(PATH_BUFFER - 6, 'f'); // with \*.* past the buffer, with \* not
    const std::string tooLong = "C:\\" + std::string(PATH_BUFFER, 'f') + "\\x";
    struct Row {
        std::string pattern;
        int result;
        const char* folder;
        const char* base;
        const char* extension;
        const char* search;
        const char* flags; // wildcard, base wildcard, extension wildcard, takes all: each 0 or 1
    } rows[] = {
        {"C:\\App\\file.txt", PATTERN_SEARCHED, "C:\\App", "file", "txt", "C:\\App\\file.txt", "0000"},
        {"C:\\App\\noext", PATTERN_SEARCHED, "C:\\App", "noext", "", "C:\\App\\noext", "0010"},
        {"C:\\App\\*.log", PATTERN_SEARCHED, "C:\\App", "*", "log", "C:\\App\\*.*", "1100"},
        {"C:\\App\\data.*", PATTERN_SEARCHED, "C:\\App", "data", "*", "C:\\App\\*.*", "1010"},
        {"C:\\App\\*.*", PATTERN_SEARCHED, "C:\\App", "*", "*", "C:\\App\\*.*", "1111"},
        {"C:\\App\\*", PATTERN_SEARCHED, "C:\\App", "*", "", "C:\\App\\*.*", "1111"},
        {"C:\\App\\?*", PATTERN_SEARCHED, "C:\\App", "?*", "", "C:\\App\\?*", "0011"},   // the platform matches it
        {"C:\\App\\*.?", PATTERN_LITERAL_QUESTION, "C:\\App", "*", "?", 0, "1101"}, // wildcards alone, yet a literal '?'
        {"C:\\App\\a*.txt", PATTERN_SEARCHED, "C:\\App", "a*", "txt", "C:\\App\\a*.txt", "0000"}, // a star inside: the platform's
        {"C:\\App\\", PATTERN_SEARCHED, "C:\\App", "", "", "C:\\App\\", "0010"},
        {"C:\\App\\*.t?t", PATTERN_LITERAL_QUESTION, "C:\\App", "*", "t?t", "", "1100"},
        {"C:\\App\\f?le.*", PATTERN_LITERAL_QUESTION, "C:\\App", "f?le", "*", "", "1010"},
        {"C:\\*.txt", PATTERN_FOLDER_TOO_SHORT, "C:\\", "*", "txt", "", "1100"},        // drive-root wildcard
        {"C:\\file.txt", PATTERN_SEARCHED, "C:\\", "file", "txt", "C:\\file.txt", "0000"}, // a plain one in the root is fine
        {"\\*.*", PATTERN_FOLDER_TOO_SHORT, "", "*", "*", "", "1111"},
        {"C:\\ab\\*.*", PATTERN_SEARCHED, "C:\\ab", "*", "*", "C:\\ab\\*.*", "1111"},     // four characters: just enough
        {atLimit, PATTERN_SEARCHED, "C:\\App", atLimit.c_str() + 7, "", atLimit.c_str(), "0010"},
        {overLimit, PATTERN_NAME_TOO_LONG, 0, 0, 0, 0, 0},
        {"file.txt", PATTERN_NO_BACKSLASH, 0, 0, 0, 0, 0},
        {"C:file.txt", PATTERN_NO_BACKSLASH, 0, 0, 0, 0, 0},
        {longFolder + "\\*", PATTERN_SEARCH_TOO_LONG, longFolder.c_str(), "*", "", 0, "1111"},
        {tooLong, PATTERN_TOO_LONG, 0, 0, 0, 0, 0},
    };
    // Rows with a null folder check only the result code. For the others, every part and the four
    // flags are compared.
    int row = 0;
    for (const Row& r : rows) {
        row++;
        SCOPED_TRACE("row " + std::to_string(row) + ": " + r.pattern.substr(0, 60));
        PatternParts parts;
        // The 0x55 fill keeps a field that AnalysePattern leaves unset from matching an expected
        // zero or empty string by chance.
        memset(&parts, 0x55, sizeof parts);
        int result = AnalysePattern(r.pattern.c_str(), &parts);
        EXPECT_EQ(r.result, result);
        if (!r.folder)
            continue;
        EXPECT_STREQ(r.folder, parts.folder);
        EXPECT_STREQ(r.base, parts.base);
        EXPECT_STREQ(r.extension, parts.extension);
        // Only a searched pattern's search string is compared. The other results give no search
        // text the rows rely on.
        if (result == PATTERN_SEARCHED)
            EXPECT_STREQ(r.search, parts.search);
        // The flags are joined in the rows' order. For example, "C:\App\*.log" gives "1100": a
        // wildcard with a wildcard base, a plain extension, and not taking every entry.
        std::string flags = std::to_string(parts.wildcard) + std::to_string(parts.baseWildcard) +
                            std::to_string(parts.extensionWildcard) + std::to_string(parts.takesAll);
        EXPECT_EQ(r.flags, flags) << "wildcard, base wildcard, extension wildcard, takes all";
    }
}

TEST(EntryTaken, NamesModesAndFolders)
{
    // FILE and FOLDER stand for the attribute word of a found entry, which differs here only in
    // the directory bit.
    enum { FILE = 0, FOLDER = FILE_ATTRIBUTE_DIRECTORY };
    struct Row {
        const char* pattern;
        const char* name;
        DWORD attributes;
        int recursive;
        int mode;
        int taken;
        // The expected mode written back. It is checked only when the result is TAKE_FILE.
        int fileMode; // TAKE_FILE only
    } rows[] = {
        // A wildcard's halves compare as found, case ignored; a plain pattern leaves matching to the platform.
        {"C:\\App\\*.txt", "a.TXT", FILE, 0, 0, TAKE_FILE, MODE_DELETE},
        {"C:\\App\\*.txt", "a.txt.bak", FILE, 0, 0, TAKE_NOTHING, 0},
        {"C:\\App\\*.htm", "x.html", FILE, 0, 0, TAKE_NOTHING, 0},
        {"C:\\App\\data.*", "DATA.bin", FILE, 0, 2, TAKE_FILE, MODE_LIST},
        {"C:\\App\\data.*", "data2.bin", FILE, 0, 2, TAKE_NOTHING, 0},
        {"C:\\App\\*", "noext", FILE, 0, 1, TAKE_FILE, MODE_ASK},
        {"C:\\App\\*", "has.dot", FILE, 0, 1, TAKE_FILE, MODE_ASK},
        {"C:\\App\\a*.txt", "zzz", FILE, 0, 3, TAKE_FILE, 3},          // the platform chose it
        // P records pass over folders; U records enter them, never . or ..
        {"C:\\App\\*.*", "sub", FOLDER, 0, 0, TAKE_NOTHING, 0},
        {"C:\\App\\*.*", "sub", FOLDER, 1, 0, TAKE_FOLDER, 0},
        {"C:\\App\\*.*", ".", FOLDER, 1, 1, TAKE_NOTHING, 0},
        {"C:\\App\\*.*", "..", FOLDER, 1, 1, TAKE_NOTHING, 0},
        {"C:\\App\\*.txt", "sub", FOLDER, 1, 1, TAKE_NOTHING, 0},      // a folder must match too
        {"C:\\App\\sub", "sub", FOLDER, 1, 2, TAKE_FOLDER, 0},
        // A tree lists (mode 0) or deletes (mode 1) its files; other modes touch none.
        {"C:\\App\\*.*", "f.txt", FILE, 1, 0, TAKE_FILE, MODE_LIST},
        {"C:\\App\\*.*", "f.txt", FILE, 1, 1, TAKE_FILE, MODE_DELETE},
        {"C:\\App\\*.*", "f.txt", FILE, 1, 2, TAKE_NOTHING, 0},
        {"C:\\App\\*.*", "f.txt", FILE, 1, 3, TAKE_NOTHING, 0},
    };
    int row = 0;
    for (const Row& r : rows) {
        row++;
        SCOPED_TRACE("row " + std::to_string(row) + ": " + r.pattern + " takes " + r.name + "?");
        PatternParts parts;
        // EntryTaken is fed the analysed parts, so every pattern here must be searchable. A
        // failure ends the whole test rather than the row.
        ASSERT_EQ(PATTERN_SEARCHED, AnalysePattern(r.pattern, &parts));
        // 0xEE marks fileMode as untouched, so a TAKE_FILE row whose mode is not written back
        // fails.
        BYTE fileMode = 0xEE;
        // For example, "C:\App\a*.txt" with "zzz" and mode 3 gives TAKE_FILE with mode 3. A star
        // inside the base leaves matching to the platform, so the name is not compared again and
        // the record's mode passes through.
        int taken = EntryTaken(&parts, r.name, r.attributes, r.recursive, (BYTE)r.mode, &fileMode);
        EXPECT_EQ(r.taken, taken);
        if (taken == TAKE_FILE)
            EXPECT_EQ(r.fileMode, fileMode);
    }
}

// A value of 1 means the folder is a drive or share root. "\\srv\share", "\\?\C:" and
// "\\?\UNC\srv\share" (with UNC in either case) are roots, while one more component gives 0.
TEST(IsRootFolder, DrivesSharesAndTheLongPathPrefix)
{
    struct Row {
        const char* folder;
        int root;
    } rows[] = {
        {"", 1}, {"C", 1}, {"C:", 1}, {"C:\\", 0}, {"ab", 0}, {"C:\\App", 0},
        {"\\\\srv", 1}, {"\\\\srv\\share", 1}, {"\\\\srv\\share\\x", 0},
        {"\\\\?\\C:", 1}, {"\\\\.\\C:", 1}, {"\\\\?\\C:\\App", 0},
        {"\\\\?\\UNC\\srv\\share", 1}, {"\\\\?\\unc\\srv\\share", 1}, {"\\\\?\\UNC\\srv\\share\\x", 0},
    };
    int row = 0;
    for (const Row& r : rows) {
        row++;
        SCOPED_TRACE(fixtures::RowTrace(row, r.folder));
        EXPECT_EQ(r.root, IsRootFolder(r.folder)) << "row " << row << ": " << r.folder;
    }
}

// Early keys run from FIRST_ACTION_KEY up to one below PHASE_BOUNDARY. The boundary itself is
// already late.
TEST(Phases, KeysLettersAndMilestones)
{
    EXPECT_TRUE(IsEarlyKey(FIRST_ACTION_KEY));
    EXPECT_TRUE(IsEarlyKey(PHASE_BOUNDARY - 1));
    EXPECT_FALSE(IsEarlyKey(PHASE_BOUNDARY));
    // Among the letters tried, exactly B, C, D and E are early. The lowercase 'b' shows the check
    // keeps letter case.
    const char* early = "BCDE";
    for (const char* letter = "ABCDEJKMPUZb"; *letter; letter++) {
        SCOPED_TRACE(std::string("letter ") + *letter);
        EXPECT_EQ(strchr(early, *letter) != 0, EarlyLetter(*letter) != 0) << "letter " << *letter;
    }

    struct Row {
        int key;
        // Texts hold text ids and pause holds a pause id. A -1 in first means MilestoneAt must
        // return null.
        int first, second, pause; // -1: no milestone
    } rows[] = {
        {3001, TEXT_BASIC_CHECKS, 0, 0},
        {19999, TEXT_REGISTRY_STEP, 0, 0},
        {21001, TEXT_INI_STEP, 0, 0},
        {30001, TEXT_FILES_STEP, TEXT_FILES_STEP_MORE, 0},
        {64999, 0, 0, PAUSE_BEFORE_LAST_FOLDER},
        {3000, -1, -1, -1}, {30002, -1, -1, -1}, {65000, -1, -1, -1},
    };
    // Keys 3000, 30002 and 65000 sit one step beside keys that carry milestones, so each milestone
    // is tied to its exact key.
    int row = 0;
    for (const Row& r : rows) {
        row++;
        SCOPED_TRACE("row " + std::to_string(row) + ": key " + std::to_string(r.key));
        const Milestone* m = MilestoneAt(r.key);
        if (r.first < 0) {
            EXPECT_TRUE(m == 0);
            continue;
        }
        // ASSERT rather than EXPECT, since the fields below read through m.
        ASSERT_TRUE(m != 0);
        // For key 30001, both texts are set and the pause is 0. For key 64999, only the pause is
        // set and both texts are 0.
        EXPECT_EQ(r.first, m->texts[0]);
        EXPECT_EQ(r.second, m->texts[1]);
        EXPECT_EQ(r.pause, m->pause);
    }
}
