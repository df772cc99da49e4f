#pragma once
// What the assistant's engine tests and benchmarks share: files written for a turn, a manuscript folder opened to
// the engine, a permission card answered as the renderer answers it, and what the engine process has written.
#include "running_engine.h"
#include <fstream>
#include <sstream>

namespace fenk::engine::testing {

inline void write_file(std::filesystem::path const& path, std::string const& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Writes a small main.tex into `folder` and authorises the folder as the shell does; answers its canonical root.
inline std::string open_manuscript(RunningEngine& engine, std::filesystem::path const& folder)
{
    write_file(folder / "main.tex", "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n");
    auto const root = std::filesystem::canonical(folder).string();
    if (auto const authorized = engine.shell("/v1/fs/authorize", { { "root", root } });
        !authorized || authorized->status != 200)
        throw std::runtime_error("the engine did not authorise " + root);
    return root;
}

inline nlohmann::json answer_permission(
    RunningEngine& engine, std::string const& conversation, std::string const& request_id, std::string const& decision)
{
    return json_body(engine.renderer("POST", "/v1/agent/sessions/" + conversation + "/permissions/" + request_id,
        nlohmann::json { { "decision", decision } }));
}

// What the process has written with write calls so far (files and pipes; not its sockets).
inline std::int64_t bytes_written(int pid)
{
    std::istringstream io(read_all("/proc/" + std::to_string(pid) + "/io"));
    for (std::string name, value; io >> name >> value;)
        if (name == "wchar:")
            return std::stoll(value);
    return -1;
}

}
