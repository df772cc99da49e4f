#include "agent/events.h"
#include "agent/program_turn.h"
#include "agent/routes.h"
#include "agent/scripts.h"
#include "http/body.h"
#include "log/log.h"

namespace fenk::engine {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// A workspace conversation id holds a whole root path.
constexpr std::size_t conversation_id_limit = 8192;
// A screen's description (a review's memo is already cut at 1,200 characters by the renderer).
constexpr std::size_t app_context_limit = 64 * 1024;
// A question with pasted text and the chat so far.
constexpr std::size_t prompt_limit = 4u << 20;
// How long a turn waits for the one it stopped to end: its program is asked to end, then killed.
constexpr auto previous_turn_wait = 15s;

Result<std::optional<json>> optional_member(json const& body, std::string_view name)
{
    auto const found = body.find(name);
    if (found == body.end() || found->is_null())
        return std::optional<json>();
    return std::optional<json>(*found);
}

Result<std::string> provider_member(json const& body)
{
    auto provider = text_member(body, "provider");
    if (!provider)
        return provider.error();
    if (!is_agent_provider(*provider))
        return Error { "Unknown provider: " + *provider, ErrorKind::Unprocessable };
    return provider;
}

Reply open_session(AgentArea& area, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto id = text_member(*body, "conversationId");
    if (!id)
        return Reply::failure(id.error());
    if (id->empty())
        return Reply::error(400, "conversationId is required");
    if (id->size() > conversation_id_limit)
        return Reply::error(400, "conversationId is too long");
    if (!is_ephemeral_conversation(*id)) {
        if (auto opened = area.conversations.open(*id); !opened)
            return Reply::failure(opened.error(), FailedAs::EngineError);
    }
    return Reply::no_content();
}

Result<TurnRequest> decode_turn(AgentArea& area, std::string const& conversation_id, json const& body)
{
    TurnRequest turn;
    turn.conversation_id = conversation_id;
    auto provider = provider_member(body);
    if (!provider)
        return provider.error();
    turn.provider = *provider;
    auto prompt = text_member(body, "prompt", prompt_limit);
    if (!prompt)
        return prompt.error();
    turn.prompt = *prompt;
    auto turn_id = text_member(body, "turnId");
    if (!turn_id)
        return turn_id.error();
    turn.turn_id = *turn_id;
    auto model = optional_text_member(body, "model");
    if (!model)
        return model.error();
    turn.model = model->value_or("");
    if (auto const attachments = body.find("attachments"); attachments != body.end() && !attachments->is_null()) {
        bool const texts = attachments->is_array()
            && std::all_of(attachments->begin(), attachments->end(), [](json const& item) { return item.is_string(); });
        if (!texts)
            return Error { "attachments must be a list of texts", ErrorKind::InvalidInput };
        turn.attachments = attachments->get<std::vector<std::string>>();
    }
    if (auto const context = body.find("appContext"); context != body.end() && !context->is_null()) {
        if (!context->is_object())
            return Error { "appContext must be an object", ErrorKind::InvalidInput };
        if (context->dump().size() > app_context_limit)
            return Error { "appContext is too large", ErrorKind::InvalidInput };
        turn.app_context = *context;
    }
    if (turn.prompt.empty() && turn.attachments.empty())
        return Error { "prompt is required", ErrorKind::InvalidInput };
    auto web_tools = optional_member(body, "webTools");
    if (*web_tools && !(*web_tools)->is_boolean())
        return Error { "webTools must be true or false", ErrorKind::InvalidInput };
    auto directory = optional_text_member(body, "workingDirectory");
    if (!directory)
        return directory.error();
    if (*directory && !(*directory)->empty()) {
        auto root = open_project_root(area.roots, **directory);
        if (!root)
            return root.error();
        turn.working_directory = **directory;
        turn.root = *root;
    }
    auto program = area.providers.can_run(turn.provider);
    if (!program)
        return program.error();
    turn.program = *program;
    auto config = area.config.current();
    if (!config)
        return config.error();
    turn.web_tools = config->web_access_enabled && !(*web_tools && (*web_tools)->get<bool>() == false);
    return turn;
}

// `answer`: the transcript row of the answer, none for a hidden title turn.
void stream_turn(AgentArea& area, TurnRequest turn, Script script, std::shared_ptr<TurnControl> control,
    std::optional<std::int64_t> answer, StreamWriter& out)
{
    control->start_after_previous(std::chrono::steady_clock::now() + previous_turn_wait);
    auto timing = area.timing;
    if (turn.model == "scripted-slow")
        timing.chunk_pause = 300ms;
    auto const conversation_id = turn.conversation_id;
    TurnRun run(std::move(turn), out, *control, area.sessions, timing, area.evidence, area.venues);
    auto const save = [&](std::string const& text, json const& events, AnswerState state) {
        if (auto saved = area.conversations.save_answer(conversation_id, *answer, text, events, state); !saved)
            log_line("[agent] cannot keep the answer: " + saved.error().text);
    };
    if (answer)
        run.save_answer_with(
            [&](std::string const& text, json const& events) { save(text, events, AnswerState::Streaming); });
    if (area.providers.scripted()) {
        run_script(script, run);
    } else {
        run_program_turn(
            ProgramTurnSetup {
                .program = area.providers.program(run.request().provider),
                .executable = run.request().program,
                .tools_url = area.tools_url,
                .tool_turns = area.tool_turns,
                .library = area.library,
                .host = area.host_tools ? &*area.host_tools : nullptr,
                .conversations = area.conversations,
                .providers = area.providers,
                .private_root = area.private_root,
            },
            run);
    }
    run.conclude();
    area.sessions.end(conversation_id, control);
    auto const reason = control->stop_reason();
    if (answer)
        save(run.answer_text(), run.transcript_events(),
            reason == StopReason::ShuttingDown || reason == StopReason::Erased ? AnswerState::Interrupted
                                                                               : AnswerState::Complete);
}

Reply send_message(AgentArea& area, Request const& request, std::string const& conversation_id)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    if (conversation_id.size() > conversation_id_limit)
        return Reply::error(400, "conversationId is too long");
    auto turn = decode_turn(area, conversation_id, *body);
    if (!turn)
        return Reply::failure(turn.error(), FailedAs::EngineError);
    auto const script = area.providers.scripted() ? choose_script(turn->prompt) : Script::Default;
    if (script == Script::HttpError)
        return Reply::error(500, std::string(scripted_http_error));
    // Held until the stream has ended and its answer is saved: an erase stops the turn (and its program) and waits.
    auto pass = std::make_shared<EraseGate::Pass>(area.gate.enter());
    std::optional<std::int64_t> answer;
    if (!is_ephemeral_conversation(conversation_id)) {
        auto begun = area.conversations.begin_turn(conversation_id, question_of(turn->prompt));
        if (!begun)
            return Reply::failure(begun.error(), FailedAs::EngineError);
        answer = *begun;
    }
    auto control = area.sessions.begin(conversation_id);
    pass->on_stop([control] { control->stop(StopReason::Erased); });
    // Exactly "text/event-stream" (an event stream is UTF-8 anyway): httplib exempts only this exact type from
    // compressing a text reply, and a browser's Accept-Encoding would otherwise hold every event in the encoder.
    auto reply = Reply::streamed("text/event-stream",
        [&area, turn = std::move(*turn), script, control, answer, pass](StreamWriter& out) mutable {
            stream_turn(area, std::move(turn), script, control, answer, out);
        });
    reply.with_header("Cache-Control", "no-cache");
    return reply;
}

Reply answer_permission(AgentArea& area, Request const& request, RouteParams const& params)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto const found = body->find("decision");
    auto const decision = found != body->end() && found->is_string()
        ? parse_permission_decision(found->get<std::string>())
        : std::nullopt;
    if (!decision)
        return Reply::error(422, "decision must be allow, always-allow or deny");
    bool const handled
        = area.sessions.answer(params.find("conversationId")->second, params.find("requestId")->second, *decision);
    return Reply::json({ { "handled", handled } });
}

Reply probe(AgentArea& area, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    std::optional<std::string> provider;
    if (auto const found = body->find("provider"); found != body->end() && !found->is_null()) {
        auto checked = provider_member(*body);
        if (!checked)
            return Reply::failure(checked.error());
        provider = *checked;
    }
    bool force = false;
    if (auto const found = body->find("force"); found != body->end() && !found->is_null()) {
        auto checked = bool_member(*body, "force");
        if (!checked)
            return Reply::failure(checked.error());
        force = *checked;
    }
    return Reply::json(area.providers.statuses(provider, force));
}

Reply list_conversations(AgentArea& area)
{
    auto records = area.conversations.list();
    if (!records)
        return Reply::failure(records.error(), FailedAs::EngineError);
    json list = json::array();
    for (auto const& record : *records)
        list.push_back(conversation_json(record));
    return Reply::json({ { "conversations", list } });
}

Reply transcript(AgentArea& area, std::string const& id)
{
    auto messages = area.conversations.transcript(id);
    if (!messages)
        return Reply::failure(messages.error(), FailedAs::EngineError);
    return Reply::json({ { "messages", *messages } });
}

Reply set_title(AgentArea& area, Request const& request, std::string const& id)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto title = text_member(*body, "title");
    if (!title)
        return Reply::failure(title.error());
    bool custom = true;
    if (auto const found = body->find("custom"); found != body->end() && !found->is_null()) {
        auto checked = bool_member(*body, "custom");
        if (!checked)
            return Reply::failure(checked.error());
        custom = *checked;
    }
    if (auto done = area.conversations.set_title(id, *title, custom); !done)
        return Reply::failure(done.error(), FailedAs::EngineError);
    return Reply::no_content();
}

std::string const& param(RouteParams const& params, std::string_view name) { return params.find(name)->second; }

}

void register_agent_routes(Router& router, AgentArea& area)
{
    register_mcp_route(router, area.tool_turns);
    router.add("GET", "/v1/agent/providers",
        [&area](Request const&, RouteParams const&) { return Reply::json(area.providers.statuses()); });
    router.add("POST", "/v1/agent/probe",
        [&area](Request const& request, RouteParams const&) { return probe(area, request); });
    router.add("GET", "/v1/agent/models",
        [&area](Request const&, RouteParams const&) { return Reply::json(area.providers.models()); });
    router.add("POST", "/v1/agent/sessions",
        [&area](Request const& request, RouteParams const&) { return open_session(area, request); });
    router.add("POST", "/v1/agent/sessions/{conversationId}/messages",
        [&area](Request const& request, RouteParams const& params) {
            return send_message(area, request, param(params, "conversationId"));
        });
    router.add("POST", "/v1/agent/sessions/{conversationId}/interrupt",
        without_body([&area](RouteParams const& params) {
            area.sessions.interrupt(param(params, "conversationId"));
            return Reply::no_content();
        }));
    router.add("POST", "/v1/agent/sessions/{conversationId}/permissions/{requestId}",
        [&area](
            Request const& request, RouteParams const& params) { return answer_permission(area, request, params); });
    router.add("GET", "/v1/agent/conversations",
        [&area](Request const&, RouteParams const&) { return list_conversations(area); });
    router.add("GET", "/v1/agent/conversations/{id}/transcript",
        [&area](Request const&, RouteParams const& params) { return transcript(area, param(params, "id")); });
    router.add("PUT", "/v1/agent/conversations/{id}/title", [&area](Request const& request, RouteParams const& params) {
        return set_title(area, request, param(params, "id"));
    });
    router.add("DELETE", "/v1/agent/conversations/{id}", without_body([&area](RouteParams const& params) {
        if (auto removed = area.conversations.remove(param(params, "id")); !removed)
            return Reply::failure(removed.error(), FailedAs::EngineError);
        return Reply::no_content();
    }));
}

}
