// A text form of the records the program hands to the engine: JSON strings and the output options
// record with every field under its own name. The command line prints it; the run's log keeps it.
#pragma once

#include <string>
#include <string_view>

#include "engine/engine.h"

namespace tavero::convert {

// `text` as a JSON string, quotes included, always UTF-8. Quote, backslash, control characters and
// DEL are escaped; a byte that is not part of UTF-8 text (a name on Linux is bytes) is written as
// \udcXX, U+DC00 plus the byte, so that the original bytes can be had back (Python:
// s.encode("utf-8", "surrogateescape")). No UTF-8 text holds U+DC80..U+DCFF, so the escape is
// never ambiguous.
std::string jsonString(std::string_view text);

const char* targetTypeName(engine::TOptionTargetType type);
const char* normTypeName(engine::TOptionNormType type);

// Every field of the record under its own name, as a JSON object whose inner lines are
// indented by `indent` blanks.
std::string optionsJson(const engine::TOutputOptions& options, int indent);

}  // namespace tavero::convert
