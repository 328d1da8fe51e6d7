// Progress on standard error: bytes done, rate and time left.
#include "cli.h"

namespace qelkit_cli {
namespace {

// Counts bytes and redraws one terminal line with the amount, the rate and the time left. Readers
// of the data call add as often as they like, and it decides whether a redraw is due; done draws
// the closing line with the elapsed time. A last_ of 0 means nothing has been drawn, so a quick
// job leaves no trace.
std::string bytesText(double n) {
    static const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int u = 0;
    while (n >= 1024 && u < 4) {
        n /= 1024;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, u ? "%.1f %s" : "%.0f %s", n, units[u]);
    return buf;
}

std::string timeText(double s) {
    // Rounded to whole seconds first, so 59.6 gives 1:00 and 3725.4 gives 1:02:05.
    long t = static_cast<long>(s + 0.5);
    char buf[32];
    if (t >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", t / 60, t % 60);
    return buf;
}

}  // namespace

Progress::Progress(const Common& common, const std::string& label, int64_t total)
    : on_(!common.quiet && stderrIsTerminal()), label_(label), total_(total),
      start_(monotonicSeconds()) {}

Progress::~Progress() {
    // A job that failed leaves its line open; the newline keeps the error message off it.
    if (on_ && !finished_ && last_ != 0) std::fputc('\n', stderr);
}

void Progress::add(uint64_t bytes) {
    done_ += bytes;
    if (!on_) return;
    double now = monotonicSeconds();
    // A tenth of a second between redraws keeps the terminal cheap; the
    // first draw waits half a second so quick jobs print nothing.
    if (now - start_ < 0.5 || now - last_ < 0.1) return;
    last_ = now;
    draw(false);
}

void Progress::done() {
    if (on_ && last_ != 0) draw(true);
    finished_ = true;
}

void Progress::draw(bool final) {
    double elapsed = monotonicSeconds() - start_;
    double rate = elapsed > 0 ? done_ / elapsed : 0;
    std::string line = label_ + ": " + bytesText(static_cast<double>(done_));
    // A negative total means the size is unknown; a total of 0 is shown without a percentage,
    // which would divide by it.
    if (total_ >= 0) {
        line += " of " + bytesText(static_cast<double>(total_));
        if (total_ > 0) {
            char pct[16];
            std::snprintf(pct, sizeof pct, " (%d%%)", static_cast<int>(100.0 * done_ / total_));
            line += pct;
        }
    }
    line += ", " + bytesText(rate) + "/s";
    if (final)
        line += ", " + timeText(elapsed);
    else if (total_ > 0 && rate > 0 && static_cast<uint64_t>(total_) > done_)
        line += ", " + timeText((total_ - done_) / rate) + " left";
    std::fflush(stdout);
    // The carriage return goes back to the line's start, and padding to 78 columns covers a longer
    // earlier text.
    std::fprintf(stderr, "\r%-78s%s", line.c_str(), final ? "\n" : "");
    std::fflush(stderr);
}

}  // namespace qelkit_cli
