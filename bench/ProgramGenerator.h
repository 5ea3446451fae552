#pragma once
// A deterministic generator of plasma-style G-code programs for the benchmarks: contours of short
// G1 lines and small arcs (by I/J and by R), fillets, full-circle holes, lead-in arcs, rapids
// with Z, M3/M5 pairs and pierce dwells. The same line count always gives the same text.

#include <string>

std::string GeneratePlasmaProgram(long lineCount);
