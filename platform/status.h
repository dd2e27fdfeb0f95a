// Data stops: conditions in the design file's data that end the run at once. They travel up to
// the run driver as a value, which closes the report and ends with the stop's exit code; no
// report line after the stop, no totals, no clean-up.
#pragma once

enum DataStop {
    STOP_NONE = 0,
    STOP_UNRECOGNIZED_ELEMENT,  // graphic cache: type > 4000 or size > 500,000 words; exit 1
    STOP_UNRECOGNIZED_RECORD,   // scale scan: type > 1000; exit 0
    STOP_MODEL_HEADER_TYPE,     // model header type > 4000; exit 1
    STOP_SHORT_MODEL_HEADER,    // model-header cache too short for its element header; exit 0
};

inline int dataStopExitCode(DataStop stop) {
    return (stop == STOP_UNRECOGNIZED_ELEMENT || stop == STOP_MODEL_HEADER_TYPE) ? 1 : 0;
}
