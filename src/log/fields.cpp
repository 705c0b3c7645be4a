// Record fields: cutting a field, numbers, quotes, line breaks, and the registry roots and views records name.
#include "log.h"
#include "../common/common.h"

int GetField(char* destination, int destinationSize, const char* text, int n)
{
    const char* start = text;
    const char* p = text;
    int inside = 0;
    int commas = 0;
    for (; *p; p++) {
        if (*p == '"') {
            inside = !inside;
        } else if (*p == ',' && !inside) {
            commas++;
            if (commas == n)
                start = p + 1;
            else if (commas > n)
                break;
        }
    }
    // A field that does not fit is refused whole: a cut path or name would mean another one.
    // Measured at pointer width, so that a field of 2 GB or more cannot pass as negative.
    INT_PTR length = p - start;
    if (length >= destinationSize) {
        if (destinationSize > 0)
            destination[0] = 0;
        return 0;
    }
    for (INT_PTR i = 0; i < length; i++)
        destination[i] = start[i];
    destination[length] = 0;
    return 1;
}

int ParseInt(const char* text)
{
    int negative = (*text == '-');
    if (negative)
        text++;
    // Unsigned arithmetic: a number past 32 bits wraps instead of overflowing.
    unsigned int value = 0;
    while (*text >= '0' && *text <= '9')
        value = value * 10u + (unsigned int)(*text++ - '0');
    return (int)(negative ? 0u - value : value);
}

void Unquote(char* text)
{
    int n = TextLength(text);
    if (n < 2 || text[0] != '"' || text[n - 1] != '"')
        return;
    for (int i = 0; i < n - 2; i++)
        text[i] = text[i + 1];
    text[n - 2] = 0;
}

void ExpandLineBreaks(char* text)
{
    char* out = text;
    for (const char* p = text; *p; p++) {
        if (p[0] == '|' && p[1] == '#') {
            *out++ = '\n';
            p++;
        } else {
            *out++ = *p;
        }
    }
    *out = 0;
}

int RegistryRootNumber(const char* field)
{
    // The low byte, as logs have always been read: "258" still names root 2.
    unsigned int number = (BYTE)ParseInt(field);
    if (number < REGISTRY_ROOTS || (number >= REGISTRY_VIEW_64 && number < REGISTRY_VIEW_64 + REGISTRY_ROOTS))
        return (int)number;
    return NO_REGISTRY_ROOT;
}

int SharedCountIn64BitView(const char* record)
{
    // Only the exact text of a field that is there (a missing one reads as the whole text, and a
    // library path "64" names no view): a field an older build ignores must not change meaning by accident.
    int inside = 0;
    const char* p = record;
    for (; *p && (inside || *p != ','); p++)
        if (*p == '"')
            inside = !inside;
    char view[SHARED_VIEW_FIELD];
    return *p == ',' && GetField(view, sizeof view, record, 1) && SameText(view, "64");
}

int RegistryNamesNoKey(const char* keyPath)
{
    for (const char* p = keyPath; *p; p++)
        if (*p != '\\')
            return 0;
    return 1;
}

const char UNINSTALL_KEY_PREFIX[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

int UninstallKeyOf(const char* record, char* keyPath, int keyPathSize, int* view64)
{
    // Whatever the two characters after the letter hold (one root digit and its comma, as a rule),
    // the key is HKEY_LOCAL_MACHINE's, as it always was; the root fields 64 to 67 name its 64-bit view.
    if (record[0] != 'J' || TextLength(record) < 4)
        return 0;
    const char* path = record + 3;
    *view64 = 0;
    if (!StartsWithText(path, UNINSTALL_KEY_PREFIX)) {
        if (record[1] != '6' || record[2] < '4' || record[2] > '7' || record[3] != ',')
            return 0;
        path = record + 4;
        *view64 = 1;
    }
    if (!StartsWithText(path, UNINSTALL_KEY_PREFIX) || !CopyText(keyPath, keyPathSize, path))
        return 0;
    int comma = TextLength(keyPath) - 1;
    while (comma > 0 && keyPath[comma] != ',')
        comma--;
    // Without the value-name field there is no key path to take; the whole text is not one.
    if (comma <= 0) {
        keyPath[0] = 0;
        return 0;
    }
    keyPath[comma] = 0;
    // The Uninstall key itself holds every program's entry: only a key below it, or beside it, goes.
    if (RegistryNamesNoKey(keyPath + sizeof UNINSTALL_KEY_PREFIX - 1)) {
        keyPath[0] = 0;
        return 0;
    }
    return 1;
}
