#pragma once

#include <optional>

// Handles the headless options (--export-pdf, --help, --version, …). Returns the process's
// exit code when it handled the call, or nothing when the windowed application should start.
std::optional<int> runCommandLine(int argc, char** argv);
