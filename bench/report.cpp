/*
 * Turns pairs of measured throughput into a Markdown page and an SVG bar chart, both written into
 * a directory that must already exist. The page is rebuilt from scratch each time, except for a
 * trailing win32 section that is read from the old page first and put back at the end. Table and
 * chart take the same rows in the same order and each divides ours by peer itself, so rows with a
 * peer of zero have to be left out by the caller.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace qelbench {
namespace {

// Takes the first "model name" line of /proc/cpuinfo and returns what follows the colon and one
// space. Where the file or such a line does not exist, the loop ends without a result and the
// fallback is used.
std::string machine() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            if (colon != std::string::npos) return line.substr(colon + 2);
        }
    }
    return "unknown processor";
}

// The date is in UTC, so near midnight it can differ from the local one.
std::string today() {
    std::time_t t = std::time(nullptr);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", std::gmtime(&t));
    return buf;
}

// Works character by character on the input, so the & of an entity just written is not escaped
// again. Quotes pass unchanged, which suits element text but not attribute values.
std::string escapeXml(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

// Bars on a logarithmic axis centred on 1.0, so that 2x ahead and 2x behind
// are equally long; green where the library leads, red where it trails.
std::string svg(const std::vector<Ratio>& rows) {
    const int rowH = 18, labelW = 330, plotW = 420, top = 40, width = labelW + plotW + 70;
    const int height = top + rowH * static_cast<int>(rows.size()) + 30;
    const double span = 3.0;  // log2 range shown each side of 1.0 (1/8x to 8x)
    // Maps a ratio to a horizontal position: 1.0 falls at 330 + 210 = 540, 2.0 at 610 and 0.5 at
    // 470. Ratios beyond 8 or below 1/8 are clamped to the edges at 750 and 330, so their bars
    // stop growing while the printed figure still shows the real value.
    auto x = [&](double ratio) {
        double l = std::clamp(std::log2(ratio), -span, span);
        return labelW + plotW / 2.0 + l / span * (plotW / 2.0);
    };
    std::ostringstream o;
    o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    o << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    o << "<text x=\"10\" y=\"20\" font-size=\"14\">qelkit_c throughput / peer (log scale; right of the line: the library is faster)</text>\n";
    for (double t : {0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0}) {
        double tx = x(t);
        o << "<line x1=\"" << tx << "\" y1=\"" << top - 5 << "\" x2=\"" << tx << "\" y2=\"" << height - 25
          << "\" stroke=\"" << (t == 1.0 ? "#000" : "#ddd") << "\"/>\n";
        o << "<text x=\"" << tx << "\" y=\"" << height - 10 << "\" text-anchor=\"middle\">" << t << "x</text>\n";
    }
    int y = top;
    for (const auto& r : rows) {
        double ratio = r.ours / r.peer;
        double x0 = x(1.0), x1 = x(ratio);
        o << "<text x=\"" << labelW - 6 << "\" y=\"" << y + 12 << "\" text-anchor=\"end\">" << escapeXml(r.what)
          << "</text>\n";
        // An SVG width cannot be negative, so a bar for a ratio below 1 starts at its own position
        // and runs right to the centre. The extra 0.5 keeps a ratio of exactly 1.0 visible.
        o << "<rect x=\"" << std::min(x0, x1) << "\" y=\"" << y + 3 << "\" width=\"" << std::fabs(x1 - x0) + 0.5
          << "\" height=\"" << rowH - 6 << "\" fill=\"" << (ratio >= 1.0 ? "#2e8b57" : "#c0392b") << "\"/>\n";
        char v[16];
        std::snprintf(v, sizeof v, "%.2f", ratio);
        o << "<text x=\"" << labelW + plotW + 8 << "\" y=\"" << y + 12 << "\">" << v << "</text>\n";
        y += rowH;
    }
    o << "</svg>\n";
    return o.str();
}

// The section that bench/win32_runner/run.sh writes after the table, kept
// as it is when the table is made again.
std::string win32Section(const std::string& path) {
    // If there is no earlier page, the stream yields nothing, the marker is not found and the
    // result is empty.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const auto at = s.find("<!-- win32 runner: begin -->");
    // Keeps everything from the marker to the end of the file. The newline put in front lies
    // outside the part cut out next time, so blank lines do not pile up over repeated runs.
    return at == std::string::npos ? std::string() : "\n" + s.substr(at);
}

}  // namespace

bool writeReport(const std::string& dir, const std::vector<Ratio>& rows) {
    // Has to come before the ofstream below, which empties the old page on opening.
    const std::string kept = win32Section(dir + "/performance.md");
    std::ofstream md(dir + "/performance.md");
    md << "# Performance\n\n"
       << "Throughput of qelkit_c beside the peer a user would pick instead (OpenSSL, zlib, the C and C++\n"
       << "libraries, ...), on the same input in the same run; the ratio is ours / peer, above 1 where the\n"
       << "library is faster. Made by `cmake --build --preset native --target ratios` (bench/).\n"
       << "The machines are shared and noisy: read the ratios, not the absolute figures.\n\n"
       << "- machine: " << machine() << "\n"
       << "- compiler: g++ " << __VERSION__ << "\n"
       << "- date: " << today() << "\n\n"
       << "![ratios](performance.svg)\n\n"
       << "| operation/size | ours MB/s | peer MB/s | ratio |\n|---|---:|---:|---:|\n";
    char line[256];
    for (const auto& r : rows) {
        std::snprintf(line, sizeof line, "| %s | %.1f | %.1f | %.2f |\n", r.what.c_str(), r.ours / 1e6,
                      r.peer / 1e6, r.ours / r.peer);
        md << line;
    }
    md << kept;
    std::ofstream chart(dir + "/performance.svg");
    chart << svg(rows);
    // A stream that failed to open stays failed through the writes that follow, so one check at
    // the end also catches a directory that does not exist.
    return md.good() && chart.good();
}

}  // namespace qelbench
