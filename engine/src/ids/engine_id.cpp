#include "ids/engine_id.h"
#include <algorithm>
#include <array>
#include <mutex>
#include <openssl/rand.h>

namespace fenk::engine {

Result<std::string> new_engine_id(std::string_view prefix)
{
    // Drawn from the random source a block at a time: a large import makes hundreds of thousands of ids, and a call
    // to it per id was a tenth of the time that import took to add a paper.
    static std::mutex mutex;
    static std::array<unsigned char, 4096> pool {};
    static std::size_t used = pool.size();
    std::array<unsigned char, 8> bytes {};
    {
        std::lock_guard guard(mutex);
        if (used + bytes.size() > pool.size()) {
            if (RAND_bytes(pool.data(), static_cast<int>(pool.size())) != 1)
                return Error { "cannot make an id: the random source failed" };
            used = 0;
        }
        std::copy_n(pool.begin() + static_cast<std::ptrdiff_t>(used), bytes.size(), bytes.begin());
        used += bytes.size();
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string id(prefix);
    for (auto const byte : bytes) {
        id += digits[byte >> 4];
        id += digits[byte & 0x0F];
    }
    return id;
}

}
