// The imdplan command line: plan, check and products.
// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>

namespace imdplan {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitConflicts = 1; // check: the list has a conflict
inline constexpr int kExitBadInput = 2;  // bad options or files: nothing written
inline constexpr int kExitFailure = 3;   // the output could not be written

// Runs one command. Results go to `out`, messages to `err`; nothing reaches
// `out` unless the command succeeds. With showProgress a progress bar is
// drawn on `err` while a plan is searched (main passes whether standard
// error is a terminal).
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool showProgress);

} // namespace imdplan
