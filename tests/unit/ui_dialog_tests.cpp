// The uninstall dialog run modally from its resource: template, layouts, height cuts, commands.
#include <gtest/gtest.h>
#include <sstream>
#include "ui_support.h"
#include "actions/actions.h"
#include "common/common.h"
#include "startup/startup.h"
#include "ui/ui.h"

using namespace ui_test;

namespace {

// A timeout makes the calling assertion fail, so a hung dialog stops one check instead of the
// whole run.
const int WAIT_MS = 10000;          // bound of every wait for the dialog thread
const UINT MSG_MARKER = WM_APP + 1; // answered by the test procedure once the queue got there
// TearDown posts this when a test leaves the dialog open; TestDialogProc ends the dialog with 99,
// which no finishing button gives.
const UINT MSG_FORCE_END = WM_APP + 2;

// What the controls and the window went through, in order: texts set, enabling, explicit
// showing and hiding, and the window's size changes.
struct Event {
    int id;             // control id, 0 for the dialog window
    std::string what;   // "text", "enable", "show", "height"
    std::string value;
    bool operator==(const Event& o) const { return id == o.id && what == o.what && value == o.value; }
};

// Puts each event on its own line as {id, what, "value"}, so comparing two descriptions with
// EXPECT_EQ prints both whole sequences on a mismatch; an empty list gives an empty string.
std::string Describe(const std::vector<Event>& events)
{
    std::ostringstream out;
    for (const Event& e : events)
        out << "\n  {" << e.id << ", " << e.what << ", \"" << e.value << "\"}";
    return out.str();
}

// One modal run of the dialog on its own thread; the test thread drives it from outside.
struct DialogRun {
    std::vector<std::string> leftovers;    // what the main phase lists
    std::vector<int> progressTexts;        // milestone texts the main phase adds

    // Guards events and commands, which the dialog thread appends to while the test thread copies
    // them through Events() and Commands(); Start initialises it and TearDown deletes it.
    CRITICAL_SECTION lock;
    std::vector<Event> events;
    std::vector<int> commands;             // WM_COMMAND ids, list-box notifications left out
    RECT templateRect;                     // the window before initialisation cut it
    RECT startRect;                        // the window when the start command arrived
    // Read before UninstallDialogProc handles the start command, so it shows the state that
    // initialisation alone left.
    bool visibleAtStart;
    // started and ended are manual-reset and stay signalled once set; marker is auto-reset, so
    // each Flush waits for its own reply.
    HANDLE started, marker, ended;
    HWND window;
    // What DialogBoxParamA returned: 1 from a finishing button, 99 from MSG_FORCE_END.
    INT_PTR result;
};
// The procedures get no pointer of their own (the dialog is created with 0 as its parameter), so
// Start publishes the run here before it creates the thread.
DialogRun* g_run;
// Saved procedures of the subclassed controls, indexed by id minus IDC_CLOSE; the seven slots only
// hold if the ids from IDC_CLOSE to IDC_DONE span at most seven values.
WNDPROC g_controlProcs[7];

// Runs on the dialog thread, so it appends under the lock while the test thread may be copying.
void Record(int id, const char* what, const std::string& value)
{
    EnterCriticalSection(&g_run->lock);
    g_run->events.push_back({id, what, value});
    LeaveCriticalSection(&g_run->lock);
}

// Maps three message kinds to events; for WM_SETTEXT the new text is in lParam, and a
// WM_SHOWWINDOW with a nonzero lParam comes from the parent being shown or hidden, not from a call
// on this window.
void RecordCommon(int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETTEXT)
        Record(id, "text", (const char*)lParam);
    else if (message == WM_ENABLE)
        Record(id, "enable", wParam ? "1" : "0");
    else if (message == WM_SHOWWINDOW && lParam == 0) // an explicit ShowWindow
        Record(id, "show", wParam ? "1" : "0");
}

// Records first, then forwards to the saved procedure, so the control still behaves as usual.
LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    int id = GetDlgCtrlID(control);
    RecordCommon(id, message, wParam, lParam);
    return CallWindowProcA(g_controlProcs[id - IDC_CLOSE], control, message, wParam, lParam);
}

// Wraps UninstallDialogProc: messages that end in break are recorded and then passed on, the start
// command is handled here and returned early, and the two test messages never reach the real
// procedure.
INT_PTR CALLBACK TestDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        g_run->window = window;
        GetWindowRect(window, &g_run->templateRect);
        // Subclassing happens before the real initialisation, so its text and enable changes on
        // the controls are recorded too.
        for (int id = IDC_CLOSE; id <= IDC_DONE; id++)
            g_controlProcs[id - IDC_CLOSE] = (WNDPROC)SetWindowLongPtrA(GetDlgItem(window, id), GWLP_WNDPROC, (LONG_PTR)ControlProc);
        break;
    case WM_SETTEXT:
    case WM_SHOWWINDOW:
        RecordCommon(0, message, wParam, lParam);
        break;
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS* position = (const WINDOWPOS*)lParam;
        // Only real size changes count; plain moves carry SWP_NOSIZE. cy is the outer height of
        // the whole window.
        if (!(position->flags & SWP_NOSIZE))
            Record(0, "height", std::to_string(position->cy));
        break;
    }
    case WM_COMMAND:
        // List-box notifications are left out, so selection changes cannot enter the command lists
        // the tests compare.
        if (LOWORD(wParam) != IDC_LEFTOVER_LIST && LOWORD(wParam) != IDC_PROGRESS_LIST) {
            EnterCriticalSection(&g_run->lock);
            g_run->commands.push_back(LOWORD(wParam));
            LeaveCriticalSection(&g_run->lock);
        }
        // Visibility and rectangle are read before the real handler runs, and the "start" event
        // splits the log into initialisation and main phase for CheckRunningLayout and After.
        if (LOWORD(wParam) == CMD_START) {
            g_run->visibleAtStart = IsWindowVisible(window) != 0;
            GetWindowRect(window, &g_run->startRect);
            Record(0, "start", "");
            // What the actions would add while the main phase runs.
            for (int id : g_run->progressTexts)
                AddProgressText(id);
            // Added in the order given; the layout test gives b, C, a and expects a, b, C in the
            // list.
            for (const std::string& path : g_run->leftovers)
                AddLeftover(path.c_str());
            INT_PTR result = UninstallDialogProc(window, message, wParam, lParam);
            // Set only after the real handler returns, so Start comes back once the final layout
            // is in place.
            SetEvent(g_run->started);
            return result;
        }
        break;
    case MSG_MARKER:
        SetEvent(g_run->marker);
        return TRUE;
    case MSG_FORCE_END:
        EndDialog(window, 99);
        return TRUE;
    }
    // Everything else, including WM_INITDIALOG after the capture above, goes to the real
    // procedure.
    return UninstallDialogProc(window, message, wParam, lParam);
}

// DialogBoxParamA does not return until the dialog ends, so the modal loop needs its own thread;
// result is stored before ended is set, so a reader who saw Ended can trust it.
DWORD WINAPI DialogThread(void*)
{
    g_run->result = DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_UNINSTALL), NULL, TestDialogProc, 0);
    SetEvent(g_run->ended);
    return 0;
}

// Starts the dialog with a main phase that runs no action, and waits for the final layout.
class DialogTest : public ::testing::Test {
protected:
    DialogRun run;
    // NULL means no dialog is running, and TearDown then does nothing.
    HANDLE thread = NULL;
    // Two zeroed entries only serve as the bounds of an empty action list.
    ActionEntry none[2] = {};

    // Order matters: texts and globals first, then the sync objects, then g_run, and only then the
    // thread that uses them.
    void Start(const std::map<int, std::string>& texts, const char* caption)
    {
        SetTexts(texts);
        CopyText(g_caption, TEXT_FIELD, caption);
        // Cleared so the later check that g_dialog equals the window shows the dialog set it
        // itself.
        g_dialog = NULL;
        // An empty action list: the cursor stands past the last entry.
        g_currentAction = &none[1];
        // The cursor at none[1] already stands past the last entry none[0], so the main phase runs
        // no action.
        g_lastAction = &none[0];
        InitializeCriticalSection(&run.lock);
        run.started = CreateEventA(NULL, TRUE, FALSE, NULL);
        run.marker = CreateEventA(NULL, FALSE, FALSE, NULL);
        run.ended = CreateEventA(NULL, TRUE, FALSE, NULL);
        run.window = NULL;
        run.result = 0;
        g_run = &run;
        thread = CreateThread(NULL, 0, DialogThread, NULL, 0, NULL);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run.started, WAIT_MS)) << "the start command never came";
    }

    // Returns once the dialog has handled everything posted before this call.
    bool Flush()
    {
        // Posted messages are handled in order, so the marker's reply shows that everything posted
        // earlier was handled; on a timeout it returns false.
        PostMessageA(run.window, MSG_MARKER, 0, 0);
        return WaitForSingleObject(run.marker, WAIT_MS) == WAIT_OBJECT_0;
    }

    // With a timeout of 0 it only polls and does not wait.
    bool Ended(DWORD timeout) { return WaitForSingleObject(run.ended, timeout) == WAIT_OBJECT_0; }

    // Returns a copy so the caller can walk it while the dialog keeps recording.
    std::vector<Event> Events()
    {
        EnterCriticalSection(&run.lock);
        std::vector<Event> copy = run.events;
        LeaveCriticalSection(&run.lock);
        return copy;
    }

    std::vector<int> Commands()
    {
        EnterCriticalSection(&run.lock);
        std::vector<int> copy = run.commands;
        LeaveCriticalSection(&run.lock);
        return copy;
    }

    RECT RectOf(int id)
    {
        RECT r;
        // Id 0 means the dialog window itself; the rectangles are in screen coordinates.
        GetWindowRect(id ? GetDlgItem(run.window, id) : run.window, &r);
        return r;
    }

    // Esc and the close box must not end the dialog: both arrive as IDCANCEL.
    void EscapeAndCloseBoxDoNothing()
    {
        // Only commands added after this count is taken are compared.
        size_t before = Commands().size();
        PostMessageA(run.window, WM_KEYDOWN, VK_ESCAPE, 0);
        ASSERT_TRUE(Flush());
        PostMessageA(run.window, WM_SYSCOMMAND, SC_CLOSE, 0);
        ASSERT_TRUE(Flush());
        ASSERT_TRUE(Flush()); // the close box's IDCANCEL may itself be posted
        std::vector<int> commands = Commands();
        std::vector<int> added(commands.begin() + before, commands.end());
        // Both keys must reach the dialog as IDCANCEL and be ignored by it.
        EXPECT_EQ((std::vector<int>{IDCANCEL, IDCANCEL}), added);
        EXPECT_FALSE(Ended(0));
        EXPECT_TRUE(IsWindowVisible(run.window));
    }

    // The layouts test also calls this by hand for each row and then clears thread, so the
    // framework's own call does nothing.
    void TearDown() override
    {
        if (!thread)
            return;
        // A dialog still open is ended first; the lock and handles are released only after the
        // thread is gone, so no dialog code can touch them afterwards.
        if (!Ended(0)) {
            PostMessageA(run.window, MSG_FORCE_END, 0, 0);
            Ended(WAIT_MS);
        }
        WaitForSingleObject(thread, WAIT_MS);
        CloseHandle(thread);
        DeleteCriticalSection(&run.lock);
        CloseHandle(run.started);
        CloseHandle(run.marker);
        CloseHandle(run.ended);
    }
};

// Text numbers to texts, read through TextOf; the rows without texts use an empty map instead.
const std::map<int, std::string> ALL_TEXTS = {
    {13, "Finish"}, {44, "Delete"}, {45, "Delete all"}, {46, "Close"}, {50, "Uninstall complete."},
    {53, "These files were left behind:"}, {54, "Removing registry entries"}, {55, "Removing INI entries"}};

// The cut heights: each bottom edge as the window rectangles of the controls give it.
LONG HalfwayDown(const RECT& r) { return r.top + (r.bottom - r.top) / 2; }
// Example: a control from 100 to 120 is 20 high, so 120 + 60 / 4 = 135; the division truncates.
LONG ThreeQuartersBelow(const RECT& r) { return r.bottom + ((r.bottom - r.top) * 3) / 4; }

// Initialisation, as far as it shows before the main phase: title, the first cut, text 13,
// the four buttons disabled in order, class icon, hidden until the start command.
void CheckRunningLayout(const DialogRun& run, const std::vector<Event>& events, const std::map<int, std::string>& texts,
                        const RECT& leftoverText)
{
    // Keeps only what happened before the start command, that is the initialisation.
    std::vector<Event> init;
    for (const Event& e : events) {
        if (e.what == "start")
            break;
        init.push_back(e);
    }
    // The first cut as a window height: with the window top at 100 and the leftover text from 300
    // to 330, the window ends at 315 and is 215 high.
    LONG height = HalfwayDown(leftoverText) - run.templateRect.top;
    std::vector<Event> expected = {
        {0, "text", g_caption},
        {0, "height", std::to_string(height)},
        {IDC_DONE, "text", TextOf(texts, 13)},
        {IDC_CLOSE, "enable", "0"},
        {IDC_DONE, "enable", "0"},
        {IDC_DELETE, "enable", "0"},
        {IDC_DELETE_ALL, "enable", "0"},
    };
    EXPECT_EQ(Describe(expected), Describe(init));
    EXPECT_FALSE(run.visibleAtStart) << "the template is not visible; only the start command shows it";
    EXPECT_EQ(run.templateRect.left, run.startRect.left);
    EXPECT_EQ(run.templateRect.top, run.startRect.top);
    EXPECT_EQ(run.templateRect.right, run.startRect.right);
    EXPECT_EQ(HalfwayDown(leftoverText), run.startRect.bottom) << "running layout ends halfway down the leftover text";
    EXPECT_EQ(run.window, g_dialog);
    // LoadIconA hands back the shared handle of an icon already loaded, so equal handles show the
    // class icon is the program's own.
    HICON icon = (HICON)GetClassLongPtrA(run.window, GCLP_HICON);
    EXPECT_NE((HICON)NULL, icon);
    EXPECT_EQ(LoadIconA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDI_UNINSTALL)), icon);
}

// Returns the events after the first one whose kind is mark, leaving out the mark itself; if no
// such event comes, the result is empty.
std::vector<Event> After(const std::vector<Event>& events, const char* mark)
{
    std::vector<Event> rest;
    bool seen = false;
    for (const Event& e : events) {
        if (seen)
            rest.push_back(e);
        seen = seen || e.what == mark;
    }
    return rest;
}

} // namespace

// The dialog template as compiled: style, size, title, font and the eight controls.
TEST(DialogTemplate, MatchesTheLayout)
{
    HRSRC found = FindResourceA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_UNINSTALL), (LPCSTR)RT_DIALOG);
    ASSERT_NE((HRSRC)NULL, found);
    const BYTE* data = (const BYTE*)LockResource(LoadResource(GetModuleHandleA(NULL), found));
    const DLGTEMPLATE* head = (const DLGTEMPLATE*)data;
    EXPECT_EQ(0x80C808C1u, head->style);
    EXPECT_EQ(0u, head->dwExtendedStyle);
    EXPECT_EQ(8, head->cdit);
    EXPECT_EQ(0, head->x);
    EXPECT_EQ(0, head->y);
    EXPECT_EQ(305, head->cx);
    EXPECT_EQ(198, head->cy);
    // The fixed DLGTEMPLATE header is 18 bytes, and the variable-length strings follow it at once.
    const WORD* p = (const WORD*)(data + 18);
    // Reads one template string and moves p past it: 0xFFFF and an ordinal give "#n", anything
    // else is UTF-16 up to a zero word, each unit narrowed to a char; a lone zero word gives "".
    auto text = [&p]() {
        std::string s;
        if (*p == 0xFFFF) {
            s = "#" + std::to_string(p[1]);
            p += 2;
            return s;
        }
        while (*p)
            s += (char)*p++;
        p++;
        return s;
    };
    EXPECT_EQ("", text()) << "menu";
    EXPECT_EQ("", text()) << "class";
    EXPECT_EQ("Dialog", text()) << "title";
    // The point size word comes before the face name.
    EXPECT_EQ(8, *p++) << "font size";
    EXPECT_EQ("MS Sans Serif", text());

    struct Row {
        int row, id;
        const char* className;  // or the predefined class's atom
        const char* atom;
        DWORD style;
        short x, y, cx, cy;
    };
    const Row rows[] = {
        {1, IDC_CLOSE, "BUTTON", "#128", 0x50010000, 248, 177, 50, 14},
        {2, IDC_LEFTOVER_TEXT, "STATIC", "#130", 0x50020001, 7, 55, 291, 18},
        {3, IDC_LEFTOVER_LIST, "LISTBOX", "#131", 0x50B10103, 7, 74, 291, 94},
        {4, IDC_DELETE, "BUTTON", "#128", 0x50010000, 7, 177, 57, 14},
        {5, IDC_DELETE_ALL, "BUTTON", "#128", 0x50010000, 71, 177, 57, 14},
        {6, IDC_PROGRESS_LIST, "LISTBOX", "#131", 0x50A10101, 7, 7, 291, 46},
        {7, IDC_DONE, "BUTTON", "#128", 0x40010001, 127, 62, 50, 14}, // hidden: no WS_VISIBLE
        // the activity line: hidden, no prefix, the path cut in its middle, in the top half of row 2
        {8, IDC_ACTIVITY, "STATIC", "#130", 0x40008080, 7, 55, 291, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(fixtures::RowTrace(r.row, r.id, r.className));
        // Each item starts on a four-byte boundary: an address ending in 6 plus 3 is 9, and the
        // mask brings it down to 8.
        p = (const WORD*)(((UINT_PTR)p + 3) & ~(UINT_PTR)3);
        const DLGITEMTEMPLATE* item = (const DLGITEMTEMPLATE*)p;
        EXPECT_EQ(r.style, item->style) << "row " << r.row;
        EXPECT_EQ(0u, item->dwExtendedStyle) << "row " << r.row;
        EXPECT_EQ(r.x, item->x) << "row " << r.row;
        EXPECT_EQ(r.y, item->y) << "row " << r.row;
        EXPECT_EQ(r.cx, item->cx) << "row " << r.row;
        EXPECT_EQ(r.cy, item->cy) << "row " << r.row;
        EXPECT_EQ(r.id, item->id) << "row " << r.row;
        // Skips the fixed part of the item, where the class and text strings begin.
        p = (const WORD*)(item + 1);
        std::string className = text();
        // The class may be stored as a name or as the predefined class's ordinal, so either form
        // passes.
        EXPECT_TRUE(className == r.className || className == r.atom) << "row " << r.row << ": class " << className;
        EXPECT_EQ("", text()) << "row " << r.row << ": every text starts empty";
        // The creation-data word gives its size in bytes, and zero means none follows.
        EXPECT_EQ(0, *p++) << "row " << r.row << ": no creation data";
    }
}

// The icon: one 32 x 32 image in 256 colours.
TEST(DialogTemplate, IconIs32By32With256Colours)
{
    HMODULE module = GetModuleHandleA(NULL);
    HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(IDI_UNINSTALL), (LPCSTR)RT_GROUP_ICON);
    ASSERT_NE((HRSRC)NULL, group);
    const BYTE* data = (const BYTE*)LockResource(LoadResource(module, group));
    // The group header is three words; the third, at offset 4, counts the images.
    ASSERT_EQ(1, *(const WORD*)(data + 4)) << "one image";
    const BYTE* entry = data + 6;
    EXPECT_EQ(32, entry[0]);
    EXPECT_EQ(32, entry[1]);
    EXPECT_EQ(8, *(const WORD*)(entry + 6)) << "bits per pixel";
    // In a group entry, the bit count sits at offset 6 and the icon resource id at offset 12.
    WORD imageId = *(const WORD*)(entry + 12);
    HRSRC image = FindResourceA(module, MAKEINTRESOURCEA(imageId), (LPCSTR)RT_ICON);
    ASSERT_NE((HRSRC)NULL, image);
    const BITMAPINFOHEADER* header = (const BITMAPINFOHEADER*)LockResource(LoadResource(module, image));
    EXPECT_EQ(32, header->biWidth);
    EXPECT_EQ(64, header->biHeight) << "colour and mask";
    EXPECT_EQ(8, header->biBitCount);
}

// The done and leftover layouts with and without the log's texts: what shows, what is
// enabled, the captions, the progress list, the cut height and the order of the changes.
TEST_F(DialogTest, LayoutsWithAndWithoutTexts)
{
    struct Row {
        int row;
        bool withTexts;
        bool leftovers;
    };
    // Each pairing of texts present or absent with leftovers present or absent.
    const Row rows[] = {{1, true, false}, {2, false, false}, {3, true, true}, {4, false, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(fixtures::RowTrace(r.row, r.withTexts, r.leftovers));
        std::map<int, std::string> texts = r.withTexts ? ALL_TEXTS : std::map<int, std::string>();
        std::string root = FreshFolder("ui_layouts");
        if (r.leftovers) {
            // The files really exist, and the order is unsorted on purpose so the list's own
            // ordering shows.
            run.leftovers = {root + "\\b.txt", root + "\\C.txt", root + "\\a.txt"};
            for (const std::string& path : run.leftovers)
                ASSERT_TRUE(MakeFile(path));
        } else {
            run.leftovers.clear();
        }
        // Added at the start command; the main phase appends text 50 after them and selects it.
        run.progressTexts = {54, 55};
        Start(texts, "ui layouts test");
        ASSERT_TRUE(Flush());
        HWND w = run.window;
        std::vector<Event> events = Events();
        CheckRunningLayout(run, events, texts, RectOf(IDC_LEFTOVER_TEXT));

        EXPECT_EQ((std::vector<std::string>{TextOf(texts, 54), TextOf(texts, 55), TextOf(texts, 50)}),
                  ListEntries(w, IDC_PROGRESS_LIST));
        EXPECT_EQ(2, Selected(w, IDC_PROGRESS_LIST)) << "text 50 last and selected";
        EXPECT_TRUE(IsWindowVisible(w));
        // Only the height changes across the layouts; left, top and right keep their template
        // values.
        RECT window = RectOf(0);
        EXPECT_EQ(run.templateRect.left, window.left);
        EXPECT_EQ(run.templateRect.top, window.top);
        EXPECT_EQ(run.templateRect.right, window.right);

        if (r.leftovers) {
            LONG bottom = ThreeQuartersBelow(RectOf(IDC_CLOSE));
            std::vector<Event> expected = {
                {0, "show", "1"},
                {IDC_LEFTOVER_TEXT, "show", "0"}, // the activity line takes its place while the actions run
                {IDC_DELETE, "enable", "1"},
                {IDC_DELETE_ALL, "enable", "1"},
                {IDC_LEFTOVER_TEXT, "text", TextOf(texts, 53)},
                {IDC_LEFTOVER_TEXT, "show", "1"},
                {IDC_CLOSE, "text", TextOf(texts, 46)},
                {IDC_DELETE, "text", TextOf(texts, 44)},
                {IDC_DELETE_ALL, "text", TextOf(texts, 45)},
                {IDC_CLOSE, "enable", "1"},
                {0, "height", std::to_string(bottom - window.top)},
            };
            EXPECT_EQ(Describe(expected), Describe(After(events, "start")));
            EXPECT_EQ(bottom, window.bottom) << "three quarters of IDC_CLOSE's height below it";
            EXPECT_EQ((std::vector<std::string>{root + "\\a.txt", root + "\\b.txt", root + "\\C.txt"}),
                      ListEntries(w, IDC_LEFTOVER_LIST));
            EXPECT_EQ(0, Selected(w, IDC_LEFTOVER_LIST));
            for (int id : {IDC_LEFTOVER_TEXT, IDC_LEFTOVER_LIST, IDC_CLOSE, IDC_DELETE, IDC_DELETE_ALL, IDC_PROGRESS_LIST})
                EXPECT_TRUE(Shown(w, id)) << "control " << id;
            EXPECT_FALSE(Shown(w, IDC_DONE));
            EXPECT_FALSE(Enabled(w, IDC_DONE));
            EXPECT_TRUE(Enabled(w, IDC_CLOSE) && Enabled(w, IDC_DELETE) && Enabled(w, IDC_DELETE_ALL));
            EXPECT_EQ(TextOf(texts, 53), ControlText(w, IDC_LEFTOVER_TEXT));
            EXPECT_EQ(TextOf(texts, 13), ControlText(w, IDC_DONE));
        } else {
            LONG bottom = ThreeQuartersBelow(RectOf(IDC_DONE));
            std::vector<Event> expected = {
                {0, "show", "1"},
                {IDC_LEFTOVER_TEXT, "show", "0"}, // under the activity line while the actions run; it stays hidden
                {IDC_LEFTOVER_LIST, "show", "0"},
                {IDC_DONE, "enable", "1"},
                {IDC_DONE, "show", "1"},
                {0, "height", std::to_string(bottom - window.top)},
            };
            EXPECT_EQ(Describe(expected), Describe(After(events, "start")));
            EXPECT_EQ(bottom, window.bottom) << "three quarters of IDC_DONE's height below it";
            EXPECT_TRUE(Shown(w, IDC_DONE));
            EXPECT_TRUE(Enabled(w, IDC_DONE));
            EXPECT_EQ(TextOf(texts, 13), ControlText(w, IDC_DONE));
            EXPECT_FALSE(Shown(w, IDC_LEFTOVER_TEXT));
            EXPECT_FALSE(Shown(w, IDC_LEFTOVER_LIST));
            EXPECT_FALSE(Enabled(w, IDC_CLOSE));
            EXPECT_EQ("", ControlText(w, IDC_CLOSE));
            EXPECT_FALSE(Enabled(w, IDC_DELETE) || Enabled(w, IDC_DELETE_ALL));
        }

        EscapeAndCloseBoxDoNothing();
        // With leftovers IDC_CLOSE finishes, without them IDC_DONE; either gives 1 and is the last
        // command recorded.
        int finish = r.leftovers ? IDC_CLOSE : IDC_DONE;
        SendMessageA(GetDlgItem(w, finish), BM_CLICK, 0, 0);
        ASSERT_TRUE(Ended(WAIT_MS)) << "the finishing button ends the dialog";
        EXPECT_EQ(1, run.result);
        EXPECT_EQ(finish, Commands().back());
        EXPECT_EQ(w, g_dialog) << "g_dialog stays set after the dialog";
        // Ends this row's thread and frees its handles so the next Start can create new ones; the
        // events are cleared without the lock because the dialog thread has already exited.
        TearDown();
        thread = NULL;
        run.events.clear();
        run.commands.clear();
        DeleteTree(root);
    }
}

// The leftover layout driven through its buttons: delete one, delete all, the layout stays
// and only IDC_CLOSE ends it.
TEST_F(DialogTest, DeleteButtonsThenClose)
{
    std::string root = FreshFolder("ui_buttons");
    ASSERT_TRUE(MakeFile(root + "\\keep.txt")); // bounds the folder walk to the fixture
    // Two files sit in their own subfolders, so deleting them also tests that emptied folders are
    // removed.
    run.leftovers = {root + "\\one\\x.txt", root + "\\two\\y.txt", root + "\\three.txt"};
    for (const std::string& path : run.leftovers)
        ASSERT_TRUE(MakeFile(path));
    Start(ALL_TEXTS, "ui buttons test");
    ASSERT_TRUE(Flush());
    HWND w = run.window;
    RECT layout = RectOf(0);

    // The sorted list begins with one\x.txt, which is selected and deleted; its folder empties and
    // goes, and the selection stays on the first entry.
    SendMessageA(GetDlgItem(w, IDC_DELETE), BM_CLICK, 0, 0);
    EXPECT_EQ((std::vector<std::string>{root + "\\three.txt", root + "\\two\\y.txt"}), ListEntries(w, IDC_LEFTOVER_LIST));
    EXPECT_EQ(0, Selected(w, IDC_LEFTOVER_LIST));
    EXPECT_FALSE(PathExists(root + "\\one")) << "the emptied folder goes with its file";

    // Deletes every remaining entry and their emptied folders, but keeps the layout and the window
    // height.
    SendMessageA(GetDlgItem(w, IDC_DELETE_ALL), BM_CLICK, 0, 0);
    EXPECT_EQ(0u, ListEntries(w, IDC_LEFTOVER_LIST).size());
    EXPECT_FALSE(Enabled(w, IDC_DELETE));
    EXPECT_FALSE(Enabled(w, IDC_DELETE_ALL));
    EXPECT_TRUE(Enabled(w, IDC_CLOSE));
    EXPECT_TRUE(Shown(w, IDC_LEFTOVER_LIST));
    EXPECT_FALSE(Shown(w, IDC_DONE)) << "an emptied list keeps the leftover layout";
    RECT after = RectOf(0);
    EXPECT_EQ(layout.bottom, after.bottom);
    EXPECT_EQ(layout.top, after.top);
    EXPECT_FALSE(PathExists(root + "\\two"));
    EXPECT_FALSE(PathExists(root + "\\three.txt"));
    // keep.txt keeps the fixture folder from emptying, so the walk up stops there.
    EXPECT_TRUE(PathExists(root + "\\keep.txt"));

    EscapeAndCloseBoxDoNothing();
    SendMessageA(GetDlgItem(w, IDC_CLOSE), BM_CLICK, 0, 0);
    ASSERT_TRUE(Ended(WAIT_MS));
    EXPECT_EQ(1, run.result);
    // The whole command history in order; selection notifications are left out by TestDialogProc.
    EXPECT_EQ((std::vector<int>{CMD_START, IDC_DELETE, IDC_DELETE_ALL, IDCANCEL, IDCANCEL, IDC_CLOSE}), Commands());
    DeleteTree(root);
}
