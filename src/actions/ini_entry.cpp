// INI entry removal (M records): a key, a whole section, a section left without keys.
#include "actions.h"
#include "../common/common.h"

enum {
    KEY_LIST_SIZE = 200    // room the profile call is given for the names left in a section
};

void RemoveIniEntry(void)
{
    const char* fields = g_currentAction->record + 1;
    char file[INI_PATH_WIDTH];
    char section[INI_PATH_WIDTH];
    char keyName[INI_KEY_WIDTH]; // the key, then the names left in the section
    if (!GetField(file, sizeof file, fields, 0) || !GetField(section, sizeof section, fields, 1) ||
        !GetField(keyName, sizeof keyName, fields, 2))
        return;
    // A name without a folder is looked for in the current folder but written in the Windows
    // folder by the profile calls: two different files, so it is refused.
    if (!HasFolder(file) || !FileExists(file))
        return;
    if (!keyName[0]) {
        WritePrivateProfileStringA(section, 0, 0, file);
        return;
    }
    WritePrivateProfileStringA(section, keyName, 0, file);
    GetPrivateProfileStringA(section, 0, "", keyName, KEY_LIST_SIZE, file);
    if (!keyName[0])
        WritePrivateProfileStringA(section, 0, 0, file);
}
