// The run's shared state that the boxes and the report read: the dialog, the caption, the switches and paths.
#include "common.h"

HWND g_dialog;                     // the uninstall dialog once initialised; owner of every message box
char g_caption[TEXT_FIELD];        // text 48, a space, text 10, cut at a character boundary
int g_unattended;                  // -u: no window or box, documented answers
int g_wait;                        // -w or -u: the first stage ends only with the whole run
char g_exePath[PATH_BUFFER];       // full path of the running executable
char g_argLogPath[PATH_BUFFER];    // log path from the command line; non-empty only in the second stage
char g_reportPath[PATH_BUFFER];    // -r: the report file as given, then in full; empty without one
