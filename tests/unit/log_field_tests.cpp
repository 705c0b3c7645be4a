// Record fields: cutting fields, numbers, quotes and line breaks.
#include <gtest/gtest.h>
#include "fixtures.h"
#include <string>
#include <cstring>
#include "log/log.h"

TEST(GetField, Table)
{
    struct Row { std::string text; int n; int size; int result; std::string expected; } rows[] = {
        {"a,b,c", 0, 64, 1, "a"},
        {"a,b,c", 1, 64, 1, "b"},
        {"a,b,c", 2, 64, 1, "c"},
        {"\"a,b\",c", 0, 64, 1, "\"a,b\""},           // quotes protect the comma and stay
        {"\"a,b\",c", 1, 64, 1, "c"},
        {"a,\"b,c", 1, 64, 1, "\"b,c"},             // an unbalanced quote protects every comma after it
        {"a,\"b,c", 2, 64, 1, "a,\"b,c"},           // missing field: the whole text
        {"a,b", 5, 64, 1, "a,b"},
        {"x,y", 2, 64, 1, "x,y"},
        {"x,y,", 2, 64, 1, ""},                     // present and empty
        {"a,,b", 1, 64, 1, ""},
        {"", 0, 64, 1, ""},
        {"", 3, 64, 1, ""},
        {" a , b ", 1, 64, 1, " b "},               // blanks are kept
        {"a\"b\"c,d", 0, 64, 1, "a\"b\"c"},
        {"1,Software\\Example,", 1, 64, 1, "Software\\Example"},
        // The destination's size, terminating zero included.
        {"abc,defg", 1, 5, 1, "defg"},             // fits exactly
        {"abc,defgh", 1, 5, 0, ""},                // one too long: refused whole, not cut
        {"abc," + std::string(5000, 'd'), 1, 5, 0, ""}, // far too long
        {"abcd,e", 0, 5, 1, "abcd"},
        {"abcde,e", 0, 5, 0, ""},
        {"abcdefgh", 3, 9, 1, "abcdefgh"},           // missing field of a text that just fits
        {"abcdefgh", 3, 8, 0, ""},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].text, rows[i].n, rows[i].size));
        const Row& r = rows[i];
        std::string buffer(r.size + 1, 'Q');
        buffer[r.size] = '#'; // canary right after the caller's buffer
        int result = GetField(&buffer[0], r.size, r.text.c_str(), r.n);
        EXPECT_EQ(r.result, result) << "row " << i << ": field " << r.n << " of [" << r.text.substr(0, 40) << "]";
        EXPECT_EQ(r.expected, std::string(buffer.c_str())) << "row " << i << ": field " << r.n << " of ["
                                                         << r.text.substr(0, 40) << "] size " << r.size;
        EXPECT_EQ('#', buffer[r.size]) << "row " << i << ": canary overwritten";
    }
}

TEST(ParseInt, Table)
{
    struct Row { const char* text; int expected; } rows[] = {
        {"42abc", 42}, {"-7", -7}, {"-", 0}, {" 5", 0}, {"+5", 0}, {"", 0},
        {"0", 0}, {"007", 7}, {"--3", 0}, {"3-4", 3}, {"2,1", 2},
        {"2147483647", 2147483647},
        {"-2147483648", (int)0x80000000u},
        // Past 32 bits the value wraps.
        {"2147483648", (int)0x80000000u},
        {"4294967296", 0},
        {"4294967306", 10},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].text));
        EXPECT_EQ(rows[i].expected, ParseInt(rows[i].text)) << "row " << i << ": [" << rows[i].text << "]";
    }
}

TEST(Unquote, Table)
{
    struct Row { const char* text; const char* expected; } rows[] = {
        {"\"abc\"", "abc"}, {"\"a\"b\"", "a\"b"}, {"\"abc", "\"abc"}, {"abc\"", "abc\""},
        {"\"", "\""}, {"\"\"", ""}, {"", ""}, {"\"\"\"\"", "\"\""}, {"x", "x"},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].text));
        char text[64];
        strcpy(text, rows[i].text);
        Unquote(text);
        EXPECT_STREQ(rows[i].expected, text) << "row " << i << ": [" << rows[i].text << "]";
    }
}

TEST(ExpandLineBreaks, Table)
{
    struct Row { const char* text; const char* expected; } rows[] = {
        {"One|#Two", "One\nTwo"}, {"a|b#", "a|b#"}, {"||#", "|\n"}, {"|#|#", "\n\n"},
        {"end|", "end|"}, {"", ""}, {"|##", "\n#"}, {"#|", "#|"},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].text));
        char text[64];
        strcpy(text, rows[i].text);
        ExpandLineBreaks(text);
        EXPECT_STREQ(rows[i].expected, text) << "row " << i << ": [" << rows[i].text << "]";
    }
}

TEST(RegistryRootNumber, Table)
{
    struct Row { const char* field; int expected; } rows[] = {
        {"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", NO_REGISTRY_ROOT}, {"63", NO_REGISTRY_ROOT},
        {"64", 64}, {"65", 65}, {"66", 66}, {"67", 67}, {"68", NO_REGISTRY_ROOT}, {"255", NO_REGISTRY_ROOT},
        {"", 0}, {"x", 0}, {"2 ", 2},          // anything but digits reads as 0, as every number field
        {"258", 2}, {"322", 66},               // the low byte, as logs have always been read
        {"-190", 66}, {"-1", NO_REGISTRY_ROOT},
        {"066", 66},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].field));
        EXPECT_EQ(rows[i].expected, RegistryRootNumber(rows[i].field)) << "row " << i << ": [" << rows[i].field << "]";
    }
}

TEST(SharedCountIn64BitView, Table)
{
    // The K record's fields after the letter.
    struct Row { const char* fields; int expected; } rows[] = {
        {"C:\\a.dll", 0}, {"C:\\a.dll,64", 1}, {"C:\\a.dll,64,", 1}, {"C:\\a.dll,", 0}, {"C:\\a.dll,32", 0},
        {"C:\\a.dll,064", 0}, {"C:\\a.dll, 64", 0}, {"C:\\a.dll,\"64\"", 0}, {"C:\\a.dll,6400000000", 0},
        {"\"C:\\a,b.dll\",64", 1}, {"\"C:\\a,64", 0},  // an open quote takes every comma after it
        {"64", 0},                                      // a missing field reads as the whole text: no path named 64 is meant
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].fields));
        EXPECT_EQ(rows[i].expected, SharedCountIn64BitView(rows[i].fields)) << "row " << i << ": [" << rows[i].fields << "]";
    }
}

TEST(UninstallKeyOf, Table)
{
    const std::string U = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    struct Row { std::string record; int result; std::string keyPath; int view64; } rows[] = {
        {"J2," + U + "\\App,", 1, U + "\\App", 0},
        {"J0," + U + "\\App,", 1, U + "\\App", 0},             // any one-character root: HKEY_LOCAL_MACHINE
        {"Jx," + U + "\\App,DisplayName", 1, U + "\\App", 0},  // a value record takes its key too
        {"J66," + U + "\\App,", 1, U + "\\App", 1},
        {"J64," + U + "\\App,", 1, U + "\\App", 1},
        {"J67," + U + "\\App,", 1, U + "\\App", 1},
        {"J68," + U + "\\App,", 0, "", 0},
        {"J63," + U + "\\App,", 0, "", 0},
        {"J06," + U + "\\App,", 0, "", 0},
        {"J066," + U + "\\App,", 0, "", 0},                    // only the two characters name the view
        {"J66," + U + "X\\App,", 1, U + "X\\App", 1},          // beside the key, as the prefix compares
        {"J2," + U + ",", 0, "", 0},                           // the Uninstall key itself
        {"J66," + U + "\\\\,", 0, "", 1},
        {"J66," + U + "\\App", 0, "", 1},                      // no value-name field
        {"J2,Software\\Other,", 0, "", 0},
        {"K2," + U + "\\App,", 0, "", 0},
        {"J2", 0, "", 0},
        {"J", 0, "", 0},
        {"J2," + std::string(600, 'x'), 0, "", 0},
        {"J2," + U + "\\" + std::string(600, 'x') + ",", 0, "", 0}, // does not fit the copy
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(fixtures::RowTrace(i, rows[i].record));
        const Row& r = rows[i];
        char keyPath[512] = "untouched";
        int view64 = -1;
        int result = UninstallKeyOf(r.record.c_str(), keyPath, sizeof keyPath, &view64);
        EXPECT_EQ(r.result, result) << "row " << i << ": [" << r.record.substr(0, 80) << "]";
        if (r.result) {
            EXPECT_EQ(r.keyPath, std::string(keyPath)) << "row " << i << ": [" << r.record.substr(0, 80) << "]";
            EXPECT_EQ(r.view64, view64) << "row " << i << ": [" << r.record.substr(0, 80) << "]";
        }
    }
}
