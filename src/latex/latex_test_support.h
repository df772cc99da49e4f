#pragma once
// Temporary folders and small executable scripts for the LaTeX build's tests.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fenk {

class LatexTestFolder {
public:
    LatexTestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fenk-latex-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        m_path = made ? std::filesystem::path(made) : std::filesystem::path();
    }
    ~LatexTestFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    LatexTestFolder(LatexTestFolder const&) = delete;
    LatexTestFolder& operator=(LatexTestFolder const&) = delete;

    std::filesystem::path const& path() const { return m_path; }
    std::filesystem::path make_dir(std::string const& relative) const
    {
        std::filesystem::create_directories(m_path / relative);
        return m_path / relative;
    }
    std::filesystem::path make_file(std::string const& relative, std::string const& content = {}) const
    {
        auto const file = m_path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    // A /bin/sh script with the execute bit.
    std::filesystem::path make_script(std::string const& relative, std::string const& body) const
    {
        auto const file = make_file(relative, "#!/bin/sh\n" + body);
        std::filesystem::permissions(file, std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                | std::filesystem::perms::group_exec | std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
        return file;
    }

private:
    std::filesystem::path m_path;
};

// A small manuscript: \input of one file and \include of another, both in a sub-folder.
inline void write_two_file_project(std::filesystem::path const& root)
{
    std::filesystem::create_directories(root / "chapters");
    std::ofstream(root / "main.tex") << "\\documentclass{article}\n\\begin{document}\nHello from the main file.\n"
                                        "\\input{chapters/intro}\n\\include{chapters/results}\n\\end{document}\n";
    std::ofstream(root / "chapters" / "intro.tex") << "Introduction text.\n";
    std::ofstream(root / "chapters" / "results.tex") << "\\section{Results}\nResults text.\n";
}

inline std::string read_text(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

}
