// The action dispatcher: phases, milestones and the handler of each record type.
#include "actions.h"
#include "../common/common.h"

ActionEntry* g_currentAction; // the entry being run; only ever moves forward
ActionEntry* g_lastAction;    // the last entry of ActionList, one before the first when it is empty
char g_logPath[PATH_BUFFER];  // full path of the uninstall log; C and D records look for libraries in its folder

// Progress texts and the pause that precede the entry with this key.
static void RunMilestone(int key)
{
    const Milestone* milestone = MilestoneAt(key);
    if (!milestone)
        return;
    for (int i = 0; i < MILESTONE_TEXTS && milestone->texts[i]; i++)
        AddProgressText(milestone->texts[i]);
    if (milestone->pause)
        WaitAnswering(NULL, milestone->pause);
}

// Letters are matched case-sensitively; every other first byte is passed over.
static void Dispatch(const char* record)
{
    switch (record[0]) {
    case 'B': CheckRunningApplication(); break;
    case 'C': CallLibraryFunction(ZERO_ENDS_RUN); break;
    case 'D': CallLibraryFunction(ZERO_GOES_ON); break;
    case 'E': LaunchProgram(); break;
    case 'J': RemoveRegistryEntry(); break;
    case 'K': ReleaseSharedLibrary(); break;
    case 'M': RemoveIniEntry(); break;
    case 'P': RemoveFilesAction(NOT_RECURSIVE); break;
    case 'U': RemoveFilesAction(RECURSIVE); break;
    default: break;
    }
}

void RunActions(int earlyPhase)
{
    // Without a list there is nothing to walk; a null cursor must not be advanced.
    if (!g_currentAction || !g_lastAction)
        return;
    if (!earlyPhase)
        while (g_currentAction <= g_lastAction && IsEarlyKey(g_currentAction->key))
            g_currentAction++;
    while (g_currentAction <= g_lastAction) {
        if (earlyPhase && !IsEarlyKey(g_currentAction->key))
            return;
        KeepAnswering();
        RunMilestone(g_currentAction->key);
        Dispatch(g_currentAction->record);
        g_currentAction++;
    }
}
