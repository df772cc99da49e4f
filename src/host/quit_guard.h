#pragma once
// Quitting while the page holds unsaved work. The page says whether it does (`app_set_unsaved_edits`); a quit
// request then goes on at once, or hands the question to the page ("app:quit-requested"), which quits itself once
// the user has chosen to save, discard or stay.
#include <atomic>

namespace fenk {

class Host;

class QuitGuard {
public:
    void set_unsaved(bool unsaved) { m_unsaved = unsaved; }
    // Main thread. True when the page was asked; false when nothing is unsaved and the quit may go on.
    bool ask_page(Host&) const;

private:
    std::atomic<bool> m_unsaved { false };
};

}
