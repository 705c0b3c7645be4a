// Path and text helpers, and whole-file access.
#include <gtest/gtest.h>
#include <string>
#include "boxes.h"
#include "fixtures.h"
#include "common/common.h"
#include "startup/startup.h"

namespace {
// Stored in the byte just past the size handed to each function, so any write beyond the limit
// changes it.
const char CANARY = 0x5A;

std::string Repeat(char c, int n) { return std::string(n, c); }

using fixtures::FreshFolder; // a folder of its own under C:\utest, emptied and made again
} // namespace

// A separator is added only when neither side has one, and two meeting separators collapse to one.
// So "C:\App" + "\\share\x" keeps both of the name's backslashes. A bare "C:", an empty folder or
// an empty name still gets the separator.
TEST(JoinPath, Table)
{
    struct Row { const char* folder; const char* name; const char* expected; } rows[] = {
        {"C:\\App", "uninstal.ini", "C:\\App\\uninstal.ini"},
        {"c:\\", "uninst.exe", "c:\\uninst.exe"},
        {"C:\\Dir", "\\*.*", "C:\\Dir\\*.*"},
        {"C:\\App\\", "\\file.txt", "C:\\App\\file.txt"},
        {"C:\\App", "\\\\share\\x", "C:\\App\\\\share\\x"},
        {"", "name", "\\name"},
        {"C:", "uninst.exe", "C:\\uninst.exe"},
        {"C:\\App", "", "C:\\App\\"},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].folder, rows[i].name));
        char out[512];
        char* result = JoinPath(out, sizeof out, rows[i].folder, rows[i].name);
        // On success the return value is the output buffer itself.
        EXPECT_EQ(out, result) << "row " << i;
        EXPECT_STREQ(rows[i].expected, out) << "row " << i << ": \"" << rows[i].folder << "\" + \"" << rows[i].name << "\"";
    }
}

// A result that does not fit is refused whole, never cut, and nothing is written past the buffer.
TEST(JoinPath, BufferBound)
{
    // Worked example: "C:\A" is 4 characters, plus 1 separator and a 26-character name, makes 31.
    // With the terminator that fills the 32 bytes exactly, while a 27-character name needs 33 and
    // must be refused.
    const int SIZE = 32;
    struct Row { std::string folder; std::string name; bool fits; } rows[] = {
        {"C:\\A", Repeat('n', SIZE - 1 - 4 - 1), true},       // fits exactly: 31 characters
        {"C:\\A", Repeat('n', SIZE - 4 - 1), false},          // one too long
        {"C:\\A", Repeat('n', 5000), false},                  // far too long
        {Repeat('f', SIZE), "x", false},                      // the folder alone is too long
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].folder, rows[i].name));
        char out[SIZE + 1];
        // The 'q' fill means a refusal that left the buffer unterminated would not read back as
        // the expected empty string.
        memset(out, 'q', sizeof out);
        out[SIZE] = CANARY;
        char* result = JoinPath(out, SIZE, rows[i].folder.c_str(), rows[i].name.c_str());
        // On refusal the function returns null and leaves an empty string, not a shortened path.
        std::string expected = rows[i].fits ? rows[i].folder + "\\" + rows[i].name : "";
        EXPECT_EQ(rows[i].fits, result != nullptr) << "row " << i;
        EXPECT_EQ(expected, std::string(out)) << "row " << i;
        EXPECT_EQ(CANARY, out[SIZE]) << "row " << i << ": canary overwritten";
    }
}

// The name is whatever follows the last backslash. A trailing backslash therefore gives an empty
// name, and a path with no backslash comes back whole.
TEST(FileNameOf, Table)
{
    struct Row { const char* path; const char* expected; } rows[] = {
        {"C:\\Dir\\*.txt", "*.txt"},
        {"readme.txt", "readme.txt"},
        {"C:\\Dir\\", ""},
        {"", ""},
        {"\\x", "x"},
        {"C:/Dir/a.txt", "C:/Dir/a.txt"}, // the forward slash is no separator
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].path));
        // The buffer is pre-filled so an empty result has to be written, not left over.
        char out[512] = "garbage";
        FileNameOf(rows[i].path, out, sizeof out);
        EXPECT_STREQ(rows[i].expected, out) << "row " << i << ": " << rows[i].path;
    }
}

TEST(FileNameOf, BufferBound)
{
    const int SIZE = 16;
    // With 16 bytes, a 15-character name fits with its terminator. Sixteen characters is one too
    // many, and the output is then empty, not cut.
    struct Row { std::string name; bool fits; } rows[] = {
        {Repeat('a', SIZE - 1), true},
        {Repeat('a', SIZE), false},
        {Repeat('a', 3000), false},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].name));
        char out[SIZE + 1];
        memset(out, 'q', sizeof out);
        out[SIZE] = CANARY;
        FileNameOf(("C:\\Dir\\" + rows[i].name).c_str(), out, SIZE);
        EXPECT_EQ(rows[i].fits ? rows[i].name : "", std::string(out)) << "row " << i;
        EXPECT_EQ(CANARY, out[SIZE]) << "row " << i << ": canary overwritten";
    }
}

// The cut falls at the last backslash. So only the trailing separator goes from "C:\App\", a bare
// name leaves nothing, and "\\a" keeps its first backslash.
TEST(StripLastComponent, Table)
{
    struct Row { const char* path; const char* expected; } rows[] = {
        {"C:\\App\\uninst.exe", "C:\\App"},
        {"C:\\uninst.exe", "C:"},
        {"C:\\App\\", "C:\\App"},
        {"uninst.exe", ""},
        {"x", ""},
        {"", ""},
        {"\\name", ""},   // index 0 is never tested
        {"\\\\a", "\\"},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].path));
        char buffer[512];
        // Stripping works in place, so each path is first copied into a writable buffer.
        strcpy(buffer, rows[i].path);
        StripLastComponent(buffer);
        EXPECT_STREQ(rows[i].expected, buffer) << "row " << i << ": " << rows[i].path;
    }
}

// The comparison ignores case and nothing else: a trailing backslash, or a forward slash in place
// of a backslash, makes the texts differ. The result is 1 or 0.
TEST(SameText, Table)
{
    struct Row { const char* a; const char* b; int expected; } rows[] = {
        {"C:\\TEMP", "c:\\temp", 1},
        {"C:\\Temp", "C:\\Temp\\", 0},
        {"", "", 1},
        {"a", "", 0},
        {"Uninstal.INI", "uninstal.ini", 1},
        {"a/b", "a\\b", 0},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].a, rows[i].b));
        EXPECT_EQ(rows[i].expected, SameText(rows[i].a, rows[i].b)) << "row " << i << ": " << rows[i].a << " / " << rows[i].b;
    }
}

// The prefix must match from the text's first character, ignoring case. A text shorter than the
// prefix never matches, and an empty prefix always does.
TEST(StartsWithText, Table)
{
    struct Row { const char* text; const char* prefix; int expected; } rows[] = {
        {"-Silent", "-s", 1},
        {"-", "-s", 0},
        {"", "-s", 0},
        {"-S", "-s", 1},
        {"x-s", "-s", 0},
        {"anything", "", 1},
        {"HKEY_LOCAL_MACHINE\\Soft", "hkey_local_machine", 1},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].text, rows[i].prefix));
        EXPECT_EQ(rows[i].expected, StartsWithText(rows[i].text, rows[i].prefix))
            << "row " << i << ": \"" << rows[i].text << "\" / \"" << rows[i].prefix << "\"";
    }
}

// Returns 1 when the source and its terminator fit the given size; otherwise it returns 0 and
// leaves the output empty. Seven characters is the longest source that fits 8 bytes.
TEST(CopyText, BufferBound)
{
    const int SIZE = 8;
    struct Row { std::string source; bool fits; } rows[] = {
        {Repeat('c', SIZE - 1), true},
        {Repeat('c', SIZE), false},
        {Repeat('c', 900), false},
        {"", true},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].source));
        char out[SIZE + 1];
        memset(out, 'q', sizeof out);
        out[SIZE] = CANARY;
        EXPECT_EQ(rows[i].fits ? 1 : 0, CopyText(out, SIZE, rows[i].source.c_str())) << "row " << i;
        EXPECT_EQ(rows[i].fits ? rows[i].source : "", std::string(out)) << "row " << i;
        EXPECT_EQ(CANARY, out[SIZE]) << "row " << i;
    }
}

TEST(OpenForReading, SizeSharingAndMissingFile)
{
    std::string folder = FreshFolder("OpenForReading");
    std::string existing = folder + "\\five.txt";
    std::string missing = folder + "\\missing.txt";
    auto write = [](const std::string& path, const char* bytes) {
        // The file is written through its own handle, which is closed at once, so OpenForReading
        // meets a file nobody else holds.
        HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        DWORD n;
        WriteFile(f, bytes, (DWORD)strlen(bytes), &n, NULL);
        CloseHandle(f);
    };
    auto sizeOnDisk = [](const std::string& path) -> long {
        WIN32_FILE_ATTRIBUTE_DATA data;
        return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ? (long)data.nFileSizeLow : -1;
    };
    // sizeAfter is the size on disk afterwards, with -1 meaning no file. The missing-file row
    // checks that nothing is created and that the size passed in stays 1.
    struct Row { std::string path; bool prepare; DWORD sizeIn; bool opens; DWORD sizeOut; long sizeAfter; } rows[] = {
        {existing, true, 1, true, 5, 5},      // reports the size, leaves the file
        {existing, true, 0, true, 5, 5},      // the size passed in is not read
        {missing, false, 1, false, 1, -1},    // a missing file: no handle, size untouched, nothing created
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].path, rows[i].sizeIn));
        // Each row starts from a freshly written file, or from none at all.
        DeleteFileA(rows[i].path.c_str());
        if (rows[i].prepare)
            write(rows[i].path, "hello");
        DWORD size = rows[i].sizeIn;
        HANDLE file = OpenForReading(rows[i].path.c_str(), &size);
        EXPECT_EQ(rows[i].opens, file != INVALID_HANDLE_VALUE) << "row " << i;
        EXPECT_EQ(rows[i].sizeOut, size) << "row " << i;
        if (file != INVALID_HANDLE_VALUE) {
            // Reading and writing stay open to others.
            HANDLE other = CreateFileA(rows[i].path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       NULL, OPEN_EXISTING, 0, NULL);
            // This second open asks for write access, so it fails if the first handle denies write
            // sharing.
            EXPECT_NE(INVALID_HANDLE_VALUE, other) << "row " << i << ": not shared";
            if (other != INVALID_HANDLE_VALUE)
                CloseHandle(other);
            CloseHandle(file);
        }
        EXPECT_EQ(rows[i].sizeAfter, sizeOnDisk(rows[i].path)) << "row " << i;
    }
}

// The file holds three bytes, so asking for four comes up short. That shows one error box naming
// the file, and the three bytes read still land in the buffer.
TEST(ReadOrShowError, ShortReadShowsTheErrorAndGoesOn)
{
    std::string folder = FreshFolder("ReadOrShowError");
    std::string path = folder + "\\three.bin";
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD n;
    WriteFile(f, "abc", 3, &n, NULL);
    CloseHandle(f);
    // Boxes carry g_caption, which lets the answerer find this test's box and press OK. It is
    // cleared at the end so later tests start without it.
    strcpy(g_caption, "ReadOrShowError test caption");
    struct Row { DWORD count; bool box; } rows[] = {{3, false}, {4, true}};
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].count));
        BoxAnswerer answerer("ReadOrShowError test caption", {IDOK});
        // Only the row's count decides how much is read; the size here is just an out value for
        // the open.
        DWORD size = 1;
        HANDLE file = OpenForReading(path.c_str(), &size);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        char buffer[8] = {0};
        ReadOrShowError(file, buffer, rows[i].count, path.c_str());
        CloseHandle(file);
        answerer.Stop();
        EXPECT_STREQ("abc", buffer) << "row " << i;
        // An empty list is expected when the full count is read, so any box at all fails that row.
        std::vector<std::string> expected;
        if (rows[i].box)
            expected.push_back("Error reading file " + path);
        EXPECT_EQ(expected, answerer.Texts()) << "row " << i;
    }
    g_caption[0] = 0;
}

TEST(AllocBlock, ZeroFilledAndFreed)
{
    void* block = AllocBlock(4096);
    ASSERT_NE(nullptr, block);
    // All 4096 bytes must be zero; the comparison uses strings with embedded nulls and an explicit
    // length.
    std::string zeros(4096, '\0');
    EXPECT_EQ(zeros, std::string((char*)block, 4096));
    // FreeBlock takes the variable's address and sets it to null, which is why the second call
    // below has nothing to release.
    FreeBlock(&block);
    EXPECT_EQ(nullptr, block);
    FreeBlock(&block); // a second release of the same variable is harmless
    EXPECT_EQ(nullptr, block);
}

TEST(ZeroBytes, ClearsExactlyCount)
{
    // The expected strings hold embedded nulls, so both sides are built with an explicit length of
    // 6. A count of 0 must leave the text untouched.
    struct Row { DWORD count; const char* expected; } rows[] = {{0, "abcdef"}, {3, "\0\0\0def"}, {6, "\0\0\0\0\0\0"}};
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].count));
        char buffer[7] = "abcdef";
        ZeroBytes(buffer, rows[i].count);
        EXPECT_EQ(std::string(rows[i].expected, 6), std::string(buffer, 6)) << "row " << i;
    }
}
