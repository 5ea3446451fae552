#pragma once
// One recorded trace point: the machine's X and Y when the operator pressed the trace key.

struct TracePoint {
    double x = 0, y = 0;  // mm
};
