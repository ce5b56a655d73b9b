/*
 * Multiplies the bound by the factor the build defines.
 */
#include "timing_bound.h"

qint64 timingBound(qint64 ms) {
    return ms * ORVANTA_TIMING_SLACK;
}
