#include "base/sha256.h"
#include "base/hex.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <span>
#include <unistd.h>

namespace fenk {

Result<std::string> sha256_of_file(std::filesystem::path const& path, std::string const& what)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return os_error(what, errno);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return Error { what + ": no SHA-256 digest available" };
    std::array<std::uint8_t, 65536> buffer;
    for (;;) {
        ssize_t const got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return os_error(what, errno);
        if (got == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
    }
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    return hex_encode(std::span(digest.data(), length));
}

std::string sha256_of_text(std::string_view bytes)
{
    std::array<std::uint8_t, 32> digest {};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return hex_encode(std::span<std::uint8_t const>(digest.data(), length));
}

}
