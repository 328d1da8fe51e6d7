// The ratio table as a document: docs/performance.md with the machine, the
// compiler and the date, and an SVG bar chart of the ratios beside it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qelbench {

struct Ratio {
    std::string what;  // operation/size
    double ours, peer; // bytes per second
};

// Writes DIR/performance.md and DIR/performance.svg; false on an I/O error.
bool writeReport(const std::string& dir, const std::vector<Ratio>& rows);

}  // namespace qelbench
