// Fuzz target: the command line, against a plain model of the switch and log-path rules.
#include "host/host.h"
#include "host/windows.h"
#include "common/common.h"
#include "startup/startup.h"
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

struct Parsed {
    bool silent;
    bool fits;
    std::string path;
};

static bool IsSwitch(const std::string& text, size_t at)
{
    return at + 1 < text.size() && text[at] == '-' && (text[at + 1] == 's' || text[at + 1] == 'S');
}

static bool Is(const std::string& text, size_t at, char letter)
{
    return at + 1 < text.size() && text[at] == '-' && (text[at + 1] | 0x20) == letter;
}

static bool EndsArgument(const std::string& text, size_t at)
{
    return at >= text.size() || text[at] == ' ';
}

// A switch's value: a quoted text or a word; npos when there is none or it does not fit.
static size_t ModelValue(const std::string& line, size_t at, size_t size)
{
    while (at < line.size() && line[at] == ' ')
        at++;
    bool quoted = at < line.size() && line[at] == '"';
    if (quoted)
        at++;
    size_t n = 0;
    while (at + n < line.size() && (quoted ? line[at + n] != '"' : line[at + n] != ' '))
        n++;
    if (n == 0 || n >= size)
        return std::string::npos;
    return (quoted && at + n < line.size()) ? at + n : at + n - 1;
}

static Parsed Model(const std::string& line)
{
    Parsed result{false, true, ""};
    bool inside = false;
    for (size_t i = 0; i < line.size(); i++) {
        if (line[i] == '"') {
            inside = !inside;
            continue;
        }
        if (line[i] != ' ' || inside)
            continue;
        size_t a = i;
        while (a < line.size() && (line[a] == ' ' || line[a] == '"'))
            a++;
        if (IsSwitch(line, a)) {
            result.silent = true;
            i = a;
            continue;
        }
        if ((Is(line, a, 'u') || Is(line, a, 'w')) && EndsArgument(line, a + 2)) {
            result.silent = result.silent || Is(line, a, 'u');
            i = a + 1;
            continue;
        }
        bool report = Is(line, a, 'r') && (EndsArgument(line, a + 2) || line[a + 2] == '"');
        if (report || (Is(line, a, 'h') && EndsArgument(line, a + 2))) {
            size_t end = ModelValue(line, a + 2, report ? PATH_BUFFER : HANDOFF_FIELD);
            if (end != std::string::npos && !report)
                end = ModelValue(line, end + 1, PATH_BUFFER);
            if (end == std::string::npos)
                return result; // a switch without its value: no log path
            i = end;
            continue;
        }
        // The closing quote is not part of the path, so it does not count against the buffer.
        std::string rest = line.substr(a);
        if (!rest.empty() && rest.back() == '"')
            rest.pop_back();
        if (rest.size() >= PATH_BUFFER) {
            result.fits = false;
            return result;
        }
        result.path = rest;
        return result;
    }
    return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string line((const char*)data, size);
    line = line.substr(0, strlen(line.c_str()));
    // Exactly as long as the text, so that ASan sees a read past its zero.
    char* text = (char*)malloc(line.size() + 1);
    memcpy(text, line.c_str(), line.size() + 1);

    g_silent = 0;
    memset(g_argLogPath, 'x', PATH_BUFFER);
    int fits = ParseCommandLineText(text);
    Parsed expected = Model(line);
    size_t length = strnlen(g_argLogPath, PATH_BUFFER);
    FUZZ_CHECK(length < PATH_BUFFER, "g_argLogPath not terminated inside its buffer");
    FUZZ_CHECK(g_silent == (expected.silent ? 1 : 0), "[%s]: silent %d, expected %d", text, g_silent, expected.silent);
    FUZZ_CHECK(fits == (expected.fits ? 1 : 0), "[%s]: result %d, expected %d", text, fits, expected.fits);
    if (expected.fits)
        FUZZ_CHECK(expected.path == g_argLogPath, "[%s]: log path [%s], expected [%s]", text, g_argLogPath, expected.path.c_str());
    else
        FUZZ_CHECK(g_argLogPath[0] == 0, "[%s]: an overlong log path was kept", text);
    free(text);
    return 0;
}
