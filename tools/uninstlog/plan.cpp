// uninstlog plan: the run as the program will carry it out, for people or as JSON.
#include "uninstlog.h"
#include "common/common.h"
#include "log/log.h"
#include "actions/actions.h"
#include <stdio.h>

// Turns a log that ReadLog has read into the plan of its uninstall, either as text for people or
// as JSON. PlanCommand takes exactly one log path plus an optional --json flag, reads the log and
// passes the text from PlanText or PlanJson to Emit. Both forms walk the same Log: the actions in
// run order, the J records' Add/Remove Programs keys, the texts sorted by id, and the lines
// IgnoredLines finds the run doing nothing with. FieldText and ActionText shape one value and one
// action for the text form, and JsonActions does the same for JSON. Neither form changes the Log.
static std::string FieldText(const FieldValue& f)
{
    std::string value;
    // A number prints as its digits, a list as its count of items (ActionText prints the items
    // themselves), and anything else quoted; a number 3 with meaning "x" gives "3 (x)".
    if (f.isNumber)
        value = std::to_string(f.number);
    else if (f.isList)
        value = std::to_string(f.list.size());
    else
        value = Quoted(f.text);
    if (!f.meaning.empty())
        value += " (" + f.meaning + ")";
    return value;
}

static std::string ActionText(const Log& log, const PlannedAction& a)
{
    const LogLine& line = log.lines[a.line];
    std::string out;
    // Progress lines are printed above the action's own line because the program shows them before
    // it runs that action.
    for (int id : a.progressTexts)
        out += "    progress line, text " + std::to_string(id) + ": " + Quoted(TextOrEmpty(log, id)) + "\n";
    if (a.pause)
        out += "    pause of " + std::to_string(a.pause) + " ms\n";
    out += "    " + std::to_string(a.order) + ". key " + std::to_string(a.key) + ", line " + std::to_string(line.number) + ": " +
           std::string(1, line.letter) + " " + a.view.kind + "\n";
    for (const FieldValue& f : a.view.fields) {
        if (f.label.empty())
            continue; // for machines: what the words of the effect say
        // A list field loses its label and is spread over one line per argument, numbered from 1.
        if (f.isList) {
            for (size_t i = 0; i < f.list.size(); i++)
                out += "         argument " + std::to_string(i + 1) + ": " + Quoted(f.list[i]) + "\n";
        } else {
            out += "         " + f.label + ": " + FieldText(f) + "\n";
        }
    }
    for (const std::string& note : a.view.notes)
        out += "         note: " + note + "\n";
    // A refused record shows only why it is passed over, and its effect and -u text are left out.
    if (!a.view.refused.empty())
        out += "         passed over: " + a.view.refused + "\n";
    else
        out += "         does: " + a.view.effect + "\n";
    if (a.view.refused.empty() && !a.view.unattended.empty())
        out += "         with -u: " + a.view.unattended + "\n";
    return out;
}

// Every line the run does nothing with, and why.
static std::vector<std::pair<int, std::string>> IgnoredLines(const Log& log)
{
    std::vector<std::pair<int, std::string>> out;
    for (const LogLine& line : log.lines) {
        std::string reason;
        // Lines marked ignored or nothing already carry a reason from the reading. The other cases
        // get one here, and a line that still has none (a blank, a kept action, a kept text) is
        // not listed.
        if (line.use == LINE_IGNORED || line.use == LINE_NOTHING) {
            reason = line.reason;
        } else if (line.use == LINE_ACTION && !line.kept) {
            // An action line that ReadLog matched to no ActionList entry is reported as dropped by
            // a full action list.
            reason = "an action beyond the 19999th: the action list is full and it is dropped";
        } else if (line.use == LINE_TEXT && line.key == 0) {
            // For a text line that ended with key 0, the cause is checked in this order: a full
            // record set, a repeat whose earlier line was found, an A record, then any other
            // letter.
            if (line.setFull)
                reason = "the 20001st distinct record or later: it counts as a repeat and becomes text 0, which is never shown";
            else if (line.repeat && line.repeatOf >= 0)
                reason = "it repeats line " + std::to_string(log.lines[line.repeatOf].number) +
                         " (records are compared ignoring case), draws no key and becomes text 0, which is never shown";
            else if (line.letter == 'A')
                reason = "text 0 is never shown";
            else
                reason = std::string("key 0 and the letter ") + line.letter + " draws no automatic key: it becomes text 0, which is never shown";
        } else if (line.use == LINE_TEXT && !line.kept) {
            // If the line's id is among the kept texts, another line holds that id. Otherwise the
            // id never reached the table.
            const TextEntry* t = FindText(log, line.key);
            reason = t ? "text " + std::to_string(line.key) + " is replaced by line " + std::to_string(log.lines[t->line].number)
                       : "text " + std::to_string(line.key) + " is a new id with the text table full (1000 ids): it is dropped";
        }
        if (!reason.empty())
            out.push_back(std::make_pair(line.number, reason));
    }
    return out;
}

static std::string Confirmation(const Log& log)
{
    // The product name is the only argument the confirmation format gets, matching the argument
    // count of 1 that TextArguments gives for it.
    return FormatWith(TextOrEmpty(log, TEXT_CONFIRM), {log.product});
}

// What a -u run does in place of the boxes that do not belong to a record.
static std::string UnattendedText()
{
    // Describes the boxes that no record causes. The exit codes come from the shared constants, so
    // the text follows them if they change.
    std::string out = "with -u (unattended): no window or box at all\n";
    out += "  the confirmation (text 43) is not asked\n";
    out += "  a fatal error ends the uninstall with exit code " + std::to_string(EXIT_FATAL) + " without a box (the box would be answered " +
           AnswerName(UnattendedAnswer(MSG_ERROR | MSG_EXIT)) + ")\n";
    out += "  a read error goes on without a box\n";
    out += "  a file the run is told to delete that is in use (error 32 or 33) is deleted at the next restart: exit code " +
           std::to_string(EXIT_RESTART_NEEDED) + "\n";
    out += "  a file or key the run is told to remove that stays for another reason: exit code " + std::to_string(EXIT_LEFT_BEHIND) +
           " (before " + std::to_string(EXIT_RESTART_NEEDED) + ")\n";
    out += "  a second start while the uninstall runs: exit code " + std::to_string(EXIT_ALREADY_RUNNING) + "\n\n";
    return out;
}

static std::string PlanText(const Log& log)
{
    std::string out = "plan of " + log.path + "\n";
    // The high-byte note is added only when the log holds a byte above 127 and NativeBuild is
    // true.
    if (log.highBytes && NativeBuild())
        out += "note: " + std::string(HighByteNote()) + "\n";
    out += "title: " + Quoted(log.caption) + "\n\n";
    out += "first stage, the uninstaller started in the installation folder:\n";
    out += "  asks (not with -s or -u), text 43: " + Quoted(Confirmation(log)) + "\n";
    out += "  copies itself into the work folder (when it cannot: text 36, and the uninstall ends with exit code " +
           std::to_string(EXIT_FATAL) + ")\n";
    out += "  early phase:\n";
    // i is shared by both phase loops. The early loop stops at the first action whose key is not
    // early, and the main loop goes on from there, so an early key that comes after a main one is
    // listed under the main phase.
    size_t i = 0;
    bool any = false;
    // any is set in the loop's increment, so it is true once at least one action has been printed.
    for (; i < log.actions.size() && IsEarlyKey(log.actions[i].key); i++, any = true)
        out += ActionText(log, log.actions[i]);
    if (!any)
        out += "    nothing\n";
    out += "  deletes the Add/Remove Programs keys that J records name, with every key below them, under HKEY_LOCAL_MACHINE:\n";
    for (const UninstallEntry& e : log.uninstallEntries)
        out += "    line " + std::to_string(log.lines[e.line].number) + ": " + Quoted(e.keyPath) +
               (e.view64 ? " (64-bit view)" : "") + "\n";
    if (log.uninstallEntries.empty())
        out += "    none\n";
    out += "  starts the second stage (when it cannot: text 49, and the uninstall ends with exit code " +
           std::to_string(EXIT_FATAL) + ")\n\n";
    out += "second stage, the copy in the work folder:\n";
    out += "  main phase:\n";
    // Reset so that an empty main phase prints "nothing" even when the early phase had actions.
    any = false;
    for (; i < log.actions.size(); i++, any = true)
        out += ActionText(log, log.actions[i]);
    if (!any)
        out += "    nothing\n";
    out += "  progress line, text " + std::to_string(TEXT_MAIN_DONE) + ": " + Quoted(TextOrEmpty(log, TEXT_MAIN_DONE)) + "\n";
    out += "  with files left over: the list under text 53, buttons of texts 44, 45 and 46, and text 52 when a file cannot "
           "be deleted; without: the button of text 13 (with -s: no dialog)\n\n";
    out += UnattendedText();
    out += "texts by id:\n";
    for (const TextEntry& t : log.texts) {
        const char* use = TextUse(t.id);
        out += "  " + std::to_string(t.id) + ", line " + std::to_string(log.lines[t.line].number) + ": " + Quoted(t.text) + "\n";
        // length is the strlen of the table's text, while text comes from GetLogString. A larger
        // length means the shown text is cut.
        if (t.length > t.text.size())
            out += "       shown cut to its first 511 of " + std::to_string(t.length) + " characters\n";
        // A known use comes first, then the special case of id 0, then every other id.
        out += "       " + std::string(use ? use : t.id == 0 ? "where key-0 records and repeats land: never shown" : "not shown by the uninstaller") + "\n";
    }
    if (log.texts.empty())
        out += "  none\n";
    out += "\nlines the run does nothing with:\n";
    std::vector<std::pair<int, std::string>> ignored = IgnoredLines(log);
    for (const auto& line : ignored)
        out += "  line " + std::to_string(line.first) + ": " + line.second + "\n";
    if (ignored.empty())
        out += "  none\n";
    return out;
}

static void JsonActions(std::string& out, const Log& log)
{
    out += "  \"actions\": [";
    for (size_t i = 0; i < log.actions.size(); i++) {
        const PlannedAction& a = log.actions[i];
        const LogLine& line = log.lines[a.line];
        // The first element opens without a comma and later ones with ",\n". An empty array closes
        // as "]," on the same line.
        out += i ? ",\n    {" : "\n    {";
        // Unlike the text form, phase and stage are decided by IsEarlyKey for each action, not by
        // position in the list.
        out += "\"order\": " + std::to_string(a.order) + ", \"key\": " + std::to_string(a.key) +
               ", \"line\": " + std::to_string(line.number) + ", \"phase\": " + (IsEarlyKey(a.key) ? "\"early\"" : "\"main\"") +
               ", \"stage\": " + (IsEarlyKey(a.key) ? "\"first\"" : "\"second\"") + ", \"type\": ";
        JsonString(out, std::string(1, line.letter));
        out += ", \"kind\": ";
        JsonString(out, a.view.kind);
        out += ", \"record\": ";
        JsonString(out, line.record);
        out += ", \"progress\": [";
        for (size_t k = 0; k < a.progressTexts.size(); k++) {
            out += k ? ", " : "";
            out += "{\"text\": " + std::to_string(a.progressTexts[k]) + ", \"shows\": ";
            JsonString(out, TextOrEmpty(log, a.progressTexts[k]));
            out += "}";
        }
        // Here pause is only a boolean, while the text form prints its length in ms.
        out += std::string("], \"pause\": ") + (a.pause ? "true" : "false") + ", \"fields\": {";
        for (size_t k = 0; k < a.view.fields.size(); k++) {
            out += k ? ", " : "";
            JsonField(out, a.view.fields[k]);
        }
        out += "}, \"refused\": ";
        if (a.view.refused.empty())
            out += "null";
        else
            JsonString(out, a.view.refused);
        out += ", \"effect\": ";
        JsonString(out, a.view.effect);
        out += ", \"notes\": [";
        for (size_t k = 0; k < a.view.notes.size(); k++) {
            out += k ? ", " : "";
            JsonString(out, a.view.notes[k]);
        }
        out += "], \"unattended\": ";
        // Same condition as the text form: a refused record or an empty -u text gives null.
        if (a.view.refused.empty() && !a.view.unattended.empty())
            JsonString(out, a.view.unattended);
        else
            out += "null";
        out += "}";
    }
    out += log.actions.empty() ? "],\n" : "\n  ],\n";
}

static std::string PlanJson(const Log& log)
{
    std::string out = "{\n  \"log\": ";
    JsonString(out, log.path);
    out += ",\n  \"note\": ";
    // Without high bytes, or when NativeBuild is false, the note is null rather than absent, so
    // the key is always present.
    if (log.highBytes && NativeBuild())
        JsonString(out, HighByteNote());
    else
        out += "null";
    out += ",\n  \"title\": ";
    JsonString(out, log.caption);
    out += ",\n  \"product\": ";
    JsonString(out, log.product);
    out += ",\n  \"confirmation\": ";
    JsonString(out, Confirmation(log));
    out += ",\n";
    JsonActions(out, log);
    out += "  \"uninstallEntries\": [";
    for (size_t i = 0; i < log.uninstallEntries.size(); i++) {
        out += i ? ", " : "";
        out += "{\"line\": " + std::to_string(log.lines[log.uninstallEntries[i].line].number) + ", \"keyPath\": ";
        JsonString(out, log.uninstallEntries[i].keyPath);
        out += std::string(", \"view64\": ") + (log.uninstallEntries[i].view64 ? "true" : "false");
        out += "}";
    }
    out += "],\n  \"texts\": [";
    for (size_t i = 0; i < log.texts.size(); i++) {
        const TextEntry& t = log.texts[i];
        out += i ? ",\n    " : "\n    ";
        out += "{\"id\": " + std::to_string(t.id) + ", \"line\": " + std::to_string(log.lines[t.line].number) + ", \"text\": ";
        JsonString(out, t.text);
        out += ", \"length\": " + std::to_string(t.length) + ", \"use\": ";
        // Ids with no entry in TEXT_USES get null, id 0 included, whereas the text form gives id 0
        // its own line.
        if (TextUse(t.id))
            JsonString(out, TextUse(t.id));
        else
            out += "null";
        out += "}";
    }
    out += log.texts.empty() ? "],\n" : "\n  ],\n";
    out += "  \"ignored\": [";
    std::vector<std::pair<int, std::string>> ignored = IgnoredLines(log);
    for (size_t i = 0; i < ignored.size(); i++) {
        out += i ? ",\n    " : "\n    ";
        out += "{\"line\": " + std::to_string(ignored[i].first) + ", \"reason\": ";
        JsonString(out, ignored[i].second);
        out += "}";
    }
    // Closes the last array and the object, keeping an empty ignored list on one line.
    out += ignored.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

int PlanCommand(const std::vector<std::string>& arguments)
{
    bool json = false;
    std::vector<std::string> files;
    for (const std::string& a : arguments) {
        if (a == "--json")
            json = true;
        else
            files.push_back(a);
    }
    // Exactly one argument that is not "--json" is required. The flag may stand anywhere and may
    // repeat, while zero or several paths print the usage.
    if (files.size() != 1) {
        fprintf(stderr, "usage: uninstlog plan [--json] LOG\n");
        return STATUS_UNREADABLE;
    }
    Log log;
    std::string error;
    // A read failure prints ReadLog's message and returns the same status as a usage error.
    if (!ReadLog(files[0], log, error)) {
        fprintf(stderr, "uninstlog: %s\n", error.c_str());
        return STATUS_UNREADABLE;
    }
    Emit(json ? PlanJson(log) : PlanText(log));
    return STATUS_DONE;
}
