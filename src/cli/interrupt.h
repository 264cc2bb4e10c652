// Ctrl-C: the first one asks the running conversions to stop, as the Stop button does; the
// handler then steps aside, so a second Ctrl-C ends the program at once.
#pragma once

namespace tavero::cli {

void installInterruptHandler();
bool interruptRequested();

}  // namespace tavero::cli
