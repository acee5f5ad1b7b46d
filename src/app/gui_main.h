#pragma once

// Starts the windowed application; returns the process's exit code. It lives in a module the
// executable loads by this (unmangled) name.
extern "C" __attribute__((visibility("default"))) int runGui(int argc, char** argv);
