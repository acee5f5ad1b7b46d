#pragma once

// From now on SIGTERM and SIGHUP (the session ending, `kill`) end the application the orderly
// way: every edited document of the running document controller is written at once, untitled
// ones to their recovery copies, before it quits.
void saveAndQuitOnTermination();
