// Converting from the command line: presses Convert Now !, follows the run's events (the
// progress on standard error, each ended row as JSON with --json), takes the queue's tick as soon
// as the run waits for nothing else, presses Stop on Ctrl-C or when the run rests, and reports
// every row once the run is over.
#pragma once

#include <functional>
#include <memory>

#include "cli/arguments.h"
#include "cli/terminal_platform.h"
#include "engine/engine.h"
#include "window/forms.h"

namespace tavero::cli {

// Converts the ticked rows; `makeEngine` gives a further encoder for each slot of rows side by
// side. Returns the exit status: 0 when every ticked row is "Done", 1 when one is not, 2 when
// the run did not start (the window said why).
int convertRows(TerminalPlatform& platform, window::TForm1& form, const Arguments& args,
                std::function<std::unique_ptr<engine::TFFEncoder>()> makeEngine);

}  // namespace tavero::cli
