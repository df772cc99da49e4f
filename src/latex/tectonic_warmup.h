#pragma once
// Prepares tectonic's package cache at every start, in the background: applies the shipped seed, asks the
// engine for its version and, once per version, compiles a document that loads the commonly used packages.
#include "latex/latex_context.h"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fenk {

class Host;

constexpr std::uint32_t WARM_MARKER_REVISION = 3;

// For the setup hook: starts the warm-up on a thread of its own and returns at once.
void spawn_tectonic_warmup(Host const&);

// The task body; every failure ends it silently.
void tectonic_warmup(LatexContext const&);

// The first "digits.digits.digits" in the text.
std::optional<std::string> parse_tectonic_version(std::string_view text);

// "warm-<slug of version>-r3-common.warm"
std::string warm_marker_name(std::string_view version);

extern char const* const warm_common_tex;

}
