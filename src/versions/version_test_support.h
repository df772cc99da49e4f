#pragma once
// For tests: a project folder and an application data folder, and a stand-in for git.
#include "lib/test_support/test_folder.h"
#include "versions/history_store.h"
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fenk {

// A runner whose PATH holds only `folder`, where a script named git stands in for the real one.
inline GitRunner fake_git(std::filesystem::path const& folder, std::string const& script)
{
    std::filesystem::create_directories(folder);
    auto const program = folder / "git";
    std::ofstream(program) << "#!/bin/sh\n" << script;
    ::chmod(program.c_str(), 0755);
    GitRunner runner;
    runner.search_path = folder.string();
    return runner;
}

struct HistoryFixture {
    TestFolder folder;
    std::filesystem::path root = folder.make_dir("paper");
    std::filesystem::path data_dir = folder.make_dir("data");
    std::filesystem::path base_dir = data_dir / "history";
    std::string root_text = root.string();
    GitRunner git;
};

}
