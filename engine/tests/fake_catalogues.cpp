#include "fake_catalogues.h"
#include <algorithm>
#include <nlohmann/json.hpp>

namespace fenk::engine::testing {

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The citing works, by OpenAlex id, with the works they cite.
std::map<std::string, std::vector<std::string>> const reference_lists = [] {
    std::map<std::string, std::vector<std::string>> lists
        = { { "W100", { "W1", "W2", "W3" } }, { "W300", { "W1", "W4" } } };
    for (int index = 201; index <= 260; ++index)
        lists["W200"].push_back("W" + std::to_string(index));
    return lists;
}();

std::map<std::string, std::string> const citing_dois
    = { { "10.1000/citing", "W100" }, { "10.1000/citing-too", "W300" }, { "10.1000/partial", "W200" } };

json citing_work(std::string const& id)
{
    auto cited = json::array();
    for (auto const& work : reference_lists.at(id))
        cited.push_back("https://openalex.org/" + work);
    return { { "id", "https://openalex.org/" + id }, { "display_name", "Citing " + id },
        { "referenced_works", std::move(cited) } };
}

// Work "Wn": "Work n" from the year 2000 + n with the DOI 10.1000/wn; W3 has no title.
json cited_work(std::string const& id)
{
    auto const number = std::stoi(id.substr(1));
    if (id == "W3")
        return { { "id", "https://openalex.org/W3" }, { "display_name", nullptr } };
    return { { "id", "https://openalex.org/" + id }, { "display_name", "Work " + std::to_string(number) },
        { "doi", "https://doi.org/10.1000/w" + std::to_string(number) }, { "publication_year", 2000 + number },
        { "authorships", { { { "author", { { "display_name", "Author " + std::to_string(number) } } } } } },
        { "primary_location", { { "source", { { "display_name", "Venue " + std::to_string(number) } } } } },
        { "cited_by_count", number * 10 } };
}

}

FakeCatalogues::FakeCatalogues()
{
    m_server.Get(R"(/cr/works/(.+))", [this](httplib::Request const& request, httplib::Response& response) {
        ++requests;
        auto const doi = request.matches[1].str();
        if (doi == "10.1000/known")
            response.set_content(R"({"status": "ok", "message": {"DOI": "10.1000/known",
                "title": ["Known Work"], "author": [{"given": "Ada", "family": "Lovelace"}],
                "issued": {"date-parts": [[2020]]}, "container-title": ["Journal of Fakes"],
                "is-referenced-by-count": 3}})",
                "application/json");
        else if (doi.ends_with("broken"))
            response.status = 503;
        else if (doi == "10.1000/slow")
            std::this_thread::sleep_for(3000ms);
        else
            response.status = 404;
    });
    m_server.Get(R"(/oa/works/doi:(.+))", [this](httplib::Request const& request, httplib::Response& response) {
        ++requests;
        auto const doi = request.matches[1].str();
        if (doi == "10.1000/known")
            response.set_content(R"({"id": "https://openalex.org/W1", "display_name": "Known Work",
                "cited_by_count": 9, "open_access": {"oa_url": "https://example.org/known.pdf"}})",
                "application/json");
        else if (doi == "10.1000/openalex-only")
            response.set_content(R"({"id": "https://openalex.org/W2", "display_name": "From OpenAlex",
                "publication_year": 2018, "authorships": [{"author": {"display_name": "Grace Hopper"}}]})",
                "application/json");
        else if (auto const citing = citing_dois.find(doi); citing != citing_dois.end())
            response.set_content(citing_work(citing->second).dump(), "application/json");
        else
            response.status = 404;
    });
    m_server.Get(R"(/oa/works/(W\d+))", [this](httplib::Request const& request, httplib::Response& response) {
        ++requests;
        auto const id = request.matches[1].str();
        if (reference_lists.contains(id))
            response.set_content(citing_work(id).dump(), "application/json");
        else
            response.status = 404;
    });
    m_server.Get("/oa/works", [this](httplib::Request const& request, httplib::Response& response) {
        ++requests;
        auto const filter = request.get_param_value("filter");
        if (!filter.starts_with("openalex:") || request.get_param_value("per-page") != "50") {
            response.status = 400;
            return;
        }
        if (filter.find("W251") != std::string::npos) {
            response.status = 503;
            return;
        }
        auto results = json::array();
        std::size_t from = 9;
        while (from < filter.size()) {
            auto end = filter.find('|', from);
            end = end == std::string::npos ? filter.size() : end;
            results.push_back(cited_work(filter.substr(from, end - from)));
            from = end + 1;
        }
        std::ranges::reverse(results); // The catalogue's order is not the list's.
        response.set_content(json { { "results", results } }.dump(), "application/json");
    });
    m_server.Get("/oa/sources", [this](httplib::Request const& request, httplib::Response& response) {
        ++requests;
        {
            std::lock_guard lock(m_mutex);
            m_source_search = request.params;
        }
        if (request.get_param_value("search") == "broken") {
            response.status = 503;
            return;
        }
        response.set_content(R"json({"results": [
            {"id": "https://openalex.org/S1", "display_name": "Journal of Machine Learning Research",
             "issn": ["1532-4435"], "type": "journal"},
            {"id": "https://openalex.org/S2", "display_name": "Machine Learning", "type": "journal",
             "issn": ["0885-6125", "1573-0565"], "summary_stats": {"h_index": 150},
             "homepage_url": "javascript:alert(1)",
             "topics": [{"field": {"display_name": "Computer Science"}}, {"field": {"display_name": "Computer Science"}},
                        {"field": {"display_name": "Mathematics"}}, {"field": {"display_name": "Decision Sciences"}},
                        {"field": {"display_name": "Engineering"}}]},
            {"id": "https://openalex.org/S3", "display_name": "annual meeting of the acl", "type": "conference"},
            {"display_name": "No id"}
        ]})json",
            "application/json");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
}

httplib::Params FakeCatalogues::last_source_search()
{
    std::lock_guard lock(m_mutex);
    return m_source_search;
}

FakeCatalogues::~FakeCatalogues()
{
    m_server.stop();
    m_thread.join();
}

std::map<std::string, std::string> FakeCatalogues::environment() const
{
    auto const base = "http://127.0.0.1:" + std::to_string(m_port);
    return { { "FENK_ENABLE_NETWORK_CATALOGS", "1" }, { "FENK_ENGINE_CROSSREF_URL", base + "/cr/" },
        { "FENK_ENGINE_OPENALEX_URL", base + "/oa" }, { "FENK_ENGINE_NETWORK_TIMEOUT_MS", "1500" } };
}

}
