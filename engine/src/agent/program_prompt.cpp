#include "agent/program_prompt.h"
#include "base/text.h"

namespace fenk::engine {

std::string program_prompt(TurnRequest const& turn)
{
    std::string prompt = turn.prompt;
    auto const block = [&prompt](std::string text) {
        if (!prompt.empty())
            prompt += "\n\n";
        prompt += std::move(text);
    };
    if (!turn.attachments.empty()) {
        std::string text = "<attached_files>\nThe user attached these files to this message. Read one with the tool "
                           "read_attachment";
        if (turn.root)
            text += "; copy one into the project with import_workspace_attachment";
        text += ".\n";
        for (auto const& path : turn.attachments)
            text += "- " + path + "\n";
        block(text + "</attached_files>");
    }
    if (turn.app_context.is_object() && !turn.app_context.empty())
        block("<app_context>\nWhat the user has on screen in Fenk right now (get_current_app_context answers the "
              "same):\n"
            + turn.app_context.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n</app_context>");
    return prompt;
}

}
