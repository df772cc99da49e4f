/*
 * Sends one HTTP request with a libcurl easy handle. Every request joins one process-wide share
 * handle, so connections and DNS results are reused across threads, and libcurl's lock callbacks
 * are backed by one mutex per kind of shared data. Header names and values holding control bytes
 * are refused before anything is sent. The result becomes a response when any status arrived,
 * flagged by whether the transfer completed, and otherwise a TimedOut or Unreachable failure.
 */
#include "lib/engine_http.h"
#include <array>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace fenk {

namespace {

// The share handle keeps one connection cache for all requests; curl asks us to lock each kind of shared data.
struct SharedConnections {
    CURLSH* share = nullptr;
    // Indexed by curl_lock_data, so CURL_LOCK_DATA_LAST entries cover every kind libcurl may lock.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

SharedConnections& shared_connections()
{
    // A function-local static runs this initializer once, even under concurrent first calls, and
    // that includes curl_global_init. If curl_share_init fails, share stays null and requests run
    // unshared.
    static SharedConnections* shared = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        auto* s = new SharedConnections; // Lives until exit: requests may run on any thread to the end.
        s->share = curl_share_init();
        if (s->share) {
            // The unary + turns each captureless lambda into the plain function pointer the C
            // callback needs.
            curl_share_setopt(
                s->share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
                    static_cast<SharedConnections*>(user)->locks[data].lock();
                });
            curl_share_setopt(
                s->share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
                    static_cast<SharedConnections*>(user)->locks[data].unlock();
                });
            curl_share_setopt(s->share, CURLSHOPT_USERDATA, s);
            curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
            curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        }
        return s;
    }();
    return *shared;
}

struct CurlEasyDelete {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlListDelete {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Rejects every byte below 0x20 (CR, LF and tab among them) and DEL.
bool is_header_safe(std::string const& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

// Returning fewer bytes than were given would make libcurl abort the transfer with a write error.
size_t append_body(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}

EngineHttpOutcome send_engine_http(EngineHttpRequest const& request)
{
    auto& shared = shared_connections();
    std::unique_ptr<CURL, CurlEasyDelete> curl(curl_easy_init());
    if (!curl)
        return EngineHttpFailure::Unreachable;
    std::unique_ptr<curl_slist, CurlListDelete> headers;
    // curl_slist_append returns the list head, or null on failure; on null the header is silently
    // dropped and the old list kept. The release matters because reset frees the old pointer even
    // when it equals the new one.
    auto add_header = [&](std::string const& line) {
        auto* list = curl_slist_append(headers.get(), line.c_str());
        if (list) {
            (void)headers.release();
            headers.reset(list);
        }
    };
    for (auto const& [name, value] : request.headers) {
        // A line break in a token would smuggle in headers of its own.
        if (!is_header_safe(name) || !is_header_safe(value))
            return EngineHttpFailure::Unreachable;
        add_header(name + ": " + value);
    }
    if (request.json_body)
        add_header("Content-Type: application/json");
    add_header("Expect:"); // No 100-continue round trip on loopback.

    std::string body;
    auto* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    // An empty proxy plus a "*" no-proxy list keeps proxy environment variables from rerouting the
    // request.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    // Keeps libcurl from using signals for timeouts, which is required when requests run on
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_NODELAY, 1L); // A request is a head and a body: send both at once.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // libcurl reads 0 as no timeout, so a zero or negative timeout is raised to 1 ms.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, request.timeout.count())));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    if (shared.share)
        curl_easy_setopt(handle, CURLOPT_SHARE, shared.share);
    if (request.json_body) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // Giving the size first stops libcurl from taking the body's length by searching for a
        // terminating NUL. The body is not copied, so json_body must stay alive through
        // curl_easy_perform.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body->size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.json_body->data());
    } else if (request.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
    }

    CURLcode const code = curl_easy_perform(handle);
    // Stays 0 when no response status line was received.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OK)
        return EngineHttpResponse { status, std::move(body), true };
    // The transfer failed after a status arrived (for example, a timeout mid-body), so the body
    // may be partial and the flag is false.
    if (status != 0)
        return EngineHttpResponse { status, std::move(body), false };
    if (code == CURLE_OPERATION_TIMEDOUT)
        return EngineHttpFailure::TimedOut;
    return EngineHttpFailure::Unreachable;
}

}
