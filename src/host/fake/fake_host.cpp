/*
 * Implements the fakes by recording each call and answering from scripted queues, so a test can
 * set what a dialog returns and then inspect what was asked. Dialog methods count every call in
 * calls. Opener methods fail without recording when fail_with is set, and emitted events are kept
 * under a mutex.
 */
#include "host/fake/fake_host.h"

namespace fenk {

// Takes the next scripted answer, or fallback once the queue is empty, so an unscripted dialog
// behaves as cancelled.
template <typename T> static T pop_or(std::deque<T>& queue, T fallback)
{
    if (queue.empty())
        return fallback;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}

std::optional<std::filesystem::path> FakeDialogs::pick_folder(FileDialogOptions const& options)
{
    folder_titles.push_back(options.title);
    ++calls;
    return pop_or<std::optional<std::filesystem::path>>(folders, std::nullopt);
}

std::optional<std::filesystem::path> FakeDialogs::pick_file(FileDialogOptions const& options)
{
    ++calls;
    asked.push_back({ FileDialogKind::OneFile, options });
    // pick_file and pick_files share the files queue. An empty vector, like an empty queue, means
    // cancelled, and only the first path of a longer entry is returned.
    auto chosen = pop_or<std::vector<std::filesystem::path>>(files, {});
    if (chosen.empty())
        return std::nullopt;
    return chosen.front();
}

std::vector<std::filesystem::path> FakeDialogs::pick_files(FileDialogOptions const& options)
{
    ++calls;
    asked.push_back({ FileDialogKind::SeveralFiles, options });
    return pop_or<std::vector<std::filesystem::path>>(files, {});
}

std::optional<std::filesystem::path> FakeDialogs::save_file(FileDialogOptions const&)
{
    ++calls;
    return pop_or<std::optional<std::filesystem::path>>(saves, std::nullopt);
}

bool FakeDialogs::confirm(MessageDialogOptions const& options)
{
    ++calls;
    shown.push_back(options);
    // Running out of scripted answers declines.
    return pop_or(confirms, false);
}

void FakeDialogs::message(MessageDialogOptions const& options)
{
    ++calls;
    shown.push_back(options);
}

Result<void> FakeOpener::open_url(std::string const& url)
{
    if (fail_with)
        return Error { *fail_with };
    opened_urls.push_back(url);
    return {};
}

Result<void> FakeOpener::reveal_item(std::filesystem::path const& path)
{
    if (fail_with)
        return Error { *fail_with };
    revealed.push_back(path);
    return {};
}

Result<void> FakeOpener::open_path(std::filesystem::path const& path)
{
    if (fail_with)
        return Error { *fail_with };
    opened_paths.push_back(path);
    return {};
}

void FakeHost::emit(std::string_view event, nlohmann::json const& payload)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back({ "", std::string(event), payload });
}

void FakeHost::emit_to(std::string_view window_label, std::string_view event, nlohmann::json const& payload)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back({ std::string(window_label), std::string(event), payload });
}

std::vector<RecordedEvent> FakeHost::events() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so a test can read it while other threads still emit.
    return m_events;
}

int FakeHost::run()
{
    if (on_ready)
        on_ready();
    if (on_exit)
        on_exit();
    // on_ready may call request_exit. The code it sets is read only after both callbacks, and is 0
    // when none was set.
    return exit_code.value_or(0);
}

}
