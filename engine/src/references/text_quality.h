#pragma once

namespace fenk::engine {

// What the text of a PDF's pages gives search: words, nothing (a scan), or characters no reader can make words of.
enum class PdfTextQuality { Readable, None, Unreadable };

}
