#pragma once

// The program's exit status, as the manual page and --help promise it.
namespace ExitStatus {
constexpr int success = 0;
constexpr int failure = 1; // a file could not be read or written, or the windows cannot start
constexpr int usage = 2;   // a wrong command line
} // namespace ExitStatus
