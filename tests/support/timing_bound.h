#pragma once

#include <QtGlobal>

// A bound on how long the app takes for something, as this build checks it. The sanitizer build
// checks every memory access and records every allocation of our code, which runs it some times
// slower: that build sets the factor (ORVANTA_TIMING_SLACK) its bounds allow for. Every other build
// checks the bound as it is.
qint64 timingBound(qint64 ms);
