// Rules of records that ask no system: what a path pattern takes, roots, phases and milestones.
#include "actions.h"

// MessageBoxA types by style number.
const UINT CHECK_BOX_TYPES[STYLE_COUNT] = {
    0x42, // MB_ICONINFORMATION | MB_ABORTRETRYIGNORE
    0x40, // MB_ICONINFORMATION | MB_OK
    0x41, // MB_ICONINFORMATION | MB_OKCANCEL
    0x45, // MB_ICONINFORMATION | MB_RETRYCANCEL
    0x24, // MB_ICONQUESTION | MB_YESNO
    0x23  // MB_ICONQUESTION | MB_YESNOCANCEL
};

// Progress texts and pauses by the key of the entry they precede.
static const Milestone MILESTONES[] = {
    {3001, {TEXT_BASIC_CHECKS, 0}, 0},
    {19999, {TEXT_REGISTRY_STEP, 0}, 0},
    {21001, {TEXT_INI_STEP, 0}, 0},
    {30001, {TEXT_FILES_STEP, TEXT_FILES_STEP_MORE}, 0},
    {64999, {0, 0}, PAUSE_BEFORE_LAST_FOLDER} // before the last folder tree
};

const Milestone* MilestoneAt(int key)
{
    for (unsigned i = 0; i < sizeof MILESTONES / sizeof MILESTONES[0]; i++)
        if (MILESTONES[i].key == key)
            return &MILESTONES[i];
    return 0;
}

int IsEarlyKey(int key)
{
    return key < PHASE_BOUNDARY;
}

int SplitExtension(const char* name, char* base, int baseSize, char* extension, int extensionSize)
{
    int length = TextLength(name);
    int dot = length - 1;
    while (dot >= 0 && name[dot] != '.')
        dot--;
    int baseLength = dot < 0 ? length : dot;
    const char* extensionStart = dot < 0 ? name + length : name + dot + 1;
    // Either half too long for its buffer: neither is given, so that no cut name can match.
    if (baseLength >= baseSize || TextLength(extensionStart) >= extensionSize) {
        if (baseSize > 0)
            base[0] = 0;
        if (extensionSize > 0)
            extension[0] = 0;
        return SPLIT_REFUSED;
    }
    for (int i = 0; i < baseLength; i++)
        base[i] = name[i];
    base[baseLength] = 0;
    CopyText(extension, extensionSize, extensionStart);
    return dot;
}

const char* WithoutLongPathPrefix(const char* path)
{
    if (path[0] == '\\' && path[1] == '\\' && (path[2] == '?' || path[2] == '.') && path[3] == '\\')
        return path + 4;
    return path;
}

int IsRootFolder(const char* folder)
{
    const char* p = WithoutLongPathPrefix(folder);
    int length = TextLength(p);
    if (length <= 2 && (length < 2 || p[1] == ':'))
        return 1;
    // \\server\share, or UNC\server\share behind the long-path prefix
    const char* share = (p[0] == '\\' && p[1] == '\\') ? p + 2 : (StartsWithText(p, "UNC\\") ? p + 4 : 0);
    if (share) {
        int separators = 0;
        for (const char* q = share; *q; q++)
            if (*q == '\\')
                separators++;
        if (separators <= 1)
            return 1;
    }
    return 0;
}

int AnalysePattern(const char* pattern, PatternParts* parts)
{
    // Without a backslash the search would look in the current folder while the entry path named
    // the drive's root: two different files, so such a pattern is refused.
    const char* name = 0;
    for (const char* p = pattern; *p; p++)
        if (*p == '\\')
            name = p + 1;
    parts->name = name;
    if (!name)
        return PATTERN_NO_BACKSLASH;
    if (TextLength(name) > NAME_MAX)
        return PATTERN_NAME_TOO_LONG;
    char* folder = parts->folder;
    if (!CopyText(folder, PATH_BUFFER, pattern))
        return PATTERN_TOO_LONG;
    StripLastComponent(folder);
    if (TextLength(folder) == 2 && folder[1] == ':' && !AppendText(folder, PATH_BUFFER, "\\"))
        return PATTERN_TOO_LONG;

    int dot = SplitExtension(name, parts->base, NAME_BUFFER, parts->extension, NAME_BUFFER);
    if (dot == SPLIT_REFUSED)
        return PATTERN_SPLIT_REFUSED;
    int baseWildcard = name[0] == '*';
    int extensionWildcard = dot < 0 || name[dot + 1] == '*';
    int wildcard = baseWildcard || (dot >= 0 && name[dot + 1] == '*');
    parts->baseWildcard = baseWildcard;
    parts->extensionWildcard = extensionWildcard;
    parts->wildcard = wildcard;

    // A name made of wildcards alone takes every entry, also through the platform's own matching (?*).
    int onlyWildcards = 0;
    for (const char* p = name; *p; p++) {
        if (*p == '*') {
            onlyWildcards = 1;
        } else if (*p != '?' && *p != '.') {
            onlyWildcards = 0;
            break;
        }
    }
    parts->takesAll = (baseWildcard && extensionWildcard) || onlyWildcards;
    // A '?' in a half compared literally could only meet the substitution character of a found
    // name, which stands for a character the pattern cannot name: such a pattern takes nothing.
    if (wildcard && ((!baseWildcard && HoldsSubstitute(parts->base)) || (!extensionWildcard && HoldsSubstitute(parts->extension))))
        return PATTERN_LITERAL_QUESTION;
    if (wildcard && TextLength(folder) < WILDCARD_FOLDER_MIN)
        return PATTERN_FOLDER_TOO_SHORT;
    if (wildcard)
        return JoinPath(parts->search, PATH_BUFFER, folder, "*.*") ? PATTERN_SEARCHED : PATTERN_SEARCH_TOO_LONG;
    CopyText(parts->search, PATH_BUFFER, pattern);
    return PATTERN_SEARCHED;
}

int PatternMatchesName(const PatternParts* parts, const char* name)
{
    char base[PATH_BUFFER];
    char extension[PATH_BUFFER];
    // Patterns match the name as found: it keeps every character the code page holds, while a
    // short name cuts the extension to three characters (x.html would pass for *.htm).
    if (SplitExtension(name, base, sizeof base, extension, sizeof extension) == SPLIT_REFUSED)
        return 0;
    return (parts->baseWildcard || SameText(base, parts->base)) && (parts->extensionWildcard || SameText(extension, parts->extension));
}

int EntryTaken(const PatternParts* parts, const char* name, DWORD attributes, int recursive, BYTE mode, BYTE* fileMode)
{
    if (parts->wildcard && !PatternMatchesName(parts, name))
        return TAKE_NOTHING;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) // 0x10
        return (!recursive || SameText(name, ".") || SameText(name, "..")) ? TAKE_NOTHING : TAKE_FOLDER;
    // A tree lists (mode 0) or deletes (mode 1) its files; its other modes touch none.
    if (recursive && mode > 1)
        return TAKE_NOTHING;
    *fileMode = !recursive ? mode : mode == 0 ? (BYTE)MODE_LIST : (BYTE)MODE_DELETE;
    return TAKE_FILE;
}
