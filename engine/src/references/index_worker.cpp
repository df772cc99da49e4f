#include "references/index_worker.h"
#include "log/log.h"
#include "references/pdf_text.h"
#include <algorithm>

namespace fenk::engine {

IndexWorker::IndexWorker(ReferenceStore& store, EraseGate& gate, ProjectJobRunner run_project)
    : m_store(store)
    , m_gate(gate)
    , m_run_project(std::move(run_project))
{
    if (auto failed = m_store.fail_jobs_left_running(engine_stopped_during_job); !failed)
        log_line("[engine] cannot fail the jobs an earlier run left running: " + failed.error().text);
    if (auto unfinished = m_store.unfinished_jobs())
        m_queue.assign(unfinished->begin(), unfinished->end());
    else
        log_line("[engine] cannot resume indexing jobs: " + unfinished.error().text);
    m_thread = std::jthread([this](std::stop_token stop) { loop(stop); });
}

IndexWorker::~IndexWorker()
{
    m_thread.request_stop();
    m_wake.notify_all();
}

void IndexWorker::enqueue(std::string job_id)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job_id));
    }
    m_wake.notify_one();
}

void IndexWorker::drop_queued()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

void IndexWorker::loop(std::stop_token stop)
{
    while (true) {
        std::string job_id;
        {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait(lock, stop, [&] { return !m_queue.empty(); }))
                return;
            job_id = std::move(m_queue.front());
            m_queue.pop_front();
        }
        run(job_id);
    }
}

static void report(Result<void> written)
{
    if (!written)
        log_line("[engine] cannot record an indexing job: " + written.error().text);
}

// What a job stopped by an erase ends as; the erase then removes it with the rest.
static constexpr char stopped_by_erase[] = "Stopped: everything is being erased";
// What a job stopped as the engine stops waits as, until the next start runs it.
static constexpr char waits_for_start[] = "Waiting for the engine to start again";

void IndexWorker::run_project(Job const& job, EraseGate::Pass const& pass)
{
    report(m_store.update_job(job.id, "running", std::string("Reading the project")));
    auto const done = m_run_project(
        job, [&](std::string const& detail) { report(m_store.update_job(job.id, "running", detail)); },
        [&] { return pass.stopped() || shutting_down(); });
    if (pass.stopped())
        return report(m_store.update_job(job.id, "cancelled", std::string(stopped_by_erase)));
    if (!done && shutting_down())
        return report(m_store.update_job(job.id, "queued", std::string(waits_for_start)));
    report(m_store.update_job(job.id, done ? "completed" : "failed", done ? *done : done.error().text));
}

void IndexWorker::run(std::string const& job_id)
{
    auto const pass = m_gate.enter();
    auto job = m_store.job(job_id);
    if (!job || !*job)
        return;
    if ((*job)->status != "queued" && (*job)->status != "running")
        return; // Run already, by a request that asked to wait for it.
    if ((*job)->kind == "project")
        return run_project(**job, pass);
    if (!(*job)->paper_id || !(*job)->file_path)
        return;
    auto const& paper_id = *(*job)->paper_id;
    auto const& path = *(*job)->file_path;
    report(m_store.update_job(job_id, "running", std::string("Opening the PDF")));
    report(m_store.set_index_status(paper_id, path, "indexing"));
    auto const text = read_pdf_text(path, std::nullopt, [&](int page, int count) {
        if (pass.stopped() || shutting_down())
            return false;
        report(m_store.update_job(
            job_id, "running", "Reading page " + std::to_string(page) + " of " + std::to_string(count)));
        return true;
    });
    if (pass.stopped())
        return report(m_store.update_job(job_id, "cancelled", std::string(stopped_by_erase)));
    if (!text && shutting_down()) {
        report(m_store.set_index_status(paper_id, path, "queued"));
        return report(m_store.update_job(job_id, "queued", std::string(waits_for_start)));
    }
    if (!text) {
        report(m_store.set_index_status(paper_id, path, "failed"));
        report(m_store.update_job(job_id, "failed", text.error().text));
        return;
    }
    auto const quality = text_quality(text->pages);
    auto pages = text->pages;
    if (quality == PdfTextQuality::Unreadable) // Its characters would only make search find nonsense.
        for (auto& page : pages)
            page = { page.page, {}, {} };
    auto const title = quality == PdfTextQuality::Readable || !text->title.empty() ? text->title : std::string();
    if (auto stored = m_store.store_pages(paper_id, path, pages, title, quality); !stored) {
        report(m_store.set_index_status(paper_id, path, "failed"));
        report(m_store.update_job(job_id, "failed", "cannot store the PDF's text: " + stored.error().text));
        return;
    }
    auto const count = static_cast<int>(text->pages.size());
    report(m_store.update_job(job_id, "completed",
        quality == PdfTextQuality::None             ? std::string(no_text_found)
            : quality == PdfTextQuality::Unreadable ? std::string(unreadable_text)
                                                    : "Indexed " + std::to_string(count) + (count == 1 ? " page" : " pages")));
}

}
