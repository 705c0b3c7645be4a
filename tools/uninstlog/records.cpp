// What each record type does: its fields as its handler reads them, refusals and effects.
#include "uninstlog.h"
#include "common/common.h"
#include "log/log.h"
#include "actions/actions.h"

// Maps a record's leading letter to the description that ViewRecord shows. Matching is
// case-sensitive, so 'p' gives 0 like any other unknown letter. ViewRecord uses that 0 to set
// hasHandler to false.
const char* RecordKind(char letter)
{
    switch (letter) {
    case 'B': return "running-application check";
    case 'C': return "library call, a result of 0 ends the uninstall";
    case 'D': return "library call, result ignored";
    case 'E': return "program launch";
    case 'J': return "registry removal";
    case 'K': return "shared-library count release";
    case 'M': return "INI entry removal";
    case 'P': return "file removal";
    case 'U': return "file and folder tree removal";
    default: return 0;
    }
}

// Compares the two strings through SameText and treats any nonzero result as a match.
bool SameTextOf(const std::string& a, const std::string& b)
{
    return SameText(a.c_str(), b.c_str()) != 0;
}

// Counts commas that lie outside double quotes, plus one, so an empty string counts as one field.
// Each quote toggles the inside state. For a,"b,c",d the middle comma is skipped and the count is
// 3.
int FieldCount(const std::string& fields)
{
    int count = 1;
    bool inside = false;
    for (char c : fields) {
        if (c == '"')
            inside = !inside;
        else if (c == ',' && !inside)
            count++;
    }
    return count;
}

// Field n as the program's routine cuts it into a buffer of width bytes; false when it does not fit.
static bool ReadField(const std::string& fields, int n, int width, std::string& out)
{
    // The buffer is zero-filled and holds width bytes, the terminator included. This is why
    // TooLong reports width - 1 as the most that fits.
    std::vector<char> buffer((size_t)width, 0);
    bool fits = GetField(buffer.data(), width, fields.c_str(), n) != 0;
    // out is taken from the buffer whether or not the field fit. Callers that get false stop using
    // it.
    out = buffer.data();
    return fits;
}

static size_t FieldLength(const std::string& fields, int n)
{
    std::string whole;
    // Reads the field again with a width one past the whole field text, so the field cannot fail
    // for width. For a 300-character text the width is 301, which gives the true length for the
    // refusal message.
    ReadField(fields, n, (int)fields.size() + 1, whole);
    return whole.size();
}

// Builds the refusal text. For example, with width 260 it reads "... has 275 characters, at most
// 259 fit". The length comes from FieldLength, not from the truncated read.
static std::string TooLong(const std::string& fields, int n, const char* what, int width)
{
    return what + std::string(" has ") + std::to_string(FieldLength(fields, n)) + " characters, at most " +
           std::to_string(width - 1) + " fit: the record is passed over";
}

// Field n into out as the handler reads it; a field that does not fit refuses the record, with the reason.
static bool Take(const std::string& fields, int n, int width, const char* what, std::string& out, RecordView& v)
{
    // Each handler calls this in a chain and returns at the first false. So only the first field
    // that does not fit sets v.refused, and no later field is read.
    if (ReadField(fields, n, width, out))
        return true;
    v.refused = TooLong(fields, n, what, width);
    return false;
}

static FieldValue Text(const std::string& name, const std::string& label, const std::string& text, const std::string& meaning = "")
{
    // FieldValue() value-initialises the struct, so isNumber and isList stay false for a text
    // field.
    FieldValue f = FieldValue();
    f.name = name;
    f.label = label;
    f.text = text;
    f.meaning = meaning;
    return f;
}

static FieldValue Number(const std::string& name, const std::string& label, long long number, const std::string& meaning = "")
{
    // Number sets isNumber, so a reader of the view knows to use number rather than text.
    FieldValue f = FieldValue();
    f.name = name;
    f.label = label;
    f.isNumber = true;
    f.number = number;
    f.meaning = meaning;
    return f;
}

// Builds the digits by prepending value % 16 each round. For 36 the digits are 4, then 2, giving
// "0x24". The do-while makes 0 give "0x0" rather than a bare "0x".
static std::string Hex(unsigned value)
{
    const char* digits = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[value % 16]);
        value /= 16;
    } while (value);
    return "0x" + s;
}

static void ViewCheck(const std::string& fields, RecordView& v)
{
    std::string kindText, name, message, styleText;
    // The four check fields are read in order: kind, name, message and style. Only the message has
    // its own width.
    if (!Take(fields, 0, CHECK_FIELD_WIDTH, "the kind field", kindText, v))
        return;
    if (!Take(fields, 1, CHECK_FIELD_WIDTH, "the name", name, v))
        return;
    if (!Take(fields, 2, CHECK_MESSAGE_WIDTH, "the message", message, v))
        return;
    if (!Take(fields, 3, CHECK_FIELD_WIDTH, "the style field", styleText, v))
        return;
    // The parsed number is cast to unsigned short, so a parsed -1 becomes 65535. That value is at
    // least CHECK_KINDS, so it gets the "no such kind" meaning.
    unsigned short kind = (unsigned short)ParseInt(kindText.c_str());
    unsigned short style = (unsigned short)ParseInt(styleText.c_str());
    // Unquote and ExpandLineBreaks work in place on zero-terminated char arrays. The name and
    // message are therefore copied into vectors and a terminator is appended to each.
    std::vector<char> n(name.begin(), name.end()), m(message.begin(), message.end());
    n.push_back(0);
    m.push_back(0);
    Unquote(n.data());
    Unquote(m.data());
    ExpandLineBreaks(m.data());
    // The texts are indexed by kind number, so their order must follow the kind values the check
    // handler uses.
    static const char* const kinds[CHECK_KINDS] = {
        "a file matching the name exists and cannot be opened for reading and writing without sharing",
        "a mutex of that name exists", "a top-level window has exactly this title",
        "the title of a top-level window contains the name, case ignored"};
    // An end chosen here ends the process with exit code 170 (EXIT_APPLICATION_RUNNING).
    static const char* const styles[STYLE_COUNT] = {
        "Abort ends the uninstall (exit code 170), Retry looks again, Ignore goes on", "OK ends the uninstall (exit code 170)",
        "OK looks again, Cancel ends the uninstall (exit code 170)", "Retry looks again, Cancel ends the uninstall (exit code 170)",
        "Yes looks again, No goes on", "Yes looks again, No goes on, Cancel ends the uninstall (exit code 170)"};
    static_assert(EXIT_APPLICATION_RUNNING == 170, "the texts above name the code");
    // A style outside the table falls back to STYLE_FALLBACK for the box type and the effect text.
    // The style field still shows the raw number that was read.
    int styleIndex = style < STYLE_COUNT ? (int)style : (int)STYLE_FALLBACK;
    v.fields.push_back(Number("kind", "kind", kind, kind < CHECK_KINDS ? kinds[kind] : "no such kind: the check never finds the application running"));
    v.fields.push_back(Text("name", "name", n.data()));
    v.fields.push_back(Text("message", "message", m.data()));
    v.fields.push_back(Number("style", "style", style,
                              style < STYLE_COUNT ? styles[style] : std::string("no such style: the box of style 0, ") + styles[STYLE_FALLBACK]));
    // The box type is looked up with the same clamped index and shown as its hex value in the
    // meaning.
    v.fields.push_back(Number("boxType", "box type", CHECK_BOX_TYPES[styleIndex], Hex(CHECK_BOX_TYPES[styleIndex])));
    v.effect = kind < CHECK_KINDS ? "while the application counts as running, shows the message (" + std::string(styles[styleIndex]) + ")"
                        : "does nothing";
    // The unattended text is given only for a kind the check knows. An unknown kind does nothing,
    // so there is nothing to describe.
    if (kind < CHECK_KINDS)
        v.unattended = "no box; while the application counts as running it looks again every " + std::to_string(UNATTENDED_RECHECK_STEP) +
                       " ms for " + std::to_string(UNATTENDED_RECHECK_MS) + " ms, then ends the uninstall with exit code " +
                       std::to_string(EXIT_APPLICATION_RUNNING) + " (whatever the style offers)";
}

static void ViewCall(char letter, const std::string& fields, RecordView& v)
{
    std::string library, function, countText;
    // Library, function and argument count occupy fields 0 to 2. The arguments start at
    // FIRST_ARGUMENT_FIELD.
    if (!Take(fields, 0, LIBRARY_PATH_WIDTH, "the library path", library, v))
        return;
    if (!Take(fields, 1, FUNCTION_NAME_WIDTH, "the function name", function, v))
        return;
    if (!Take(fields, 2, ARGUMENT_COUNT_WIDTH, "the argument count", countText, v))
        return;
    int count = ParseInt(countText.c_str());
    // Whether the path is absolute decides which of the two load rules the library field reports.
    bool absolute = IsAbsoluteLibraryPath(library.c_str()) != 0;
    v.fields.push_back(Text("library", "library", library,
                            absolute ? "loaded from this path, its dependencies from its folder"
                                     : "loaded from the installation folder (the log's folder) when it is there, else from the system folder"));
    // This is a flag with an empty label, pushed next to the labelled fields.
    v.fields.push_back(Number("absolute", "", absolute ? 1 : 0));
    v.fields.push_back(Text("function", "function", function));
    v.fields.push_back(Number("count", "arguments", count));
    // The count is checked only after library, function and count have been pushed, so a refused
    // record still shows them.
    if (count < 0 || count > ARGUMENT_SLOTS) {
        v.refused = "the argument count " + std::to_string(count) + " is outside 0 to " + std::to_string(ARGUMENT_SLOTS) +
                    ": nothing is loaded or called";
        return;
    }
    FieldValue arguments = FieldValue();
    arguments.name = "arguments";
    arguments.label = "argument texts";
    arguments.isList = true;
    for (int i = 0; i < count; i++) {
        std::string argument;
        // A too-long argument refuses the record, and the argument list pushed below is then left
        // out.
        if (!Take(fields, FIRST_ARGUMENT_FIELD + i, ARGUMENT_WIDTH, ("argument " + std::to_string(i + 1)).c_str(), argument, v))
            return;
        // An argument whose index reaches past the counted fields is still read, but a note is
        // added. For example, with fieldCount equal to FIRST_ARGUMENT_FIELD + 1 and a count of 2,
        // argument 2 gets the note.
        if (FIRST_ARGUMENT_FIELD + i >= v.fieldCount)
            v.notes.push_back("argument " + std::to_string(i + 1) + " is not in the record: the function gets the whole field text");
        arguments.list.push_back(argument);
    }
    v.fields.push_back(arguments);
    // Uses "text" for a count of one and "texts" otherwise. Only 'C' reports a 0 result as ending
    // the uninstall with EXIT_CALL_REFUSED.
    v.effect = "loads the library, calls " + function + " with " + std::to_string(count) + (count == 1 ? " text" : " texts") +
               " and releases it; " + (letter == 'C' ? "a result of 0 ends the uninstall at once (exit code " + std::to_string(EXIT_CALL_REFUSED) + ")"
                                 : std::string("the result is ignored"));
}

static void ViewLaunch(const std::string& fields, RecordView& v)
{
    std::string command;
    if (!Take(fields, 0, COMMAND_LINE_WIDTH, "the command line", command, v))
        return;
    v.fields.push_back(Text("command", "command line", command));
    // A negative result refuses the record. A positive result is the index of the closing quote of
    // a leading quoted program.
    int close = ClosingQuote(command.c_str());
    if (close < 0) {
        v.refused = "the command line opens a quote that it never closes: nothing is started";
        return;
    }
    // For "a b.exe" /x the closing quote is at index 8. The program is substr(1, 7), giving a
    // b.exe, and the rest is substr(9), giving " /x". When close is 0 no split is shown.
    if (close > 0) {
        v.fields.push_back(Text("program", "program", command.substr(1, close - 1), "started under its short (8.3) path where it has one"));
        v.fields.push_back(Text("rest", "after the program", command.substr(close + 1), "appended as it stands"));
    }
    v.effect = "starts the command line and waits until the program has ended";
}

static void ViewRegistry(const std::string& fields, RecordView& v)
{
    static const char* const roots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
    std::string rootText, keyPath, valueName;
    if (!Take(fields, 0, REGISTRY_PATH_WIDTH, "the root field", rootText, v))
        return;
    // rootByte is the raw parsed value cast to unsigned char, used only for display. rootNumber is
    // what selects the key.
    unsigned rootByte = (unsigned char)ParseInt(rootText.c_str());
    int rootNumber = RegistryRootNumber(rootText.c_str());
    // Values from REGISTRY_VIEW_64 up mean the 64-bit view. The modulo below maps them back onto
    // the four root names, so REGISTRY_VIEW_64 + 2 gives HKEY_LOCAL_MACHINE in the 64-bit view.
    bool view64 = rootNumber >= REGISTRY_VIEW_64;
    std::string rootName = rootNumber == NO_REGISTRY_ROOT ? "no root"
                           : std::string(roots[rootNumber % REGISTRY_VIEW_64]) + (view64 ? ", 64-bit view" : "");
    v.fields.push_back(Number("root", "root", rootByte, rootName));
    // The root is checked before the key path and value name are read, so a bad root refuses the
    // record before their widths matter.
    if (rootNumber == NO_REGISTRY_ROOT) {
        v.refused = "root " + std::to_string(rootByte) + " names no root key (0 to 3, or 64 to 67 for the 64-bit view)";
        return;
    }
    if (view64)
        v.notes.push_back("the 64-bit view: what a 64-bit program sees; on 32-bit Windows, which has one view, the same as root " +
                          std::to_string(rootNumber % REGISTRY_VIEW_64));
    if (!Take(fields, 1, REGISTRY_PATH_WIDTH, "the key path", keyPath, v))
        return;
    if (!Take(fields, 2, VALUE_NAME_WIDTH, "the value name", valueName, v))
        return;
    std::string key = std::string(roots[rootNumber % REGISTRY_VIEW_64]) + "\\" + keyPath + (view64 ? " (64-bit view)" : "");
    // An empty value name removes the whole key tree. Otherwise NamesDefaultValue chooses between
    // the default value and a named value.
    bool whole = valueName.empty();
    bool standard = !whole && NamesDefaultValue(valueName.c_str());
    v.fields.push_back(Text("keyPath", "key path", keyPath));
    v.fields.push_back(Text("valueName", "value name", valueName,
                            whole ? "empty: the whole key" : (standard ? "the key's default value" : "")));
    // With fewer than three fields, the value name read is the whole field text, as the note
    // states.
    if (v.fieldCount < 3)
        v.notes.push_back("the record has no value-name field: the handler reads the whole field text as the value name");
    v.fields.push_back(Text("removes", "", whole ? "tree" : standard ? "defaultValue" : "value"));
    if (whole) {
        // Only whole-key deletion checks whether the path names a key. Deleting a single value has
        // no such refusal.
        if (RegistryNamesNoKey(keyPath.c_str())) {
            v.refused = "the key path names no key: nothing is deleted";
            return;
        }
        v.effect = "deletes the key " + key + " with every key below it";
    } else if (standard) {
        v.effect = "deletes the default value of " + key;
    } else {
        v.effect = "deletes the value \"" + valueName + "\" of " + key;
    }
}

static void ViewShared(const std::string& fields, RecordView& v)
{
    std::string path;
    if (!Take(fields, 0, SHARED_PATH_WIDTH, "the library path", path, v))
        return;
    v.fields.push_back(Text("path", "library path", path));
    // The view is decided from the whole field text, not from the field read below.
    bool view64 = SharedCountIn64BitView(fields.c_str()) != 0;
    std::string viewText;
    // The view field is shown only when a second field exists. Its width exceeds the text, so this
    // read cannot refuse.
    if (v.fieldCount > 1 && ReadField(fields, 1, (int)fields.size() + 1, viewText))
        v.fields.push_back(Text("view", "view", viewText,
                                view64 ? "the 64-bit view's SharedDLLs" : "not 64: ignored, the count of the 32-bit view (the one view on 32-bit Windows)"));
    // The empty-path refusal comes after the path and view fields are pushed, so both still show.
    if (path.empty()) {
        v.refused = "an empty path names no library's count";
        return;
    }
    v.effect = std::string("lowers the library's count under SharedDLLs") + (view64 ? " in the 64-bit view" : "") +
               " by one; at zero the value goes and the file is listed for the user "
               "(neither listed nor deleted in a silent run), and later records leave it alone";
}

static void ViewIni(const std::string& fields, RecordView& v)
{
    std::string file, section, key;
    if (!Take(fields, 0, INI_PATH_WIDTH, "the INI file path", file, v))
        return;
    if (!Take(fields, 1, INI_PATH_WIDTH, "the section", section, v))
        return;
    if (!Take(fields, 2, INI_KEY_WIDTH, "the key", key, v))
        return;
    v.fields.push_back(Text("file", "INI file", file));
    v.fields.push_back(Text("section", "section", section));
    // An empty key means the whole section. The removes field below records the same choice as
    // "section" or "key".
    v.fields.push_back(Text("key", "key", key, key.empty() ? "empty: the whole section" : ""));
    if (v.fieldCount < 3)
        v.notes.push_back("the record has no key field: the handler reads the whole field text as the key name");
    v.fields.push_back(Text("removes", "", key.empty() ? "section" : "key"));
    // The folder check comes after all fields are pushed, so a refused entry still lists its file,
    // section and key.
    if (!HasFolder(file.c_str())) {
        v.refused = "the INI file has no folder: it would be looked for in the current folder and written in the Windows folder";
        return;
    }
    if (key.empty())
        v.effect = "deletes the section [" + section + "] with all of its keys";
    else
        v.effect = "deletes the key \"" + key + "\" of [" + section + "], and the section when no key is left in it";
    // The suffix is added in both branches of the effect.
    v.effect += " (nothing when the file does not exist)";
}

static void ViewRemoval(char letter, const std::string& fields, RecordView& v)
{
    std::string modeText, pattern;
    // The mode field (1) is read before the pattern (0), so a too-long mode is the reason reported
    // when both are too long.
    if (!Take(fields, 1, PATTERN_WIDTH, "the mode field", modeText, v))
        return;
    if (!Take(fields, 0, PATTERN_WIDTH, "the path pattern", pattern, v))
        return;
    // The mode is cast to unsigned char. Modes of 3 and up get the fallback meaning, so mode 7 on
    // a 'P' record leaves files alone.
    v.mode = (unsigned char)ParseInt(modeText.c_str());
    v.pattern = ViewPattern(pattern);
    static const char* const pModes[] = {
        "deletes each matching file; a file that cannot be deleted is listed for the user",
        "asks text 51 before deleting each matching file; No leaves it",
        "lists each matching file for the user to delete"};
    static const char* const uModes[] = {
        "lists every file of the tree for the user to delete and deletes none; only folders that hold no file are removed",
        "deletes every file of the tree and removes the folders that become empty",
        "touches no file; removes only the folders that are empty already"};
    std::string meaning;
    if (letter == 'P')
        meaning = v.mode < 3 ? pModes[v.mode] : "leaves each matching file alone, marked as handled so that later records pass it over";
    else
        meaning = v.mode < 3 ? uModes[v.mode] : "touches no file; removes the folders of the tree that end up empty";
    v.fields.push_back(Text("pattern", "path pattern", pattern,
                            v.pattern.wildcard ? "a wildcard pattern: matching entries of " + v.pattern.folder
                                               : "a plain pattern: the platform's own matching"));
    v.fields.push_back(Number("mode", "mode", v.mode, meaning));
    // The unattended answer is given only for 'P' in ask mode. It reports whichever answer
    // UnattendedAnswer gives for a Yes/No box.
    if (letter == 'P' && v.mode == MODE_ASK)
        v.unattended = std::string("no box; text 51 is answered ") + AnswerName(UnattendedAnswer(MSG_YESNO)) +
                       (UnattendedAnswer(MSG_YESNO) == IDYES ? ": each matching file is deleted" : ": each matching file stays");
    static const char* const pFiles[] = {"delete", "ask", "list"};
    static const char* const uFiles[] = {"list", "delete"};
    // Short codes for 'P' are delete, ask, list, then keep for 3 and up. For 'U' they are list and
    // delete, then none from mode 2 up.
    v.fields.push_back(Text("files", "", letter == 'P' ? (v.mode < 3 ? pFiles[v.mode] : "keep") : (v.mode < 2 ? uFiles[v.mode] : "none")));
    if (v.fieldCount < 2)
        v.notes.push_back("the record has no mode field: the handler reads the whole field text as the mode");
    // The pattern's own refusal is copied only after pattern, mode and files are pushed, so they
    // show on a refused record.
    if (!v.pattern.refused.empty()) {
        v.refused = v.pattern.refused;
        return;
    }
    v.fields.push_back(Text("search", "search", v.pattern.search));
    v.fields.push_back(Text("folder", "", v.pattern.folder));
    v.fields.push_back(Number("wildcard", "", v.pattern.wildcard ? 1 : 0));
    v.fields.push_back(Number("takesAll", "", v.pattern.takesAll ? 1 : 0));
    if (!v.pattern.takesNothing.empty())
        v.notes.push_back(v.pattern.takesNothing);
    // A well-known folder gives the specific note. The generic take-everything note appears only
    // when no table entry matched.
    if (!v.pattern.wellKnown.empty())
        v.notes.push_back("refused on every machine where " + v.pattern.wellKnown + " is one of the system's well-known folders");
    else if (v.pattern.takesAll)
        v.notes.push_back("it takes every entry of " + v.pattern.folder + ", which the program refuses on a machine where that is a drive "
                          "or share root or one of the system's well-known folders (Windows, system, Sysnative, temp, Program Files, the 64-bit "
                          "Program Files and its Common Files, profiles and "
                          "their documents, desktop, start menu, application data, fonts)");
    // A 'P' record never touches folders. A 'U' record with a wildcard walks the folder and
    // matching subfolders; without one it acts on the named entry itself.
    if (letter == 'P')
        v.effect = meaning + "; folders are passed over";
    else if (v.pattern.wildcard)
        v.effect = "in " + v.pattern.folder + " and every matching subfolder: " + meaning;
    else
        v.effect = "the entry itself; a folder with everything below it, removed once it is empty: " + meaning;
}

RecordView ViewRecord(const std::string& record)
{
    // The first character is the letter and the rest is the field text. An empty record gets
    // letter 0 and falls to the default refusal, while "P" alone has an empty field text that
    // still counts as one field.
    RecordView v = RecordView();
    char letter = record.empty() ? 0 : record[0];
    std::string fields = record.size() > 1 ? record.substr(1) : std::string();
    // The field count is set before dispatch, because the handlers compare against it to decide on
    // their missing-field notes.
    v.fieldCount = FieldCount(fields);
    const char* kind = RecordKind(letter);
    v.hasHandler = kind != 0;
    v.kind = kind ? kind : "no record type";
    switch (letter) {
    case 'B': ViewCheck(fields, v); break;
    case 'C':
    case 'D': ViewCall(letter, fields, v); break;
    case 'E': ViewLaunch(fields, v); break;
    case 'J': ViewRegistry(fields, v); break;
    case 'K': ViewShared(fields, v); break;
    case 'M': ViewIni(fields, v); break;
    case 'P':
    case 'U': ViewRemoval(letter, fields, v); break;
    default: v.refused = "no handler for the letter: the entry is passed over (letters are case-sensitive)"; break;
    }
    return v;
}

std::vector<std::string> PathParts(const std::string& path)
{
    // Splits on every backslash and keeps empty parts. So a\\b gives a, "", b, a trailing
    // backslash gives a trailing empty part, and an empty path gives one empty part.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = path.find('\\', start)) != std::string::npos; start = at + 1)
        parts.push_back(path.substr(start, at - start));
    parts.push_back(path.substr(start));
    return parts;
}

std::string Normalised(const std::string& folder)
{
    std::string prefix, rest = folder;
    if (rest.compare(0, 4, "\\\\?\\") == 0 || rest.compare(0, 4, "\\\\.\\") == 0)
        rest = rest.substr(4);
    if (rest.compare(0, 2, "\\\\") == 0) {
        prefix = "\\\\";
        rest = rest.substr(2);
    }
    std::vector<std::string> parts;
    for (const std::string& part : PathParts(rest)) {
        if (part.empty() || part == ".")
            continue;
        // A ".." removes the previous part only when more than one part is kept, so the first
        // part, such as a drive, is never dropped. C:\Windows\..\Temp\. becomes C:\Temp, and C:\..
        // stays C:.
        if (part == "..") {
            if (parts.size() > 1)
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // Parts are rejoined with single backslashes, so trailing and doubled backslashes disappear. A
    // UNC path keeps its leading \\.
    std::string out = prefix;
    for (size_t i = 0; i < parts.size(); i++)
        out += (i ? "\\" : "") + parts[i];
    return out;
}

// Folders that are the system's own on most machines; the program asks the system for the real ones.
static const char* const USUAL_SYSTEM_FOLDERS[] = {
    "C:\\Windows", "C:\\Windows\\System32", "C:\\Windows\\SysWOW64", "C:\\Windows\\Sysnative", "C:\\Windows\\Fonts", "C:\\Windows\\Temp",
    "C:\\Program Files", "C:\\Program Files (x86)", "C:\\Program Files\\Common Files",
    "C:\\Program Files (x86)\\Common Files", "C:\\Users", "C:\\Users\\Public", "C:\\Users\\Public\\Desktop",
    "C:\\Users\\Public\\Documents", "C:\\ProgramData", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu",
    "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs", "C:\\Documents and Settings",
    "C:\\Documents and Settings\\All Users"};

std::string UsualSystemFolder(const std::string& folder)
{
    std::string normalised = Normalised(folder);
    for (const char* usual : USUAL_SYSTEM_FOLDERS)
        if (SameTextOf(normalised, usual))
            return usual;
    return std::string();
}

PatternView ViewPattern(const std::string& pattern)
{
    PatternView p = PatternView();
    p.pattern = pattern;
    PatternParts parts;
    // AnalysePattern fills parts, and each early case copies only the parts it reports. A pattern
    // refused for no backslash carries no name or folder.
    int analysis = AnalysePattern(pattern.c_str(), &parts);
    switch (analysis) {
    case PATTERN_NO_BACKSLASH:
        p.refused = "the pattern has no backslash: it would be looked for in the current folder while the file it names "
                    "lies in the root of the drive, so it is not used";
        return p;
    case PATTERN_NAME_TOO_LONG:
        p.name = parts.name;
        p.refused = "its last component has " + std::to_string(p.name.size()) + " characters, at most " + std::to_string(NAME_MAX);
        return p;
    case PATTERN_TOO_LONG:
        p.name = parts.name;
        p.refused = "the pattern does not fit " + std::to_string(PATH_BUFFER - 1) + " characters";
        return p;
    case PATTERN_SPLIT_REFUSED:
        p.name = parts.name;
        p.folder = parts.folder;
        p.refused = "its base or extension does not fit " + std::to_string(NAME_MAX) + " characters";
        return p;
    default:
        break;
    }
    p.name = parts.name;
    p.folder = parts.folder;
    p.base = parts.base;
    p.extension = parts.extension;
    p.baseWildcard = parts.baseWildcard != 0;
    p.extensionWildcard = parts.extensionWildcard != 0;
    p.wildcard = parts.wildcard != 0;
    p.takesAll = parts.takesAll != 0;
    // The refusals after the parts are copied run in a fixed order: a literal '?', a folder that
    // is too short, a root that takes everything, then a search that is too long.
    if (analysis == PATTERN_LITERAL_QUESTION) {
        p.refused = "a '?' in a part the wildcard compares as it stands could only meet the '?' the system puts for a "
                    "character outside the code page, so the pattern takes nothing and is not searched";
        return p;
    }
    if (analysis == PATTERN_FOLDER_TOO_SHORT) {
        p.refused = "a wildcard pattern in the root of a drive, or without a folder, is refused";
        return p;
    }
    if (p.takesAll && IsRootFolder(Normalised(p.folder).c_str())) {
        p.refused = "it would take every entry of a drive or share root, which is refused";
        return p;
    }
    // wellKnown is filled before the search-length refusal, so a refused pattern can still carry
    // it.
    if (p.takesAll)
        p.wellKnown = UsualSystemFolder(p.folder);
    if (analysis == PATTERN_SEARCH_TOO_LONG) {
        p.refused = "the folder and \\*.* do not fit " + std::to_string(PATH_BUFFER - 1) + " characters";
        return p;
    }
    p.search = parts.search;
    // A plain pattern ending in a backslash is not refused. It only gets a note that it takes
    // nothing.
    if (!p.wildcard && p.name.empty())
        p.takesNothing = "the pattern ends with a backslash: the search finds nothing, so nothing is taken";
    return p;
}

// The platform's matching of a plain pattern's name: ? one character, * any run, case ignored.
static bool PlatformMatch(const char* pattern, const char* name)
{
    // Recursive matching. A '*' first tries to match nothing, then consumes one name character.
    // For a*c against abc the star fails on bc and then succeeds on c. A '?' needs a character, so
    // a? does not match a.
    if (!*pattern)
        return !*name;
    if (*pattern == '*')
        return PlatformMatch(pattern + 1, name) || (*name && PlatformMatch(pattern, name + 1));
    if (!*name)
        return false;
    if (*pattern != '?') {
        // Each character is compared as a one-character string through SameText, so case is
        // ignored.
        char a[2] = {*pattern, 0}, b[2] = {*name, 0};
        if (!SameText(a, b))
            return false;
    }
    return PlatformMatch(pattern + 1, name + 1);
}

bool Inside(const std::string& path, const std::string& folder)
{
    // Both paths are normalised, then the folder must be a prefix of the path, compared without
    // regard to case.
    std::string p = Normalised(path), f = Normalised(folder);
    if (f.empty() || p.size() < f.size() || !SameTextOf(p.substr(0, f.size()), f))
        return false;
    // The prefix must end at a path boundary. C:\Temp\x is inside C:\Temp, but C:\Temporary is
    // not.
    return p.size() == f.size() || p[f.size()] == '\\' || f.back() == '\\';
}

bool MatchesName(const PatternView& pattern, const std::string& fileName)
{
    // A refused pattern matches no name.
    if (!pattern.refused.empty())
        return false;
    // A plain pattern compares only its name part with the platform's rules.
    if (!pattern.wildcard)
        return PlatformMatch(pattern.name.c_str(), fileName.c_str());
    PatternParts parts;
    // A wildcard pattern is analysed again and matches only when the analysis reaches
    // PATTERN_SEARCHED.
    return AnalysePattern(pattern.pattern.c_str(), &parts) == PATTERN_SEARCHED && PatternMatchesName(&parts, fileName.c_str());
}
