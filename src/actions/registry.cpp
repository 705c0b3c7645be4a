// Registry removal (J records) and the first-stage pass over Add/Remove Programs entries.
#include "actions.h"
#include "../common/common.h"

enum {
    VALUE_NAME_BUFFER = 128,  // a value name, terminating zero included
    SUBKEY_NAME_BUFFER = 128, // one subkey name as RegEnumKeyExA is told
    UNINSTALL_COPY = PATH_BUFFER, // the first-stage copy: key path, comma, value name
    REGISTRY_REPORT = 800         // root name, key path and value name for the report
};

// RegDeleteKeyExA, which deletes in a chosen view (advapi32 since Windows Vista and 64-bit XP).
typedef LONG(WINAPI* DeleteKeyInView)(HKEY root, const char* path, REGSAM view, DWORD reserved);

// Deletes one key without subkeys in the view named (0 or KEY_WOW64_64KEY). Where the system lacks
// the call, it has one view only (32-bit XP and Server 2003), and the plain delete reaches it.
static LONG DeleteKeyOnly(HKEY root, const char* keyPath, REGSAM view)
{
    if (view) {
        HMODULE advapi = GetModuleHandleA("advapi32.dll");
        DeleteKeyInView deleteInView = advapi ? (DeleteKeyInView)(void*)GetProcAddress(advapi, "RegDeleteKeyExA") : 0;
        if (deleteInView)
            return deleteInView(root, keyPath, view, 0);
    }
    return RegDeleteKeyA(root, keyPath);
}

// The report's line for a J record: removed, gone already, or left with the system's code.
static void NoteRegistryResult(int rootNumber, const char* keyPath, const char* valueName, LONG result)
{
    static const char* const rootNames[REGISTRY_ROOTS] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
    if (result == ERROR_FILE_NOT_FOUND) // 2: nothing to remove
        return;
    char text[REGISTRY_REPORT];
    text[0] = 0;
    AppendText(text, sizeof text, rootNames[rootNumber % REGISTRY_VIEW_64]);
    AppendText(text, sizeof text, "\\");
    AppendText(text, sizeof text, keyPath);
    if (valueName[0]) {
        AppendText(text, sizeof text, ", value ");
        AppendText(text, sizeof text, valueName);
    }
    if (rootNumber >= REGISTRY_VIEW_64)
        AppendText(text, sizeof text, " (64-bit view)");
    if (result == ERROR_SUCCESS)
        ReportLine("removed", text);
    else
        NoteLeftBehind("left", text, (DWORD)result);
}

void RemoveRegistryEntry(void)
{
    static const HKEY roots[REGISTRY_ROOTS] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
    const char* fields = g_currentAction->record + 1;
    char keyPath[PATH_BUFFER];
    char valueName[VALUE_NAME_BUFFER];
    if (!GetField(keyPath, sizeof keyPath, fields, 0))
        return;
    // Root numbers other than 0 to 3 and 64 to 67 name no root; guessing one could delete a stranger's key.
    int rootNumber = RegistryRootNumber(keyPath);
    if (rootNumber == NO_REGISTRY_ROOT)
        return;
    HKEY root = roots[rootNumber % REGISTRY_VIEW_64];
    // On a system with one view the flag is ignored, so 64 to 67 act as 0 to 3 there.
    REGSAM view = rootNumber >= REGISTRY_VIEW_64 ? KEY_WOW64_64KEY : 0; // 0x0100
    if (!GetField(keyPath, sizeof keyPath, fields, 1) || !GetField(valueName, sizeof valueName, fields, 2))
        return;
    if (!valueName[0]) {
        NoteRegistryResult(rootNumber, keyPath, valueName, DeleteRegistryTree(root, keyPath, view));
        return;
    }
    HKEY key;
    LONG opened = RegOpenKeyExA(root, keyPath, 0, KEY_WRITE | view, &key); // 0x20006
    if (opened != ERROR_SUCCESS) {
        NoteRegistryResult(rootNumber, keyPath, valueName, opened);
        return;
    }
    NoteRegistryResult(rootNumber, keyPath, valueName, RegDeleteValueA(key, SameText(valueName, "default") ? "" : valueName));
    RegCloseKey(key);
}

int DeleteRegistryTree(HKEY root, const char* keyPath, REGSAM view)
{
    // Opening an empty path would open the root itself and empty it.
    if (RegistryNamesNoKey(keyPath))
        return ERROR_BAD_PATHNAME;
    HKEY key;
    if (RegOpenKeyExA(root, keyPath, 0, KEY_READ | KEY_WRITE | view, &key) == ERROR_SUCCESS) { // 0x2001F
        DWORD index = 0;
        for (;;) {
            char name[SUBKEY_NAME_BUFFER];
            DWORD capacity = sizeof name;
            FILETIME written;
            if (RegEnumKeyExA(key, index, name, &capacity, 0, 0, 0, &written) != ERROR_SUCCESS)
                break;
            char child[PATH_BUFFER];
            // A child whose full path has no room stays, and so does this key.
            if (!JoinPath(child, sizeof child, keyPath, name) || DeleteRegistryTree(root, child, view) != ERROR_SUCCESS)
                index++;
        }
        RegCloseKey(key);
    }
    return DeleteKeyOnly(root, keyPath, view);
}

// One LogRecord of the second reading: deletes the Add/Remove Programs key that it names.
static void RemoveUninstallKeyOf(const char* record)
{
    char keyPath[UNINSTALL_COPY];
    int view64 = 0;
    if (UninstallKeyOf(record, keyPath, sizeof keyPath, &view64) &&
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, keyPath, view64 ? KEY_WOW64_64KEY : 0) == ERROR_SUCCESS) // 0x0100
        ReportLine(view64 ? "removed the Add/Remove Programs entry (64-bit view)" : "removed the Add/Remove Programs entry", keyPath);
}

void RemoveUninstallEntries(void)
{
    DWORD size = 0;
    HANDLE file = OpenForReading(g_logPath, &size);
    if (file == INVALID_HANDLE_VALUE)
        ShowMessage(MSG_ERROR | MSG_EXIT, "Can't open uninstal log file %s!", g_logPath);
    if (size == INVALID_FILE_SIZE) {
        CloseHandle(file);
        return;
    }
    char* block = (char*)AllocBlock(size + 1);
    ReadOrShowError(file, block, size, g_logPath);
    g_logBuffer = block;

    // The reader's own line rules: a line it passes over (one holding a zero byte too) changes nothing here.
    char* end = block + size;
    char* p = block;
    char* line;
    while ((line = NextRecordLine(&p, end)) != 0) {
        ParseRecordKey(&line);
        RemoveUninstallKeyOf(line);
    }
    CloseHandle(file);
}
