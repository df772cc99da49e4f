#pragma once
// Quitting while the page holds unsaved work. The page says whether it does (`app_set_unsaved_edits`); a quit
// request then exits at once, or hands the question to the page ("app:quit-requested"), which quits itself once
// the user has chosen to save, discard or stay.
#include <atomic>

namespace fenk {

class Host;

class QuitGuard {
public:
    void set_unsaved(bool unsaved) { m_unsaved = unsaved; }
    // Main thread.
    void request_quit(Host&) const;

private:
    std::atomic<bool> m_unsaved { false };
};

}
