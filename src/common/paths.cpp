// Path helpers: joining, the last component, existence, and which files are fonts.
#include "common.h"

char* JoinPath(char* destination, int destinationSize, const char* folder, const char* name)
{
    int folderLength = TextLength(folder);
    // Adds a backslash only when the folder lacks a trailing one: "C:\Fonts" and "a.ttf" give
    // "C:\Fonts\a.ttf"; an empty folder still gets one.
    const char* separator = (folderLength > 0 && folder[folderLength - 1] == '\\') ? "" : "\\";
    // Only one leading backslash is dropped, so a join never doubles it.
    if (name[0] == '\\')
        name++;
    destination[0] = 0;
    if (!AppendText(destination, destinationSize, folder) || !AppendText(destination, destinationSize, separator) ||
        !AppendText(destination, destinationSize, name)) {
        // A join that does not fit leaves an empty destination, never a cut path.
        destination[0] = 0;
        return 0;
    }
    return destination;
}

void FileNameOf(const char* path, char* destination, int destinationSize)
{
    const char* name = path;
    // With no backslash, the whole path is the name.
    for (const char* p = path; *p; p++)
        if (*p == '\\')
            name = p + 1;
    if (!CopyText(destination, destinationSize, name))
        destination[0] = 0;
}

void StripLastComponent(char* path)
{
    int i = TextLength(path) - 1;
    if (i < 0)
        return;
    while (i > 0 && path[i] != '\\')
        i--;
    // "C:\a\b" becomes "C:\a"; a path without a backslash becomes empty.
    path[i] = 0;
}

int FileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int IsFontFile(const char* path)
{
    static const char suffix[] = ".ttf";
    int length = TextLength(path);
    int suffixLength = (int)sizeof suffix - 1;
    // The suffix is compared ignoring case, so ".TTF" also counts.
    return length >= suffixLength && SameText(path + length - suffixLength, suffix);
}
