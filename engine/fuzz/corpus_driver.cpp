// Runs the fuzz target over every file of the folders given, for compilers without libFuzzer (g++) and for CI.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size);

int main(int argc, char** argv)
{
    int files = 0;
    for (int index = 1; index < argc; ++index)
        for (auto const& entry : std::filesystem::recursive_directory_iterator(argv[index])) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size());
            ++files;
        }
    std::printf("ran %d inputs\n", files);
    return files > 0 ? 0 : 1;
}
