#pragma once
// Quitting without losing what was typed. Keys typed just before Ctrl+Q or the close button may still wait in the
// web view's queue, which a script or event sent to the page would overtake; so a quit first goes to the page as a
// key of its own behind them (`await_quit_key`), once the page listens (it has said whether it holds unsaved work,
// `app_set_unsaved_edits`). Whoever claims that quit first carries it out: the page when the key reaches it
// (`app_take_quit`: it finishes its saves, then quits or asks), or the shell when the page let the key pass or did
// not take it in time. Without a key, a quit request goes on at once while nothing is unsaved, or hands the question
// to the page ("app:quit-requested"), which quits itself once the user has chosen to save, discard or stay.
#include <atomic>

namespace fenk {

class Host;

class QuitGuard {
public:
    void set_unsaved(bool unsaved)
    {
        m_unsaved = unsaved;
        m_page_listens = true;
    }
    // Main thread. True when the page was asked; false when nothing is unsaved and the quit may go on.
    bool ask_page(Host&) const;

    // True when the page listens for the quit key: the quit waits for it from now on.
    bool await_quit_key()
    {
        if (!m_page_listens)
            return false;
        m_quit_awaited = true;
        return true;
    }
    // True for the first claim of an awaited quit, page's or shell's; later claims find nothing to carry out.
    bool claim_quit() { return m_quit_awaited.exchange(false); }

private:
    std::atomic<bool> m_unsaved { false };
    std::atomic<bool> m_page_listens { false };
    std::atomic<bool> m_quit_awaited { false };
};

}
