#pragma once
// Quitting goes through the page once it listens: keys typed just before the quit may still be on their way to it,
// and only the page can take them in and finish the saves they start. The page says that it listens, and whether it
// holds unsaved work, with `app_set_unsaved_edits`; a quit request then hands the question to the page
// ("app:quit-requested"), which quits itself once its saves are done or the user has chosen to save, discard or
// stay. Before the page has spoken a quit goes on at once.
#include <atomic>

namespace fenk {

class Host;

class QuitGuard {
public:
    // Whether the page holds unsaved work is the page's own to weigh when asked; that it says so at all is what counts.
    void set_unsaved(bool) { m_page_listens = true; }
    // Main thread. True when the page was asked; false when no page listens and the quit may go on.
    bool ask_page(Host&) const;

private:
    std::atomic<bool> m_page_listens { false };
};

}
