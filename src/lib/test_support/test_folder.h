/*
 * Each TestFolder makes a uniquely named folder under the system temporary directory when built,
 * and deletes it recursively when destroyed, ignoring errors. Its helpers create folders, files
 * and executable shell scripts relative to it, creating parent folders as needed. Copying is
 * forbidden, so only one object removes the folder.
 */
#pragma once
// For tests: a fresh temporary folder, removed with everything in it afterwards, and reading a file back.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fenk {

class TestFolder {
public:
    TestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fenk-test-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the buffer in place; if it fails, the path stays
        // empty.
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
        std::filesystem::create_directories(m_path / relative);
        return m_path / relative;
    }
    std::filesystem::path make_file(std::string const& relative, std::string const& content = {}) const
    {
        auto const file = m_path / relative;
        std::filesystem::create_directories(file.parent_path());
        // A write failure through this temporary stream is not reported.
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    // A /bin/sh script with the execute bit.
    std::filesystem::path make_script(std::string const& relative, std::string const& body) const
    {
        auto const file = make_file(relative, "#!/bin/sh\n" + body);
        // Sets rwxr-xr-x so the script can be run directly.
        std::filesystem::permissions(file,
            std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec
                | std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
        return file;
    }

private:
    std::filesystem::path m_path;
};

// The whole file as bytes; empty if it cannot be read.
inline std::string read_text(std::filesystem::path const& file)
{
    std::ifstream stream(file, std::ios::binary);
    // A file that cannot be opened leaves the stream failed, which gives an empty string.
    return { std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>() };
}

}
