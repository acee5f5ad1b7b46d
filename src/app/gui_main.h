#pragma once

// Starts the windowed application; returns the process's exit code.
int runGui(int argc, char** argv);
