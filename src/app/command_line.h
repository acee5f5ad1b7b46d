#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Handles the headless options (--export-pdf, --help, --version, …). Returns the process's
// exit code when it handled the call, or nothing when the windowed application should start.
// An option that is neither one of these nor one of Qt's is a usage error (exit code 2).
std::optional<int> runCommandLine(int argc, char** argv);

namespace CommandLine {

// `text` as it may be shown on a terminal: control characters, line separators and
// bidirectional overrides are written as escapes ("\n", "\x1b", "\u202e").
QString escaped(const QString& text);

// What the windows are started with: argv[0], Qt's own options, then "--" and the files to
// open (everything after a "--" given on the command line included), ending in a null pointer.
// Nothing when an argument is an unknown option.
std::optional<std::vector<char*>> windowArguments(int argc, char** argv);

// Where the command line tells the windows to show themselves, read by the same parser as every
// other option: -platform's value (the last one counts, as for Qt) and whether -display was
// given.
struct DisplayOptions {
    std::optional<QByteArray> platform;
    bool displayGiven = false;
};
DisplayOptions displayOptions(int argc, char** argv);

} // namespace CommandLine
