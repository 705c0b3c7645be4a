// The uninstall dialog: its procedure, its layouts and the deletion of leftovers.
#pragma once
#include <windows.h>
#include "../actions/actions.h"
#include "../actions/resource.h"

extern char g_startDir[]; // start folder; later scratch for the tail, the copy path and each leftover deleted (1024)

INT_PTR CALLBACK UninstallDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void OnDialogCommand(HWND window, WORD id);
void DeleteLeftover(int index);
void DeleteAllLeftovers(void);
