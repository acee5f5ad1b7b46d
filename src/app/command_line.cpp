#include "command_line.h"

// Placeholder until the headless commands land.
std::optional<int> runCommandLine(int, char**) { return std::nullopt; }
