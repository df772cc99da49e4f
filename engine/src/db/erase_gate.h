#pragma once
// Work that writes the user's data over a long time (an assistant turn, an import, an indexing job) runs under a
// pass of this gate, so that erasing everything stops it first instead of racing it:
//
//   open ──(erase asked)──▶ stopping: each pass is told to stop, new passes wait ──(last pass ended)──▶ erasing
//    ▲                         │ (not all ended by the deadline)                                          │
//    └─────────────────────────┴──────────────────────────(erase done or failed)──────────────────────────┘
//
// Work that waits on something slow before it writes (a catalogue lookup, parsing a large file) notes
// `erases_so_far` when it begins and takes its pass only to write: an erase that came meanwhile has `overtaken` it,
// and it writes nothing. A thread holding a pass must not ask for a second one: during an erase it would wait for
// an erase that waits for its first pass.
#include "base/result.h"
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace fenk::engine {

// The failure of work an erase stopped or overtook before it wrote.
inline constexpr char erased_meanwhile[] = "everything was erased meanwhile";

class EraseGate {
    struct PassState;

public:
    class [[nodiscard]] Pass {
    public:
        Pass(Pass&&) noexcept;
        Pass& operator=(Pass&&) = delete;
        Pass(Pass const&) = delete;
        ~Pass();

        // Whether an erase asked this work to stop: it should end soon, writing nothing more of its own.
        bool stopped() const;
        // Stopped, or an erase ended since the work noted `erases_so_far`.
        bool overtaken(std::uint64_t noted) const;
        // Called once when an erase asks the work to stop, at once when one already has. It runs on the erasing
        // thread and must not block.
        void on_stop(std::function<void()>);

    private:
        friend class EraseGate;
        Pass(EraseGate&, std::shared_ptr<PassState>);
        EraseGate* m_gate;
        std::shared_ptr<PassState> m_state;
    };

    // Waits while an erase runs.
    Pass enter();
    std::uint64_t erases_so_far();

    // Tells every pass to stop and waits until all have ended, `wait` at most; then runs `erase` with no pass out
    // and no new one given. Error when a pass is still out after `wait` (nothing is erased then).
    Result<void> erase(std::chrono::milliseconds wait, std::function<Result<void>()> const& erase);

private:
    void leave(std::uint64_t id);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::uint64_t, std::shared_ptr<PassState>> m_passes;
    std::uint64_t m_next_id = 0;
    std::uint64_t m_erases = 0;
    bool m_closed = false; // From an erase's start to its end.
};

}
