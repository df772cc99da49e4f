#pragma once
// Crossref under /cr and OpenAlex under /oa on loopback, with canned works shaped like the public replies; counts
// the requests it answers.
//   DOIs: 10.1000/known (both), 10.1000/openalex-only, …broken (503), 10.1000/slow (3 s), others 404.
//   Reference lists: W100 (DOI 10.1000/citing) cites W1, W2 and the untitled W3; W300 (10.1000/citing-too) cites
//   W1 and W4; W200 (10.1000/partial) cites W201…W260, whose second batch of 50 fails with 503.
//   Sources: any search finds S1 (JMLR by ISSN), S2 ("Machine Learning"), S3 ("annual meeting of the acl") and an
//   entry without an id; the search "broken" fails with 503.
#include <atomic>
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace fenk::engine::testing {

class FakeCatalogues {
public:
    FakeCatalogues();
    ~FakeCatalogues();
    // The engine's environment that points both catalogues here, switched on.
    std::map<std::string, std::string> environment() const;
    std::atomic<int> requests = 0;
    // The query parameters of the last source search.
    httplib::Params last_source_search();

private:
    std::mutex m_mutex;
    httplib::Params m_source_search;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

}
