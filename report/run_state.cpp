// The one RunState of the process.
#include "report/run_state.h"

RunState runState;

void resetRunState() { runState = RunState(); }
