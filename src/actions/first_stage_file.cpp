// The first stage's own file in the second stage of a -w run: recognised among the records, removed
// once that stage has ended, with the folders that stayed only because of it.
#include "actions.h"
#include "../common/common.h"

enum {
    IMAGE_DELETE_TRIES = 50,      // tries to delete the first stage's file once it has ended...
    IMAGE_DELETE_PAUSE = 100,     // ...this many milliseconds apart, while the system lets go of the image
    RETRY_FOLDERS = 16            // folders kept only by the first stage's file, retried after it
};

static const char* g_firstStageExe;             // the first stage's executable as its command line named it
static BY_HANDLE_FILE_INFORMATION g_firstImage; // the first stage's file, by volume and index
static int g_firstImageKnown;                   // set when g_firstImage was read
static char g_deferredImage[PATH_BUFFER];       // the first stage's file as a record named it; empty when none did
static char g_retryFolders[RETRY_FOLDERS][PATH_BUFFER]; // folders that stayed because of that file, in the order tried
static int g_retryCount;                        // entries of g_retryFolders in use

int SameFile(const BY_HANDLE_FILE_INFORMATION* a, const BY_HANDLE_FILE_INFORMATION* b)
{
    return a->dwVolumeSerialNumber == b->dwVolumeSerialNumber && a->nFileIndexHigh == b->nFileIndexHigh &&
           a->nFileIndexLow == b->nFileIndexLow;
}

// Reads a file's identity, so that a record's path in any form is recognised.
static int ReadIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* info)
{
    HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, // 0x80, 7
                              OPEN_EXISTING, 0, NULL);                                                             // 3
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    int known = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return known;
}

static int IsKnownFile(const char* path, const BY_HANDLE_FILE_INFORMATION* known)
{
    BY_HANDLE_FILE_INFORMATION found;
    return ReadIdentity(path, &found) && SameFile(known, &found);
}

void KnowFirstStageFile(const char* firstExe)
{
    g_firstStageExe = firstExe;
    g_firstImageKnown = ReadIdentity(firstExe, &g_firstImage);
}

int IsFirstStageImage(const char* path)
{
    if (!g_firstImageKnown || !(SameText(path, g_firstStageExe) || IsKnownFile(path, &g_firstImage)))
        return 0;
    CopyText(g_deferredImage, PATH_BUFFER, path);
    ReportLine("the first stage's program, removed once that stage has ended", path);
    return 1;
}

void NoteFolderLeft(const char* folder, DWORD error)
{
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) // 2, 3
        return;
    int n = TextLength(folder);
    // A folder above the first stage's file may stay only because of it (it holds the file, or is the
    // current folder of a caller that started that stage there): it is tried again once that stage has ended.
    if (g_deferredImage[0] && StartsWithText(g_deferredImage, folder) && g_deferredImage[n] == '\\' &&
        g_retryCount < RETRY_FOLDERS) {
        CopyText(g_retryFolders[g_retryCount++], PATH_BUFFER, folder);
        return;
    }
    // A folder kept by what it still holds says nothing new: the files in it were reported.
    if (error == ERROR_DIR_NOT_EMPTY)
        ReportLine("folder left, not empty", folder, error);
    else
        NoteLeftBehind("folder left", folder, error);
}

void RemoveFirstStageFile(void)
{
    if (!g_deferredImage[0])
        return;
    int gone = 0;
    DWORD error = 0;
    for (int i = 0; i < IMAGE_DELETE_TRIES && !gone; i++) {
        SetFileAttributesA(g_deferredImage, FILE_ATTRIBUTE_NORMAL); // 0x80
        gone = DeleteFileA(g_deferredImage) != 0;
        if (!gone) {
            error = GetLastError();
            Sleep(IMAGE_DELETE_PAUSE);
        }
    }
    if (!gone) {
        NoteLeftBehind("left after the end", g_deferredImage, error);
        return;
    }
    ReportLine("removed after the end", g_deferredImage);
    for (int i = 0; i < g_retryCount; i++) {
        if (RemoveDirectoryA(g_retryFolders[i]))
            ReportLine("removed folder after the end", g_retryFolders[i]);
        else
            ReportLine("folder left after the end", g_retryFolders[i], GetLastError());
    }
}
