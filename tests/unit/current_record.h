// The record a handler reads: the run's current entry pointed at a private one for as long as a test needs it.
#pragma once
#include <string>
#include <vector>
#include "actions/actions.h"

namespace fixtures {

// Points g_currentAction (and g_lastAction: the list holds this one entry) at a private entry
// holding the record (letter first) until it goes. The key is the record's place in the run, which
// says its phase; the handlers do not read it.
class CurrentRecord {
public:
    CurrentRecord(const std::string& record, int key) : text_(record.begin(), record.end())
    {
        text_.push_back(0);
        entry_.key = key;
        entry_.record = text_.data();
        g_currentAction = &entry_;
        g_lastAction = &entry_;
    }
    ~CurrentRecord()
    {
        g_currentAction = nullptr;
        g_lastAction = nullptr;
    }
    CurrentRecord(const CurrentRecord&) = delete;
    CurrentRecord& operator=(const CurrentRecord&) = delete;

private:
    std::vector<char> text_;
    ActionEntry entry_;
};

} // namespace fixtures
