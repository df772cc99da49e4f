// Assistant turns through the real engine in scripted mode: the event stream as the renderer reads it, permission
// answers that really edit the project, interrupts and disconnects, and what the conversation keeps.
#include "running_engine.h"
#include "turn_stream.h"
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace fenk::engine::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The smallest valid turn body: codex provider, a prompt and a turn id (default "turn-1").
json turn(std::string const& prompt, std::string const& turn_id = "turn-1")
{
    return { { "provider", "codex" }, { "prompt", prompt }, { "turnId", turn_id } };
}

// Members are built in declaration order and destroyed in reverse, so both folders exist before
// the engine starts and outlive it when it stops.
struct ScriptedEngine {
    TemporaryFolder data { "agent-data" };
    TemporaryFolder project { "agent-project" };
    RunningEngine engine { data.path, { { "FENK_ENGINE_SCRIPTED_AGENT", "1" } } };

    int port() { return engine.port; }
    // Uses EXPECT rather than ASSERT because this is a helper; a failed authorisation is reported
    // while the test still receives the root.
    std::string open_project(std::string const& main_tex)
    {
        std::ofstream(project.path / "main.tex") << main_tex;
        auto const root = std::filesystem::canonical(project.path).string();
        EXPECT_EQ(engine.shell("/v1/fs/authorize", { { "root", root } })->status, 200);
        return root;
    }
    json answer(std::string const& conversation, std::string const& request_id, std::string const& decision)
    {
        return json_body(engine.renderer("POST", "/v1/agent/sessions/" + conversation + "/permissions/" + request_id,
            json { { "decision", decision } }));
    }
};

}

TEST(AgentStream, streams_the_default_script_as_one_data_line_per_block_with_the_turn_id_in_every_envelope)
{
    ScriptedEngine scripted;
    // The id a workspace panel makes: "/" and ":" encoded inside one segment.
    std::string const conversation = "chat-workspace:/a/paper-0b8e";
    TurnStream stream(
        scripted.port(), "chat-workspace%3A%2Fa%2Fpaper-0b8e", turn("What do my papers say about graph transformers?"));

    auto kinds = stream.kinds();
    // std::unique collapses only adjacent duplicates, so runs of streamed chunks count once while
    // the order of the different kinds is kept.
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end()); // Chunks in a row count once.
    EXPECT_EQ(kinds,
        (std::vector<std::string> {
            "thinking-start", "progress", "tool-use-start", "tool-result", "stream-message", "final-message", "done" }))
        << stream.raw();
    auto const raw = stream.raw();
    // Each data line ends with a bare newline only; no carriage return appears anywhere in the
    // stream.
    EXPECT_EQ(raw.find('\r'), std::string::npos);
    EXPECT_EQ(stream.status(), 200);
    std::string streamed;
    for (auto const& envelope : stream.envelopes()) {
        EXPECT_EQ(envelope["conversationId"], conversation);
        EXPECT_EQ(envelope["turnId"], "turn-1");
        if (envelope["event"]["kind"] == "stream-message") {
            EXPECT_LE(
                envelope["event"]["text"].get<std::string>().size(), 24u + 6); // 24 characters; “ and ” take 3 bytes.
            streamed += envelope["event"]["text"];
        }
    }
    auto const final_message = stream.wait_for("final-message");
    // The final message has to equal the chunks joined in order, so no chunk is lost, repeated or
    // reordered.
    EXPECT_EQ(final_message["text"], streamed);
    EXPECT_TRUE(streamed.starts_with(
        "Scripted answer\n\nYou asked: \u201cWhat do my papers say about graph transformers?\u201d."));
    EXPECT_EQ(stream.wait_for("tool-use-start")["args"], R"({"query":"What do my papers say about"})"_json);
    EXPECT_EQ(stream.wait_for("done")["usage"]["input_tokens"], 8);

    // The conversation is now listed, and its transcript merges the chunks into one event.
    auto const listed = json_body(scripted.engine.renderer("GET", "/v1/agent/conversations"));
    ASSERT_EQ(listed["conversations"].size(), 1u);
    EXPECT_EQ(listed["conversations"][0]["id"], conversation);
    // The listed conversation has no title field at all.
    EXPECT_FALSE(listed["conversations"][0].contains("title"));
    auto const transcript = json_body(
        scripted.engine.renderer("GET", "/v1/agent/conversations/chat-workspace%3A%2Fa%2Fpaper-0b8e/transcript"));
    ASSERT_EQ(transcript["messages"].size(), 2u);
    EXPECT_EQ(
        transcript["messages"][0], R"({"role":"user","text":"What do my papers say about graph transformers?"})"_json);
    EXPECT_EQ(transcript["messages"][1]["text"], streamed);
    // Seven events: one for each kind in the list above, since the transcript merges the
    // stream-message chunks into one.
    EXPECT_EQ(transcript["messages"][1]["events"].size(), 7u);
}

TEST(AgentStream, applies_the_edit_on_allow_and_leaves_the_file_alone_on_deny)
{
    ScriptedEngine scripted;
    auto const root = scripted.open_project("\\documentclass{article}\n\\begin{document}\nHi\n\\end{document}\n");
    // The [[script:permission]] directive makes the scripted turn propose an edit to main.tex and
    // wait for an answer.
    auto body = turn("Tidy up [[script:permission]]");
    body["workingDirectory"] = root;

    {
        TurnStream stream(scripted.port(), "chat-allow", body);
        auto const request = stream.wait_for("permission-request");
        ASSERT_TRUE(request.is_object());
        EXPECT_EQ(request["title"], "Edit main.tex?");
        EXPECT_EQ(
            request["scope"], (json { { "kind", "workspace-file-write" }, { "root", root }, { "path", "main.tex" } }));
        EXPECT_EQ(request["diff"]["addedLines"], 1);
        // An unknown id is not an error: it answers handled:false.
        EXPECT_EQ(scripted.answer("chat-allow", "perm_unknown", "allow"), R"({"handled":false})"_json);
        EXPECT_EQ(scripted.answer("chat-allow", request["id"], "allow"), R"({"handled":true})"_json);
        // Each request can be answered only once; a second allow answers handled:false.
        EXPECT_EQ(scripted.answer("chat-allow", request["id"], "allow"), R"({"handled":false})"_json);
        EXPECT_EQ(stream.kinds(),
            (std::vector<std::string> { "tool-use-start", "permission-request", "tool-result", "activity",
                "stream-message", "stream-message", "final-message", "done" }));
        EXPECT_EQ(stream.wait_for("activity")["data"]["result"], "written");
        EXPECT_EQ(stream.wait_for("final-message")["text"], "I added one comment line to main.tex.");
    }
    // Allow really writes the file: one comment line is inserted after \documentclass, matching
    // addedLines 1.
    EXPECT_EQ(read_all(scripted.project.path / "main.tex"),
        "\\documentclass{article}\n% Edited by the scripted assistant\n\\begin{document}\nHi\n\\end{document}\n");

    auto const before = read_all(scripted.project.path / "main.tex");
    TurnStream stream(scripted.port(), "chat-deny", body);
    auto const request = stream.wait_for("permission-request");
    EXPECT_EQ(scripted.answer("chat-deny", request["id"], "deny"), R"({"handled":true})"_json);
    auto const result = stream.wait_for("tool-result");
    // On deny the tool result is flagged as an error carrying the denial, and the assistant
    // reports the file unchanged.
    EXPECT_EQ(result["isError"], true);
    EXPECT_EQ(result["result"], R"({"error":"Permission denied by the user"})"_json);
    EXPECT_EQ(stream.wait_for("final-message")["text"], "I left main.tex unchanged.");
    EXPECT_EQ(stream.last_kind(), "done");
    EXPECT_EQ(read_all(scripted.project.path / "main.tex"), before);

    // A decision outside allow, always-allow and deny is refused with 422 before any request id is
    // looked up, so even the unknown perm_x gets this detail.
    auto const wrong = scripted.engine.renderer(
        "POST", "/v1/agent/sessions/chat-deny/permissions/perm_x", json { { "decision", "maybe" } });
    EXPECT_EQ(wrong->status, 422);
    EXPECT_EQ(json_body(wrong)["detail"], "decision must be allow, always-allow or deny");
}

TEST(AgentStream, an_interrupt_ends_a_waiting_turn_with_an_interrupted_done_and_denies_its_request)
{
    ScriptedEngine scripted;
    auto const root = scripted.open_project("\\section{One}\n");
    auto body = turn("[[script:permission]]");
    body["workingDirectory"] = root;
    TurnStream stream(scripted.port(), "chat-stop", body);
    auto const request = stream.wait_for("permission-request");
    ASSERT_TRUE(request.is_object());

    // The card would wait far longer than the stream is waited for: the turn ends on the interrupt, not on the card.
    EXPECT_EQ(scripted.engine.renderer("POST", "/v1/agent/sessions/chat-stop/interrupt", json::object())->status, 204);
    // There is no tool-result: the pending request is dropped, not answered.
    EXPECT_EQ(stream.kinds(), (std::vector<std::string> { "tool-use-start", "permission-request", "done" }));
    EXPECT_EQ(stream.wait_for("done")["usage"], R"({"interrupted":true})"_json);
    // The interrupt denied the request, so a late allow is unhandled and main.tex is left as it
    // was.
    EXPECT_EQ(scripted.answer("chat-stop", request["id"], "allow"), R"({"handled":false})"_json);
    EXPECT_EQ(read_all(scripted.project.path / "main.tex"), "\\section{One}\n");
    // Nothing runs any more: an interrupt still answers 204.
    EXPECT_EQ(scripted.engine.renderer("POST", "/v1/agent/sessions/chat-stop/interrupt", json::object())->status, 204);
}

TEST(AgentStream, a_closed_connection_cancels_the_turn_and_its_pending_request)
{
    ScriptedEngine scripted;
    auto const root = scripted.open_project("\\section{One}\n");
    auto body = turn("[[script:permission]]");
    body["workingDirectory"] = root;
    // Returns JSON null while no conversation is listed, so it can be compared before and after
    // the turn ends.
    auto const updated_at = [&] {
        auto const listed = json_body(scripted.engine.renderer("GET", "/v1/agent/conversations"));
        return listed["conversations"].empty() ? json() : listed["conversations"][0]["updatedAt"];
    };
    std::string request_id;
    json started_at;
    {
        TurnStream stream(scripted.port(), "chat-gone", body);
        request_id = stream.wait_for("permission-request")["id"];
        // Read after the permission request arrives, so the conversation is already listed and
        // carries the turn's start time.
        started_at = updated_at(); // Listed from the turn's start.
        // The stream's connection closes without any interrupt request.
        stream.disconnect();
    }
    // The engine notices without writing; the request is no longer pending once it has, and the turn's end stamps
    // the conversation.
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         updated_at() == started_at && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(50ms);
    // Once updatedAt changed, the turn has ended and its request is no longer pending, so allow is
    // unhandled and the file is untouched.
    auto const answered = scripted.answer("chat-gone", request_id, "allow");
    EXPECT_EQ(answered, R"({"handled":false})"_json);
    EXPECT_EQ(read_all(scripted.project.path / "main.tex"), "\\section{One}\n");
    // The transcript keeps what was sent before the page went away.
    auto const transcript = json_body(scripted.engine.renderer("GET", "/v1/agent/conversations/chat-gone/transcript"));
    ASSERT_EQ(transcript["messages"].size(), 2u);
    // The two events streamed before the disconnect are kept: tool-use-start and
    // permission-request.
    EXPECT_EQ(transcript["messages"][1]["events"].size(), 2u);
}

TEST(AgentStream, refuses_a_turn_before_the_stream_with_a_json_detail)
{
    TemporaryFolder const data("agent-refusals");
    // claude=not-installed makes the scripted engine report Claude as missing, giving the 503 case
    // below.
    RunningEngine engine(data.path,
        { { "FENK_ENGINE_SCRIPTED_AGENT", "1" }, { "FENK_ENGINE_SCRIPTED_PROVIDERS", "claude=not-installed" } });
    struct Case {
        json body;
        int status;
        std::string detail;
    };
    // Each case is refused before any stream starts, with its own status and JSON detail. The data
    // folder is used as a working directory that was never authorised.
    Case const cases[] = {
        { { { "provider", "gemini" }, { "prompt", "hi" }, { "turnId", "t" } }, 422, "Unknown provider: gemini" },
        { { { "provider", "codex" }, { "turnId", "t" } }, 400, "prompt is required" },
        { { { "provider", "codex" }, { "prompt", "hi" } }, 400, "turnId is required" },
        { { { "provider", "codex" }, { "prompt", "hi" }, { "turnId", "t" },
              { "workingDirectory", data.path.string() } },
            403, "project root is not open" },
        { { { "provider", "claude" }, { "prompt", "hi" }, { "turnId", "t" } }, 503,
            "Claude is not available: it is not installed" },
        { { { "provider", "codex" }, { "prompt", "[[script:http-error]]" }, { "turnId", "t" } }, 500,
            "The scripted provider failed before streaming." },
    };
    for (auto const& c : cases) {
        auto const reply = engine.renderer("POST", "/v1/agent/sessions/chat-x/messages", c.body);
        EXPECT_EQ(reply->status, c.status) << c.body;
        EXPECT_EQ(json_body(reply)["detail"], c.detail);
    }
    auto const providers = json_body(engine.renderer("GET", "/v1/agent/providers"));
    // Index 1 is Claude; its detail names the missing program.
    EXPECT_EQ(providers[1],
        R"({"provider":"claude","id":"claude","installed":false,"authenticated":false,"status":"not-installed","detail":"claude was not found on PATH"})"_json);
    EXPECT_EQ(json_body(engine.renderer("GET", "/v1/agent/models")).size(), 2u); // Codex's two scripted models.
}

TEST(AgentProviders, reports_programs_missing_from_path_as_not_installed_without_the_scripted_provider)
{
    TemporaryFolder const data("agent-detect");
    // A PATH that finds nothing, and no scripted agent, so codex is detected for real and found
    // missing.
    RunningEngine engine(data.path, { { "PATH", "/nonexistent" } });
    auto const statuses
        = json_body(engine.renderer("POST", "/v1/agent/probe", json { { "provider", "codex" }, { "force", true } }));
    EXPECT_EQ(statuses,
        R"([{"provider":"codex","id":"codex","installed":false,"authenticated":false,"status":"not-installed","detail":"codex was not found on PATH"}])"_json);
    // With no provider installed there are no models, so the list is an empty array rather than an
    // error.
    EXPECT_EQ(json_body(engine.renderer("GET", "/v1/agent/models")), json::array());
    auto const refused = engine.renderer("POST", "/v1/agent/sessions/chat-x/messages", turn("hi"));
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(json_body(refused)["detail"], "Codex is not available: it is not installed");
}

TEST(AgentStream, the_scripted_venue_turn_proposes_catalogue_venues_matching_the_title_first)
{
    ScriptedEngine scripted; // With the venue catalogue shipped beside the engine.
    // "venue-agent%3Am_1" is the encoded id "venue-agent:m_1"; the prompt gives the manuscript
    // title that the venue script matches.
    TurnStream stream(scripted.port(), "venue-agent%3Am_1",
        turn("Reply with ONLY a single JSON object.\nManuscript title: Journal of Machine Learning Research\n"));
    // The tool result reports one catalogue match for the title.
    EXPECT_EQ(stream.wait_for("tool-result")["result"], R"({"candidates": 1})"_json);
    auto const reply = json::parse(stream.wait_for("final-message")["text"].get<std::string>());
    auto const& candidates = reply["candidates"];
    // Three candidates: the title match first with confidence 0.5, then two other venues, none of
    // them with a deadline.
    ASSERT_EQ(candidates.size(), 3u) << reply;
    EXPECT_EQ(candidates[0]["venueId"], "jmlr");
    EXPECT_EQ(candidates[0]["venueName"], "Journal of Machine Learning Research");
    EXPECT_EQ(candidates[0]["kind"], "Journal");
    EXPECT_EQ(candidates[0]["confidence"], 0.5);
    for (auto const& candidate : candidates)
        EXPECT_FALSE(candidate.contains("deadline")) << candidate;
    EXPECT_NE(candidates[1]["venueId"], "jmlr");
}

TEST(AgentStream, a_turn_killed_mid_answer_keeps_the_question_and_the_streamed_part_marked_interrupted)
{
    TemporaryFolder const data("agent-killed");
    // The same environment is used for the restart so the transcript is read under the same
    // configuration.
    std::map<std::string, std::string> const scripted { { "FENK_ENGINE_SCRIPTED_AGENT", "1" } };
    std::string saved_before_the_kill, streamed_at_the_kill;
    {
        RunningEngine engine(data.path, scripted);
        TurnStream stream(engine.port, "chat-killed", turn("Summarise my library [[script:slow]]"));
        // Killed once the engine has saved part of the answer, as it does every so often while the answer streams.
        for (auto deadline = std::chrono::steady_clock::now() + 60s;
             saved_before_the_kill.size() < 40 && std::chrono::steady_clock::now() < deadline;) {
            auto const saved = json_body(engine.renderer("GET", "/v1/agent/conversations/chat-killed/transcript"));
            // Saved text is taken only once both the question and a text-bearing answer exist.
            if (saved["messages"].size() == 2 && saved["messages"][1]["text"].is_string())
                saved_before_the_kill = saved["messages"][1]["text"];
            std::this_thread::sleep_for(20ms);
        }
        // How the shell stops the engine, and so what quitting during an answer does.
        engine.process.signal(SIGKILL);
        // wait() gives the negative signal number when the process was killed by that signal.
        EXPECT_EQ(engine.process.wait(), -SIGKILL);
        auto const kinds = stream.kinds();
        EXPECT_EQ(std::ranges::count(kinds, "done"), 0) << "killed mid-answer";
        // Captured after the kill, so it holds every chunk the stream delivered.
        streamed_at_the_kill = stream.streamed_so_far();
    }
    ASSERT_GE(saved_before_the_kill.size(), 40u);

    RunningEngine restarted(data.path, scripted);
    auto const listed = json_body(restarted.renderer("GET", "/v1/agent/conversations"));
    ASSERT_EQ(listed["conversations"].size(), 1u) << listed;
    EXPECT_EQ(listed["conversations"][0]["id"], "chat-killed");
    auto const transcript = json_body(restarted.renderer("GET", "/v1/agent/conversations/chat-killed/transcript"));
    ASSERT_EQ(transcript["messages"].size(), 2u) << transcript;
    EXPECT_EQ(transcript["messages"][0], R"({"role":"user","text":"Summarise my library [[script:slow]]"})"_json);
    auto const& answer = transcript["messages"][1];
    EXPECT_EQ(answer["role"], "assistant");
    // The restart marks the partial answer as interrupted.
    EXPECT_EQ(answer["interrupted"], true);
    // Kept as it streamed: all that was saved before the kill, nothing that never arrived.
    auto const kept = answer["text"].get<std::string>();
    // saved_before_the_kill is a prefix of kept, which is a prefix of streamed_at_the_kill: no
    // saved part is lost and nothing is invented.
    EXPECT_TRUE(kept.starts_with(saved_before_the_kill)) << kept;
    EXPECT_TRUE(streamed_at_the_kill.starts_with(kept)) << kept;
    ASSERT_FALSE(answer["events"].empty());
    // The last event records the cut-off answer as an error, in place of a done event.
    EXPECT_EQ(answer["events"].back(),
        R"({"kind":"error","message":"stream interrupted: the engine stopped before the answer was complete"})"_json);
}
