/*
 * Implements the HTTP handlers for the reference library, passage search and indexing jobs, and
 * register_reference_routes binds each one to a method and path. A handler reads the JSON body or
 * the query, validates each member, and calls ReferenceStore, adding Catalogues, IndexWorker or
 * AuthorisedRoots where it needs them. It turns the outcome into a Reply: store failures become
 * engine errors and bad input keeps its own ErrorKind. The handlers that write after slow work
 * (import, by_doi, import_pdf) read the EraseGate's erase count first and compare it once inside
 * the gate; import hands that comparison to the store. reference_json builds the shared paper
 * record, while list and import write their large replies straight as JSON text.
 */
#include "base/base64.h"
#include "base/confine.h"
#include "base/sha256.h"
#include "base/text.h"
#include "http/body.h"
#include "http/request.h"
#include "references/bibtex_parser.h"
#include "references/evidence_json.h"
#include "references/file_encoding.h"
#include "references/job_json.h"
#include "references/pdf_text.h"
#include "references/reference_identity.h"
#include "references/ris_parser.h"
#include "references/routes.h"
#include <algorithm>
#include <filesystem>

namespace fenk::engine {

namespace {

// 200 MiB, the largest file import_pdf accepts; its refusal message quotes the same figure.
constexpr std::uintmax_t largest_pdf = 200ull * 1024 * 1024;

// Optional fields become JSON null rather than being left out, so every record from reference_json
// carries the same keys.
nlohmann::json text_or_null(std::optional<std::string> const& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The numeric counterpart of text_or_null, used for year, counts and page numbers.
template <typename Number> nlohmann::json number_or_null(std::optional<Number> const& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The one paper shape returned by add, get, by_doi, import_pdf and search. pdf_status is derived
// from the pdf_stored flag as "stored" or "missing". Absent optional fields appear as null.
nlohmann::json reference_json(Reference const& paper)
{
    return {
        { "paper_id", paper.paper_id },
        { "title", paper.title },
        { "authors", paper.authors },
        { "year", number_or_null(paper.year) },
        { "venue", text_or_null(paper.venue) },
        { "doi", text_or_null(paper.doi) },
        { "abstract", text_or_null(paper.abstract) },
        { "pdf_status", paper.pdf_stored ? "stored" : "missing" },
        { "citekey", paper.citekey },
        { "cited_by_count", number_or_null(paper.cited_by_count) },
        { "open_access_url", text_or_null(paper.open_access_url) },
        { "index_status", text_or_null(paper.index_status) },
        { "created_at", paper.created_at },
        { "openalex_id", text_or_null(paper.openalex_id) },
        { "manuscript_count", paper.manuscript_count },
        { "text_status", text_or_null(paper.text_status) },
        { "in_library", paper.in_library },
    };
}

// Absent and null both give an empty optional. A present value must be a JSON integer from -100000
// to 100000, so 2020.5 and "2020" are refused, and the later get<int> cannot overflow.
Result<std::optional<int>> optional_int_member(nlohmann::json const& body, std::string_view name)
{
    auto const found = body.find(name);
    if (found == body.end() || found->is_null())
        return std::optional<int>();
    if (!found->is_number_integer() || found->get<std::int64_t>() < -100000 || found->get<std::int64_t>() > 100000)
        return Error { std::string(name) + " must be a whole number", ErrorKind::InvalidInput };
    return std::optional(found->get<int>());
}

// A paper_id chosen by the client is later used as the {id} of routes under /v1/references. It may
// not equal a literal segment such as "abstracts" or "import". It may not start with a dot. It may
// hold only letters, digits, '.', '_' and '-', and at most 200 bytes.
bool usable_client_id(std::string_view id)
{
    static constexpr std::string_view literal_segments[] = { "import", "by-doi", "import-pdf", "search", "export", "abstracts" };
    return !id.empty() && id.size() <= 200 && !id.starts_with(".")
        && std::ranges::find(literal_segments, id) == std::end(literal_segments) && std::ranges::all_of(id, [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
           });
}

Reply list(ReferenceStore& store, Request const& request)
{
    // Written as text: the Library opens with this list, and objects for 10,000 papers took most of a second.
    // "?abstracts=none" leaves the abstracts out, a third of a large library's list: its table opens without them.
    auto const query = request.target.find('?');
    // Abstracts are left out only when "abstracts=none" occurs somewhere after the '?'. A target
    // with no query always gets them.
    bool const abstracts = query == std::string::npos || request.target.find("abstracts=none", query) == std::string::npos;
    // The store hands back ready-made JSON text, which is spliced into the reply without being
    // parsed again.
    auto papers = store.list_json(abstracts);
    if (!papers)
        return Reply::failure(papers.error(), FailedAs::EngineError);
    return Reply::json_written("{\"references\":" + *papers + "}");
}

Reply abstracts(ReferenceStore& store)
{
    // Wraps the store's ready-written abstracts JSON under an "abstracts" key without parsing it.
    auto found = store.abstracts_json();
    if (!found)
        return Reply::failure(found.error(), FailedAs::EngineError);
    return Reply::json_written("{\"abstracts\":" + *found + "}");
}

// Builds one paper's full record. An unknown id gives NotFound. The files, aliases, taken file key
// and entry URL must each load, and the first of them that fails ends the request as an engine
// error.
Reply get(ReferenceStore& store, std::string const& id)
{
    auto paper = store.find(id);
    if (!paper)
        return Reply::failure(paper.error(), FailedAs::EngineError);
    if (!*paper)
        return Reply::failure(Error { "reference not found", ErrorKind::NotFound });
    auto files = store.files(id);
    if (!files)
        return Reply::failure(files.error(), FailedAs::EngineError);
    auto aliases = store.aliases(id);
    if (!aliases)
        return Reply::failure(aliases.error(), FailedAs::EngineError);
    auto file_key = store.taken_file_key(id);
    if (!file_key)
        return Reply::failure(file_key.error(), FailedAs::EngineError);
    auto url = store.entry_url(id);
    if (!url)
        return Reply::failure(url.error(), FailedAs::EngineError);
    // Unlike the null fields of reference_json, url and file_key below are added only when
    // present, so a client has to test whether those keys exist.
    auto record = reference_json(**paper);
    record["citekey_aliases"] = std::move(*aliases);
    if (*url) // A link to the work, open access or not.
        record["url"] = std::move(**url);
    // A taken file key is included only when the store reports one.
    if (*file_key)
        record["file_key"] = std::move(**file_key);
    auto items = nlohmann::json::array();
    for (auto const& file : *files)
        items.push_back({ { "file_id", file.file_id }, { "path", file.path },
            { "page_count", number_or_null(file.page_count) }, { "sha256", file.sha256 }, { "added_at", file.added_at },
            { "index_status", text_or_null(file.index_status) } });
    return Reply::json({ { "paper", std::move(record) }, { "files", std::move(items) } });
}

Reply add(ReferenceStore& store, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    NewReference input;
    auto paper_id = optional_text_member(*body, "paper_id");
    if (!paper_id)
        return Reply::failure(paper_id.error());
    // paper_id is optional. When it is given, it must pass usable_client_id before anything else
    // in the body is read.
    if (*paper_id && !usable_client_id(**paper_id))
        return Reply::failure(
            Error { "paper_id must use only letters, digits, '.', '_' and '-'", ErrorKind::InvalidInput });
    input.paper_id = std::move(*paper_id);
    auto title = text_member(*body, "title");
    if (!title)
        return Reply::failure(title.error());
    input.title = std::move(*title);
    auto authors = text_list_member(*body, "authors");
    if (!authors)
        return Reply::failure(authors.error());
    // A missing authors list becomes an empty list rather than an error.
    input.authors = authors->value_or(std::vector<std::string>());
    auto year = optional_int_member(*body, "year");
    if (!year)
        return Reply::failure(year.error());
    input.year = *year;
    // Each entry pairs a member name with the field it fills, so the three optional texts share
    // one read-and-check loop. An abstract may reach 1 << 20 bytes, 1,048,576, while doi and venue
    // keep longest_text_member.
    std::pair<char const*, std::optional<std::string>*> const texts[]
        = { { "doi", &input.doi }, { "abstract", &input.abstract }, { "venue", &input.venue } };
    for (auto const& [name, target] : texts) {
        // An abstract is bounded as a BibTeX value is.
        auto const longest = name == std::string_view("abstract") ? std::size_t(1u << 20) : longest_text_member;
        auto value = optional_text_member(*body, name, longest);
        if (!value)
            return Reply::failure(value.error());
        *target = std::move(*value);
    }
    auto added = store.add(input);
    if (!added)
        return Reply::failure(added.error(), FailedAs::EngineError);
    // The boolean from store.add goes out as already_in_library, so the same reply shape covers a
    // new paper and one the store already held.
    return Reply::json({ { "paper", reference_json(added->first) }, { "already_in_library", added->second } });
}

Reply remove(ReferenceStore& store, std::string const& id)
{
    // Only a store failure is reported. Otherwise the reply carries no body.
    if (auto removed = store.remove(id); !removed)
        return Reply::failure(removed.error(), FailedAs::EngineError);
    return Reply::no_content();
}

// Text that went through a decoder which did not know its encoding carries U+FFFD where bytes were lost.
bool lost_characters(std::string_view content) { return content.find("\xEF\xBF\xBD") != std::string_view::npos; }

// The length of `bytes` without the character its end cuts in two, when all before that is UTF-8; nullopt for bytes
// that end whole or are not UTF-8.
std::optional<std::size_t> utf8_cut_short(std::string_view bytes)
{
    // A character takes four bytes at most: the first of a cut one is among the last three.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        // Walks back over continuation bytes (top bits 10) to the lead byte. For bytes ending in
        // E2 82, back=1 is a continuation and back=2 finds E2, which announces 3 bytes where only
        // 2 remain. If the prefix is valid UTF-8, the result is size - 2.
        auto const lead = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((lead & 0xC0) == 0x80)
            continue;
        // The lead's high bits give the character's length. When length <= back, the last
        // character is complete, or the last byte is plain ASCII, so the bytes are not simply cut
        // short.
        std::size_t const length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length <= back || !is_valid_utf8(bytes.substr(0, bytes.size() - back)))
            return std::nullopt;
        return bytes.size() - back;
    }
    // Three trailing continuation bytes with no lead among them cannot be one cut character.
    return std::nullopt;
}

// UTF-16 text: a byte-order mark, or a zero in every other byte, as each character of plain text has one.
bool utf16_text(std::string_view bytes)
{
    // A byte-order mark decides at once, whatever follows.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return true;
    auto const sample = bytes.substr(0, 4096);
    // Zeros are counted separately at even and odd offsets within the first 4096 bytes. For
    // example, 100 bytes of ASCII text as little-endian UTF-16 hold 50 zeros at odd offsets, well
    // over the 25 (a quarter of the sample) needed. Samples under 4 bytes never qualify.
    std::size_t zeros[2] = { 0, 0 };
    for (std::size_t at = 0; at < sample.size(); ++at)
        zeros[at % 2] += sample[at] == '\0' ? 1 : 0;
    return sample.size() >= 4 && std::max(zeros[0], zeros[1]) >= sample.size() / 4;
}

// PubMed's MEDLINE text: tags of up to four letters padded to four ("PMID- ", "TI  - "), records without RIS's
// "TY  - " and "ER  - ".
bool medline_text(std::string_view content)
{
    // Answers true at the first line that starts with "PMID-". import only asks after its parsers
    // found no reference, to name the format in the refusal.
    for (std::size_t at = 0; at < content.size();) {
        auto end = content.find('\n', at);
        end = end == std::string_view::npos ? content.size() : end;
        if (content.substr(at, end - at).starts_with("PMID-"))
            return true;
        at = end + 1;
    }
    return false;
}

// Web of Science's own text export: two-letter tags and a blank ("PT J", "AU Roe, J"), records ending in "ER", the
// file in "EF", under a header naming the service ("FN Clarivate Analytics Web of Science").
bool web_of_science_text(std::string_view content)
{
    // Two flags gather over every line. One is a header line that starts "FN " and contains "Web
    // of". The other is a bare "ER" line, which counts only together with a line starting "PT "
    // after a newline.
    bool header = false;
    bool record_end = false;
    for (std::size_t at = 0; at < content.size();) {
        auto end = content.find('\n', at);
        end = end == std::string_view::npos ? content.size() : end;
        auto line = content.substr(at, end - at);
        // Lines from CRLF files lose the trailing '\r' so that "ER" compares equal.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        header = header || (line.starts_with("FN ") && line.find("Web of") != std::string_view::npos);
        record_end = record_end || line == "ER";
        at = end + 1;
    }
    return header || (record_end && content.find("\nPT ") != std::string_view::npos);
}

// Built in one place because import refuses UTF-16 at two points: when decoding fails, and when
// parsing finds nothing.
Error utf16_refusal()
{
    return { "This file is UTF-16 text. Save it as UTF-8 and import it again", ErrorKind::Unprocessable };
}

// The most reasons one reply lists; `skipped_count` still counts them all.
constexpr std::size_t most_reasons = 1000;

// The value of `name` in the request's query ("?format=ris"), as written.
std::optional<std::string> query_value(std::string_view target, std::string_view name)
{
    // Pairs are split on '&' and matched only where the name is followed directly by '='. So
    // "?a=1&format=ris" gives "ris", "formats=x" does not match "format", and a pair with no '='
    // counts as absent.
    auto const query = target.find('?');
    if (query == std::string_view::npos)
        return std::nullopt;
    for (auto at = query + 1; at < target.size();) {
        auto end = target.find('&', at);
        end = end == std::string_view::npos ? target.size() : end;
        auto const pair = target.substr(at, end - at);
        if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
        at = end + 1;
    }
    return std::nullopt;
}

Reply import(ReferenceStore& store, EraseGate& gate, Request const& request)
{
    auto const erases = gate.erases_so_far(); // Parsing a large file takes a while: an erase may come meanwhile.
    // A file may come as its own bytes, the format in the query: a large one then crosses the page without being
    // copied into a JSON text and out of it again.
    bool const raw = request.header("content-type").value_or("").starts_with("application/octet-stream");
    // An octet-stream body is taken whole as the file, with the format read from the query and
    // "auto" when it is absent. Any other content type must be a JSON object that names its
    // format.
    auto body = raw ? Result<nlohmann::json>(nlohmann::json::object()) : parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto format = raw ? Result<std::string>(query_value(request.target, "format").value_or("auto"))
                      : text_member(*body, "format");
    if (!format)
        return Reply::failure(format.error());
    // "auto" defers the choice to sniff_reference_format once the text is decoded.
    if (*format != "bibtex" && *format != "ris" && *format != "auto")
        return Reply::failure(Error { "Unsupported format: " + *format, ErrorKind::Unprocessable });
    // The file's bytes (`content_base64`) let the engine tell its encoding; `content` is text a reader decoded.
    std::string content;
    // bytes is set only when the engine receives the file itself, as a raw body or content_base64.
    // Otherwise content is text the client already decoded, which can be checked only for
    // replacement characters.
    std::optional<std::string> bytes;
    if (raw) {
        bytes = request.body;
    } else if (body->contains("content_base64")) {
        auto encoded = text_member(*body, "content_base64", file_text_member);
        if (!encoded)
            return Reply::failure(encoded.error());
        // Text that is not valid Base64 is InvalidInput, not Unprocessable: the request is
        // malformed, not the file.
        bytes = base64_decode(*encoded);
        if (!bytes)
            return Reply::failure(Error { "content_base64 must be Base64", ErrorKind::InvalidInput });
    }
    std::optional<std::string> cut_short; // Where a file that ends inside a character ends.
    std::vector<std::string> stray_bytes; // Bytes of a UTF-8 file read as Windows-1252, and where.
    if (bytes) {
        // A file cut off inside a character: what comes before it is read.
        if (auto const whole = !is_valid_utf8(*bytes) ? utf8_cut_short(*bytes) : std::nullopt) {
            auto const line
                = std::count(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(*whole), '\n') + 1;
            cut_short = "line " + std::to_string(line)
                + ": the file ends inside a character, as if cut off; it was read up to that character";
            // Dropping the partial character leaves valid UTF-8, since utf8_cut_short answers only
            // when the prefix is valid. The file is then read, with a warning instead of a
            // refusal.
            bytes->resize(*whole);
        }
        auto text = decoded_file_text(*bytes);
        // UTF-16 is named only after decoding has failed, so no file that decoded_file_text
        // accepts is refused here.
        if (!text && utf16_text(*bytes))
            return Reply::failure(utf16_refusal());
        // For a raw body the name comes from the query, percent-decoded, and is empty when missing
        // or badly encoded. Otherwise it is a string "name" member, and empty without one.
        if (!text) {
            // The file's name, as the caller gives it, for a refusal the user can act on.
            auto name = raw ? percent_decode(query_value(request.target, "name").value_or("")).value_or("")
                            : body->contains("name") && (*body)["name"].is_string() ? (*body)["name"].get<std::string>()
                                                                        : std::string();
            return Reply::failure(Error { undecodable_file_message(name, *bytes), ErrorKind::Unprocessable });
        }
        content = std::move(*text);
        stray_bytes = stray_byte_notes(*bytes);
    } else {
        auto text = text_member(*body, "content", file_text_member);
        if (!text)
            return Reply::failure(text.error());
        if (lost_characters(*text))
            return Reply::failure(Error { "This file is not UTF-8 text: some of its characters could not be read. "
                                          "Save it as UTF-8 and import it again",
                ErrorKind::Unprocessable });
        content = std::move(*text);
    }
    // With "auto", a file that cannot be recognised yields no kind and an empty ParsedFile. It
    // then falls through to the explanations below rather than failing at once.
    auto const kind = *format == "auto" ? sniff_reference_format(content) : std::optional(*format);
    // Any kind other than "bibtex" is parsed as RIS.
    auto parsed = !kind ? ParsedFile() : *kind == "bibtex" ? parse_bibtex(content) : parse_ris(content);
    // Byte notes go before the parser's own warnings, and the cut-short note goes after them.
    parsed.warnings.insert(parsed.warnings.begin(), stray_bytes.begin(), stray_bytes.end());
    if (cut_short)
        parsed.warnings.push_back(*cut_short);
    // These checks run only when nothing was parsed, in this order, so each foreign format or
    // encoding gets its own message before the generic one. A file that yielded even one reference
    // is imported whatever else it holds.
    if (parsed.references.empty() && medline_text(content))
        return Reply::failure(Error { "This file holds MEDLINE records, as PubMed saves them, not RIS: save them from "
                                      "PubMed as RIS (or BibTeX) and import that file",
            ErrorKind::Unprocessable });
    if (parsed.references.empty() && web_of_science_text(content))
        return Reply::failure(Error { "This file holds Web of Science records in their own text format, not RIS: "
                                      "export them from Web of Science as BibTeX (or RIS) and import that file",
            ErrorKind::Unprocessable });
    if (parsed.references.empty() && bytes && utf16_text(*bytes))
        return Reply::failure(utf16_refusal());
    if (parsed.references.empty()) {
        // Entries that were there but could not be taken are no file without references.
        std::string detail = parsed.skipped.empty()
            ? "No references found in this file"
            : "No reference in this file could be imported: " + parsed.skipped.front();
        // Three skipped entries give the first reason followed by "; 2 more skipped".
        if (parsed.skipped.size() > 1)
            detail += "; " + std::to_string(parsed.skipped.size() - 1) + " more skipped";
        return Reply::failure(Error { detail, ErrorKind::Unprocessable });
    }
    // The gate is entered only after the slow parsing. Instead of one test here, store.import
    // receives pass.overtaken(erases), which reports whether an erase came after the count was
    // read at the start.
    auto const pass = gate.enter();
    auto imported = store.import(parsed.references, parsed.preambles, [&] { return pass.overtaken(erases); });
    if (!imported)
        return Reply::failure(imported.error(), FailedAs::EngineError);
    // The entries are written as text: built as JSON objects and then dumped, 200,000 of them took seconds.
    std::string items = "[";
    std::int64_t added = 0;
    std::int64_t merged = 0;
    std::int64_t in_file = 0;
    // A non-duplicate is added. A merged duplicate counts as merged. An unmerged duplicate marked
    // in_file repeated an entry of the same file. For 10 entries with 6 added, 1 merged and 2
    // in_file, already_in_library below is 10 - 6 - 1 - 2 = 1.
    for (auto& entry : *imported) {
        added += entry.duplicate ? 0 : 1;
        merged += entry.merged ? 1 : 0;
        in_file += entry.duplicate && !entry.merged && entry.in_file ? 1 : 0;
        // A size of 1 means only "[" has been written, so the first object gets no leading comma.
        items += items.size() == 1 ? "{\"citekey\":" : ",{\"citekey\":";
        items += json_text(std::move(entry.citekey));
        items += !entry.duplicate ? ",\"duplicate\":false,\"paper_id\":"
            : entry.merged        ? ",\"duplicate\":true,\"merged\":true,\"paper_id\":"
                                  : ",\"duplicate\":true,\"paper_id\":";
        items += json_text(std::move(entry.paper_id));
        items += ",\"title\":";
        items += json_text(std::move(entry.title));
        // file_key and repeated_key appear only when they are non-empty, so readers must treat
        // both as optional keys.
        if (!entry.file_key.empty()) {
            items += ",\"file_key\":";
            items += json_text(std::move(entry.file_key));
        }
        if (!entry.repeated_key.empty()) {
            items += ",\"repeated_key\":";
            items += json_text(std::move(entry.repeated_key));
        }
        items += '}';
    }
    items += ']';
    // Lists at most most_reasons entries. skipped_count below still gives the full number of
    // skipped entries.
    auto const listed = [](std::vector<std::string> const& reasons) {
        return json_text(std::vector(
            reasons.begin(), reasons.begin() + static_cast<std::ptrdiff_t>(std::min(reasons.size(), most_reasons))));
    };
    return Reply::json_written("{\"added\":" + std::to_string(added) + ",\"merged\":" + std::to_string(merged)
        + ",\"already_in_library\":"
        + std::to_string(static_cast<std::int64_t>(imported->size()) - added - merged - in_file)
        + ",\"duplicates_in_file\":" + std::to_string(in_file)
        + ",\"imported\":" + items
        + ",\"skipped\":" + listed(parsed.skipped) + ",\"skipped_count\":" + std::to_string(parsed.skipped.size())
        + ",\"warnings\":" + listed(parsed.warnings) + "}");
}

Reply by_doi(ReferenceStore& store, Catalogues const& catalogues, EraseGate& gate, Request const& request)
{
    auto const erases = gate.erases_so_far();
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto text = text_member(*body, "doi");
    if (!text)
        return Reply::failure(text.error());
    // The store lookup and the catalogue lookup both use the normalised form. Text that
    // normalise_doi rejects is Unprocessable, and the message quotes the input.
    auto const doi = normalise_doi(*text);
    if (!doi)
        return Reply::failure(Error { "Not a DOI: " + *text, ErrorKind::Unprocessable });
    // The library is searched by DOI alone, before the catalogues, so a DOI already present is
    // answered even while the catalogues are turned off.
    auto existing = store.find_duplicate({ .doi = doi, .title = {}, .authors = {}, .year = {} });
    if (!existing)
        return Reply::failure(existing.error(), FailedAs::EngineError);
    if (*existing)
        return Reply::json({ { "paper", reference_json(**existing) }, { "already_in_library", true } });
    if (!catalogues.enabled())
        return Reply::failure(
            Error { "DOI lookup needs the online catalogues, which are turned off", ErrorKind::Unavailable });
    auto work = catalogues.work_by_doi(*doi);
    if (!work)
        return Reply::failure(work.error());
    // A DOI the catalogues do not know is not an error: paper is null, already_in_library is
    // false, and nothing is written.
    if (!*work)
        return Reply::json({ { "paper", nullptr }, { "already_in_library", false } });
    auto const pass = gate.enter();
    // Checked after the network lookup: if an erase ran since this request began, it answers
    // Conflict and adds nothing.
    if (pass.overtaken(erases))
        return Reply::failure(Error { erased_meanwhile, ErrorKind::Conflict });
    auto added = store.add(**work); // Found by its DOI again if another request added it meanwhile.
    if (!added)
        return Reply::failure(added.error(), FailedAs::EngineError);
    return Reply::json({ { "paper", reference_json(added->first) }, { "already_in_library", added->second } });
}

std::string first_line(std::string_view text)
{
    // Returns the first non-blank line that genre_line and label_line both reject and that is not
    // a campus line. It is trimmed and cut to at most 200 bytes, and the result is empty when no
    // line qualifies.
    std::size_t at = 0;
    bool after_institution = false;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(at, end - at);
        auto const first = line.find_first_not_of(" \t\r\f");
        if (first == std::string_view::npos) {
            at = end + 1;
            continue;
        }
        // The campus or city under an institution's name ("Los Angeles") is no title either.
        bool const campus = after_institution && std::ranges::count(trim_white_space(line), ' ') <= 1;
        // after_institution is reset on every non-blank line, so only the line directly after an
        // institution name can be taken as its campus. At most one space means one or two words.
        after_institution = institution_line(line);
        if (!genre_line(line) && !label_line(line) && !campus) {
            line = line.substr(first, line.find_last_not_of(" \t\r\f") - first + 1);
            auto cut = std::min<std::size_t>(line.size(), 200);
            // Stepping back while the byte at cut is a continuation byte keeps the cut on a
            // character boundary. A three-byte character at bytes 199 to 201 moves cut from 200 to
            // 199.
            while (cut < line.size() && cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
                --cut;
            return std::string(line.substr(0, cut));
        }
        at = end + 1;
    }
    return {};
}

Reply import_pdf(ReferenceStore& store, Catalogues const& catalogues, EraseGate& gate, Request const& request)
{
    auto const erases = gate.erases_so_far();
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto file_path = path_member(*body, "file_path");
    if (!file_path)
        return Reply::failure(file_path.error());
    std::filesystem::path const path(*file_path);
    std::error_code failure;
    // Only absolute paths to regular files are accepted. A failure to inspect the path reads as
    // not found.
    if (!path.is_absolute() || !std::filesystem::is_regular_file(path, failure))
        return Reply::failure(Error { "file not found", ErrorKind::NotFound });
    if (std::filesystem::file_size(path, failure) > largest_pdf)
        return Reply::failure(Error { "This PDF is larger than 200 MiB", ErrorKind::TooLarge });
    if (!has_pdf_signature(path))
        return Reply::failure(Error { "This file is not a PDF", ErrorKind::Unprocessable });
    // The hash finds a PDF that is already stored before any text is extracted or any catalogue is
    // asked.
    auto sha = sha256_of_file(path, "cannot read the PDF");
    if (!sha)
        return Reply::failure(sha.error());
    auto known = store.find_by_file_hash(*sha);
    if (!known)
        return Reply::failure(known.error(), FailedAs::EngineError);
    if (*known)
        return Reply::json({ { "paper", reference_json(**known) }, { "already_in_library", true } });

    auto const text = read_pdf_text(path, 2);
    // Password protection and oversized pages are reported as errors. Any other read failure gives
    // the same null-paper answer as a PDF that could not be identified.
    if (!text && (text.error().text == password_protected || text.error().text == page_too_large))
        return Reply::failure(text.error());
    if (!text) // Unreadable: "Couldn't identify this PDF".
        return Reply::json({ { "paper", nullptr }, { "already_in_library", false } });
    // The pages are joined with newlines, so find_doi_in_text searches every page that was read.
    std::string joined;
    for (auto const& page : text->pages)
        joined += page.text + "\n";
    NewReference input;
    input.doi = find_doi_in_text(joined);
    // The page's text only where it can be read: mojibake is no title.
    bool const readable = text_quality(text->pages) == PdfTextQuality::Readable;
    // The title is the first non-empty of: the PDF's own title, then first_line of
    // first_page_title, then first_line of the first page's text. The last two are used only when
    // the pages read as Readable.
    input.title = !text->title.empty()               ? text->title
        : readable && !text->first_page_title.empty() ? first_line(text->first_page_title)
        : readable && !text->pages.empty()            ? first_line(text->pages.front().text)
                                                      : std::string();
    input.title = without_controls(input.title);
    // A title that is empty or unreadable once controls are removed falls back to the file name
    // without its extension: "/papers/smith2020.pdf" gives "smith2020".
    if (input.title.empty() || text_quality({ PageText { 1, input.title, {} } }) == PdfTextQuality::Unreadable)
        input.title = path.stem().string();
    input.authors = text->authors;
    input.year = text->year;
    // A catalogue record replaces every field gathered from the PDF, but only when the DOI
    // normalises and the record has a title. A failed lookup is ignored and the PDF's own fields
    // are kept.
    if (input.doi && catalogues.enabled()) {
        // The catalogues' record is better than the PDF's own; without it, import goes on from the PDF.
        if (auto const doi = normalise_doi(*input.doi)) {
            if (auto work = catalogues.work_by_doi(*doi); work && *work && !(*work)->title.empty())
                input = std::move(**work);
        }
    }
    // The duplicate check uses the final fields, whether they came from the catalogue or the PDF,
    // so a paper already present under its DOI or its title and authors is returned rather than
    // added.
    auto duplicate = store.find_duplicate({ .doi = input.doi, .title = input.title, .authors = input.authors,
        .year = input.year });
    if (!duplicate)
        return Reply::failure(duplicate.error(), FailedAs::EngineError);
    if (*duplicate)
        return Reply::json({ { "paper", reference_json(**duplicate) }, { "already_in_library", true } });
    auto const pass = gate.enter();
    // As in by_doi, an erase since the request began turns the add into a Conflict.
    if (pass.overtaken(erases))
        return Reply::failure(Error { erased_meanwhile, ErrorKind::Conflict });
    auto added = store.add(input);
    if (!added)
        return Reply::failure(added.error(), FailedAs::EngineError);
    return Reply::json({ { "paper", reference_json(added->first) }, { "already_in_library", added->second } });
}

Reply search(ReferenceStore& store, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto query = text_member(*body, "query");
    if (!query)
        return Reply::failure(query.error());
    auto top_k = optional_int_member(*body, "top_k");
    // An unreadable top_k and one outside 1 to 100 get the same message. An absent one defaults to
    // 20 below.
    if (!top_k || (*top_k && (**top_k < 1 || **top_k > 100)))
        return Reply::failure(Error { "top_k must be a whole number from 1 to 100", ErrorKind::InvalidInput });
    auto hits = store.search(*query, top_k->value_or(20));
    if (!hits)
        return Reply::failure(hits.error(), FailedAs::EngineError);
    auto items = nlohmann::json::array();
    for (auto const& hit : *hits)
        items.push_back({ { "paper", reference_json(hit.paper) }, { "score", hit.score } });
    return Reply::json({ { "candidates", std::move(items) } });
}

// The passages for a claim ("claim") or a query ("query"), as both routes ask.
Result<std::vector<EvidencePassage>> passages_for(
    ReferenceStore& store, Request const& request, char const* text_name, int default_top_k)
{
    // Shared by search_pages and find_evidence. text_name picks the member that holds the text,
    // and default_top_k (20 for pages, 40 for evidence) applies when top_k is absent.
    auto body = parse_object(request);
    if (!body)
        return body.error();
    auto text = text_member(*body, text_name);
    if (!text)
        return text.error();
    auto top_k = optional_int_member(*body, "top_k");
    if (!top_k || (*top_k && (**top_k < 1 || **top_k > 100)))
        return Error { "top_k must be a whole number from 1 to 100", ErrorKind::InvalidInput };
    // paper_ids is passed on as an optional, absent or not, while a missing include_paper_ids
    // becomes an empty list.
    auto paper_ids = text_list_member(*body, "paper_ids");
    if (!paper_ids)
        return paper_ids.error();
    // The papers the user is looking at (a review's submission too), searched beside the rest.
    auto include = text_list_member(*body, "include_paper_ids");
    if (!include)
        return include.error();
    return store.find_evidence(
        *text, top_k->value_or(default_top_k), *paper_ids, include->value_or(std::vector<std::string>()));
}

Reply search_pages(ReferenceStore& store, Request const& request)
{
    // Page hits send passage.confidence under the name "score", as search does for papers.
    auto passages = passages_for(store, request, "query", 20);
    if (!passages)
        return Reply::failure(passages.error(), FailedAs::EngineError);
    auto hits = nlohmann::json::array();
    for (auto const& passage : *passages)
        hits.push_back({ { "paper_id", passage.paper_id }, { "file_id", passage.file_id },
            { "page_no", passage.page_no }, { "title", passage.title }, { "citekey", passage.citekey },
            { "text", passage.text }, { "score", passage.confidence } });
    return Reply::json({ { "hits", std::move(hits) } });
}

Reply find_evidence(ReferenceStore& store, Request const& request)
{
    // The claim text is read from "claim", up to 40 passages by default, each shaped by
    // evidence_passage_json.
    auto passages = passages_for(store, request, "claim", 40);
    if (!passages)
        return Reply::failure(passages.error(), FailedAs::EngineError);
    auto items = nlohmann::json::array();
    for (auto const& passage : *passages)
        items.push_back(evidence_passage_json(passage));
    return Reply::json({ { "passages", std::move(items) } });
}

Reply export_references(ReferenceStore& store, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto format = text_member(*body, "format");
    if (!format)
        return Reply::failure(format.error());
    if (*format != "bibtex")
        return Reply::failure(Error { "Unsupported export format: " + *format, ErrorKind::Unprocessable });
    auto ids = text_list_member(*body, "paper_ids");
    if (!ids)
        return Reply::failure(ids.error());
    auto records = store.export_records(*ids);
    if (!records)
        return Reply::failure(records.error(), FailedAs::EngineError);
    // Preambles are fetched for the ids the store actually returned rather than the ids requested,
    // so ids that match no record add nothing.
    std::vector<std::string> exported;
    for (auto const& record : *records)
        exported.push_back(record.paper_id);
    auto preambles = store.preambles(exported);
    if (!preambles)
        return Reply::failure(preambles.error(), FailedAs::EngineError);
    // A file for either tool: the user's own may be BibTeX, which knows no `ids`.
    return Reply::json({ { "content", write_bibtex(*records, *preambles, MergedKeys::IdsAndCopies) },
        { "count", records->size() } });
}

Reply citation_metadata(ReferenceStore& store, std::string const& id)
{
    auto paper = store.find(id);
    if (!paper)
        return Reply::failure(paper.error(), FailedAs::EngineError);
    if (!*paper)
        return Reply::failure(Error { "reference not found", ErrorKind::NotFound });
    auto const& found = **paper;
    auto aliases = store.aliases(id);
    if (!aliases)
        return Reply::failure(aliases.error(), FailedAs::EngineError);
    // Generated candidates come first. Merged aliases are appended only when not already among
    // them, so the aliases add no repeats.
    auto candidates = citekey_candidates(found.citekey, found.authors, found.year, found.title);
    for (auto& alias : *aliases) // Keys of entries merged into this paper, which a manuscript may cite already.
        if (std::ranges::find(candidates, alias) == candidates.end())
            candidates.push_back(std::move(alias));
    return Reply::json({ { "citekey_candidates", std::move(candidates) }, { "doi", text_or_null(found.doi) },
        { "paper_id", found.paper_id } });
}

// A stored copy lies in a folder granted as the PDF store or a project root, after links are resolved.
Result<std::filesystem::path> stored_copy(AuthorisedRoots& roots, std::string_view text)
{
    Error const outside { "file is outside the PDF store", ErrorKind::Denied };
    std::filesystem::path const given(text);
    // A relative path is refused as outside before the file system is touched.
    if (!given.is_absolute())
        return outside;
    auto const granted = [&](std::filesystem::path const& path) {
        return roots.root_containing(path, RootKind::PdfStore) || roots.root_containing(path, RootKind::Project);
    };
    std::error_code failure;
    // canonical resolves links, so the root check below sees where the file really is, and a link
    // inside a root that leads elsewhere is refused.
    auto const canonical = std::filesystem::canonical(given, failure);
    if (failure) // Only a path inside a granted folder learns that it is missing.
        return granted(normalise_lexically(given)) ? Error { "file not found", ErrorKind::NotFound } : outside;
    if (!granted(canonical))
        return outside;
    // Checked after the root test, so only paths inside a granted folder learn that they are not
    // regular files.
    if (!std::filesystem::is_regular_file(canonical, failure))
        return Error { "file not found", ErrorKind::NotFound };
    return canonical;
}

Reply index_paper(ReferenceStore& store, IndexWorker& worker, AuthorisedRoots& roots, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto paper_id = text_member(*body, "paper_id");
    if (!paper_id)
        return Reply::failure(paper_id.error());
    auto file_path = path_member(*body, "file_path");
    if (!file_path)
        return Reply::failure(file_path.error());
    // background defaults to true and must be a boolean when given.
    bool background = true;
    if (body->contains("background")) {
        auto flag = bool_member(*body, "background");
        if (!flag)
            return Reply::failure(flag.error());
        background = *flag;
    }
    auto paper = store.find(*paper_id);
    if (!paper)
        return Reply::failure(paper.error(), FailedAs::EngineError);
    if (!*paper)
        return Reply::failure(Error { "reference not found", ErrorKind::NotFound });
    // The file must be a copy inside a granted root and must carry a PDF signature before it is
    // hashed.
    auto path = stored_copy(roots, *file_path);
    if (!path)
        return Reply::failure(path.error());
    if (!has_pdf_signature(*path))
        return Reply::failure(Error { "This file is not a PDF", ErrorKind::Unprocessable });
    auto sha = sha256_of_file(*path, "cannot read the PDF");
    if (!sha)
        return Reply::failure(sha.error());
    // The shell reads back the path it gave, so that is the one recorded.
    auto job = store.queue_indexing(*paper_id, normalise_lexically(*file_path).string(), *sha);
    if (!job)
        return Reply::failure(job.error(), FailedAs::EngineError);
    // In the background the job is queued and its record, as created, is returned. Otherwise
    // worker.run runs it before replying and the job is read again, so the reply shows its state
    // after running.
    if (background) {
        worker.enqueue(job->id);
        return Reply::json(job_json(*job));
    }
    worker.run(job->id);
    auto finished = store.job(job->id);
    // A job that cannot be found after running becomes NotFound. Like a store failure, it is
    // reported as an engine error.
    if (!finished || !*finished)
        return Reply::failure(
            finished ? Error { "job not found", ErrorKind::NotFound } : finished.error(), FailedAs::EngineError);
    return Reply::json(job_json(**finished));
}

Reply get_job(ReferenceStore& store, std::string const& id)
{
    auto job = store.job(id);
    if (!job)
        return Reply::failure(job.error(), FailedAs::EngineError);
    if (!*job)
        return Reply::failure(Error { "job not found", ErrorKind::NotFound });
    return Reply::json(job_json(**job));
}

}

// Each route captures the store and services by reference, so they must outlive every use of the
// router. Literal paths such as /v1/references/abstracts sit beside /v1/references/{id}, and
// usable_client_id refuses ids equal to those literal segments.
void register_reference_routes(Router& router, ReferenceStore& store, IndexWorker& worker, AuthorisedRoots& roots,
    Catalogues const& catalogues, EraseGate& gate)
{
    router.add("GET", "/v1/references", [&store](Request const& request, RouteParams const&) { return list(store, request); });
    router.add("GET", "/v1/references/abstracts", [&store](Request const&, RouteParams const&) { return abstracts(store); });
    router.add(
        "POST", "/v1/references", [&store](Request const& request, RouteParams const&) { return add(store, request); });
    router.add("GET", "/v1/references/{id}",
        [&store](Request const&, RouteParams const& params) { return get(store, params.at("id")); });
    router.add("DELETE", "/v1/references/{id}",
        without_body([&store](RouteParams const& params) { return remove(store, params.at("id")); }));
    router.add("POST", "/v1/references/import",
        [&store, &gate](Request const& request, RouteParams const&) { return import(store, gate, request); });
    router.add("POST", "/v1/references/by-doi",
        [&store, &catalogues, &gate](
            Request const& request, RouteParams const&) { return by_doi(store, catalogues, gate, request); });
    router.add("POST", "/v1/references/import-pdf",
        [&store, &catalogues, &gate](
            Request const& request, RouteParams const&) { return import_pdf(store, catalogues, gate, request); });
    router.add("POST", "/v1/references/search",
        [&store](Request const& request, RouteParams const&) { return search(store, request); });
    router.add("POST", "/v1/evidence/find",
        [&store](Request const& request, RouteParams const&) { return find_evidence(store, request); });
    router.add("POST", "/v1/search",
        [&store](Request const& request, RouteParams const&) { return search_pages(store, request); });
    router.add("POST", "/v1/references/export",
        [&store](Request const& request, RouteParams const&) { return export_references(store, request); });
    router.add("GET", "/v1/citations/metadata/{key}",
        [&store](Request const&, RouteParams const& params) { return citation_metadata(store, params.at("key")); });
    router.add("POST", "/v1/index/paper", [&store, &worker, &roots](Request const& request, RouteParams const&) {
        return index_paper(store, worker, roots, request);
    });
    router.add("GET", "/v1/jobs/{id}",
        [&store](Request const&, RouteParams const& params) { return get_job(store, params.at("id")); });
}

}
