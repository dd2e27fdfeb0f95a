// Puts every run-wide table and record back to its state at process start, so that many runs
// can be made in one process (tests and fuzzing).
#pragma once

void resetAllRunState();
