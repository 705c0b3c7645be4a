// Resource and control ids of the program: the resource script, the dialog and the main phase's progress use them.
// Plain #define, since the resource compiler reads this header too and understands no enum.
#ifndef UNINST_RESOURCE_H
#define UNINST_RESOURCE_H

#define IDD_UNINSTALL 101       // the uninstall dialog
#define IDI_UNINSTALL 104       // the program's icon
#define IDC_CLOSE 1000          // Close, once leftovers are listed
#define IDC_LEFTOVER_TEXT 1001  // the text above the leftover list
#define IDC_LEFTOVER_LIST 1002  // files left for the user
#define IDC_DELETE 1003         // Delete: the selected leftover
#define IDC_DELETE_ALL 1004     // Delete all: every leftover
#define IDC_PROGRESS_LIST 1005  // the progress lines of the main phase
#define IDC_DONE 1006           // the single button when nothing is left
#define IDC_ACTIVITY 1007       // files removed and the folder being emptied, while the actions run
#define CMD_START 3024          // posted by the dialog to itself: start the main phase

#endif
