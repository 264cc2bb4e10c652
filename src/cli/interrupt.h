// Ctrl-C (SIGINT), a logout (SIGTERM) and a closed terminal (SIGHUP): the first of them asks the
// running conversions to stop, as the Stop button answered Yes does; the handler then steps aside
// for all three, so a second one ends the program at once. SIGTERM or SIGHUP ignored when the
// handler is installed (a program started with nohup) stays ignored.
#pragma once

namespace tavero::cli {

void installInterruptHandler();
bool interruptRequested();

}  // namespace tavero::cli
