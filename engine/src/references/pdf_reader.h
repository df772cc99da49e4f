#pragma once
// PDFs are read in processes of their own: the engine's own executable, started as a reader, under bounds of memory
// and of processor time for each page. Poppler reads a page whole, whatever it holds (a content stream that
// inflates to gigabytes of text, an image of billions of pixels), and cannot be stopped part-way; a reader that
// passes its bounds ends, and with it the reading of that one file with "this PDF page is too large to read", never
// the engine. The same holds for a file that makes poppler crash.
//
//   engine ──spawn──▶ fenk-engine --read-pdf-text <file> <pages|all>   progress and pages as JSON lines on stdout
//          ──spawn──▶ fenk-engine --render-pdf-page <file> <page>       the PNG on stdout
//   a failure it tells: one JSON line on stderr, exit 3; the end of a bound: SIGXCPU, or out of memory
#include "base/child_process.h"
#include "base/result.h"
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// The memory a reader may take (its data, as the kernel counts it), and the processor time for each page.
inline constexpr std::size_t reader_memory = 256u << 20;
inline constexpr int reader_seconds_per_page = 20;

inline constexpr std::string_view text_reader_mode = "--read-pdf-text";
inline constexpr std::string_view page_renderer_mode = "--render-pdf-page";

// Runs this process as the text reader when its arguments ask for one, answering its exit code; nothing otherwise.
std::optional<int> run_as_pdf_reader(int argc, char** argv);

// The reader's side: its bounds, set once it starts; processor time for one more page; a failure told to the engine.
void bound_reader_process();
void allow_reader_seconds(int seconds);
int tell_reader_failure(Error const&);

// The engine's side.
struct ReaderRun {
    ProcessOutcome outcome;
    std::string errors; // The end of what it wrote to stderr.
    bool stopped = false; // Ended by the engine, as `on_output` asked.
};
// Runs a reader with these arguments (a mode first), handing its standard output to `on_output` as it comes; once
// that answers false the reader is ended. A few run at once; the others wait their turn.
Result<ReaderRun> run_pdf_reader(std::vector<std::string> arguments, std::function<bool(std::string_view)> const& on_output);
// Why a reader that did not finish ended: what it told, the bound it passed ("this PDF page is too large to read"),
// or a crash on a damaged file.
Error reader_failure(ReaderRun const&);

}
