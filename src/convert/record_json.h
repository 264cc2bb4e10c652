// A text form of the records the program hands to the engine: JSON strings and the output options
// record with every field under its own name. The command line prints it; the run's log keeps it.
#pragma once

#include <string>
#include <string_view>

#include "engine/engine.h"

namespace tavero::convert {

// `text` as a JSON string, quotes included.
std::string jsonString(std::string_view text);

const char* targetTypeName(engine::TOptionTargetType type);
const char* normTypeName(engine::TOptionNormType type);

// Every field of the record under its own name, as a JSON object whose inner lines are
// indented by `indent` blanks.
std::string optionsJson(const engine::TOutputOptions& options, int indent);

}  // namespace tavero::convert
