// Whole-file access: open for reading with the size, and a read that shows a box on a short read.
#include "common.h"

HANDLE OpenForReading(const char* path, DWORD* size)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, // 0x80000000, 0x3, 3
                              FILE_ATTRIBUTE_NORMAL, NULL);                                               // 0x80
    if (file != INVALID_HANDLE_VALUE)
        *size = GetFileSize(file, NULL);
    return file;
}

void ReadOrShowError(HANDLE file, void* buffer, DWORD count, const char* name)
{
    DWORD read = 0;
    if (!ReadFile(file, buffer, count, &read, NULL) || read != count)
        ShowMessage(MSG_ERROR, "Error reading file %s", name);
}
