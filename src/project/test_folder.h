/*
 * A temporary folder for one test, made with mkdtemp and removed with everything beneath it when
 * the object is destroyed. Helpers create folders and files inside it and return their full paths;
 * copying is deleted so that only one object removes the folder.
 */
#pragma once
// A fresh temporary folder for one test, removed with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fenk {

class TestFolder {
public:
    TestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fenk-project-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's own writable
        // buffer.
        char* made = ::mkdtemp(pattern.data());
        m_path = made ? std::filesystem::path(made) : std::filesystem::path();
    }
    ~TestFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TestFolder(TestFolder const&) = delete;
    TestFolder& operator=(TestFolder const&) = delete;

    std::filesystem::path const& path() const { return m_path; }
    std::filesystem::path make_dir(std::string const& relative) const
    {
        // Missing parents are created, and an existing folder is left as it is.
        std::filesystem::create_directories(m_path / relative);
        return m_path / relative;
    }
    std::filesystem::path make_file(std::string const& relative, std::string const& content = {}) const
    {
        auto const file = m_path / relative;
        // Parents are created first, so a nested path such as "paper/figs/plot.pdf" needs one
        // call.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::filesystem::path m_path;
};

}
