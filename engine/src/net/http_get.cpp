#include "net/http_get.h"
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace fenk::engine {

namespace {

struct CurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Download {
    std::string body;
    std::size_t limit = 0;
    bool too_large = false;
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& download = *static_cast<Download*>(user);
    auto const length = size * count;
    if (download.body.size() + length > download.limit) {
        download.too_large = true;
        return 0; // Stops the transfer.
    }
    download.body.append(data, length);
    return length;
}

}

Result<HttpResponse> http_get(std::string const& url, HttpGetLimits const& limits)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, CurlCleanup> const handle(curl_easy_init());
    if (!handle)
        return Error { "the HTTP client could not start" };
    std::unique_ptr<curl_slist, ListCleanup> const headers(curl_slist_append(nullptr, "Accept: application/json"));
    Download download { .limit = limits.largest_body };
    char failure[CURL_ERROR_SIZE] = {};
    auto* const curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Fenk/0.1.0 (desktop research workstation)");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // Handler threads must not get SIGALRM from name lookups.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // Any encoding curl can decode.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, failure);
    auto const code = curl_easy_perform(curl);
    if (download.too_large)
        return Error { "the reply is larger than " + std::to_string(limits.largest_body / (1024 * 1024)) + " MiB" };
    if (code != CURLE_OK)
        return Error { failure[0] ? std::string(failure) : std::string(curl_easy_strerror(code)) };
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return HttpResponse { status, std::move(download.body) };
}

std::string percent_encoded(std::string_view text, std::string_view keep)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto const byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~'
            || keep.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

}
