#include "agent/program_prompt.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

TEST(ProgramPrompt, names_the_attachments_and_the_screen_after_the_users_text)
{
    TurnRequest chat;
    chat.prompt = "Plan my week";
    EXPECT_EQ(program_prompt(chat), "Plan my week");

    chat.app_context = { { "surface", "plan" }, { "currentManuscript", { { "title", "Graphs" } } } };
    EXPECT_EQ(program_prompt(chat),
        "Plan my week\n\n<app_context>\nWhat the user has on screen in Fenk right now (get_current_app_context answers "
        "the same):\n{\"currentManuscript\":{\"title\":\"Graphs\"},\"surface\":\"plan\"}\n</app_context>");

    // A message with only an attachment still says what to do with it.
    TurnRequest attached;
    attached.attachments = { "/home/u/figure.png", "/home/u/notes.txt" };
    EXPECT_EQ(program_prompt(attached),
        "<attached_files>\nThe user attached these files to this message. Read one with the tool read_attachment.\n"
        "- /home/u/figure.png\n- /home/u/notes.txt\n</attached_files>");
    attached.root = "/home/u/paper";
    EXPECT_NE(
        program_prompt(attached).find("copy one into the project with import_workspace_attachment"), std::string::npos);
}
