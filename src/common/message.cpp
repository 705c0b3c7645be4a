// Message boxes: bounded formatting of log texts, the box itself and the unattended run's answers.
#include "common.h"

int FormatText(char* destination, int destinationSize, const char* format, const char* const* arguments, int argumentCount)
{
    int out = 0;
    int next = 0;
    int limit = destinationSize - 1;
    for (const char* p = format; *p && out < limit; p++) {
        if (p[0] == '%' && p[1] == 's' && next < argumentCount) {
            // A null argument stands for an empty text rather than a crash.
            const char* a = arguments[next++];
            for (a = a ? a : ""; *a && out < limit; a++)
                destination[out++] = *a;
            p++;
        } else if (p[0] == '%' && p[1] == '%') {
            destination[out++] = '%';
            p++;
        } else {
            destination[out++] = *p;
        }
    }
    destination[out] = 0;
    return out;
}

int UnattendedAnswer(UINT kind)
{
    // Nothing that the log leaves to the user is deleted: every question is answered No.
    switch (kind & 0xFF) {
    case MSG_YESNO: return IDNO;
    case MSG_OKCANCEL: return IDCANCEL;
    default: return IDOK;
    }
}

const char* AnswerName(int answer)
{
    switch (answer) {
    case IDYES: return "Yes";
    case IDNO: return "No";
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    default: return "none";
    }
}

int ShowMessage(UINT kind, const char* format, const char* argument1, const char* argument2)
{
    const char* arguments[2] = {argument1, argument2};
    int argumentCount = argument2 ? 2 : (argument1 ? 1 : 0);
    char text[MESSAGE_MAX];
    FormatText(text, sizeof text, format, arguments, argumentCount);

    UINT style;
    switch (kind & 0xFF) {
    case MSG_ERROR: style = MB_OK | MB_ICONHAND; break;          // 0x10
    case MSG_YESNO: style = MB_YESNO | MB_ICONQUESTION; break;   // 0x24
    case MSG_OKCANCEL: style = MB_OKCANCEL | MB_ICONINFORMATION; break; // 0x41
    default: style = MB_OK | MB_ICONINFORMATION; break;           // 0x40
    }
    // Nobody may be there to answer: no box, the documented answer instead.
    int answer = g_unattended ? UnattendedAnswer(kind) : MessageBoxA(g_dialog, text, g_caption, style);
    if (kind & MSG_EXIT) {
        ReportLine("fatal error", text);
        // Every fatal box ends here, so each of them gives the same code.
        EndRun(EXIT_FATAL);
    }
    UINT box = kind & 0xFF; // the box's kind without MSG_EXIT
    if (box == MSG_YESNO || box == MSG_OKCANCEL) {
        ReportLine("question", text);
        ReportLine("answered", AnswerName(answer));
    } else {
        ReportLine(box == MSG_ERROR ? "error, the run goes on" : "message", text);
    }
    return answer;
}
