// Runs every benchmark, then prints one table: our throughput divided by the
// peer's for each pair. Machines here are shared and noisy, so the table shows
// ratios, never absolute times; each pair runs back to back on the same input.
#include <benchmark/benchmark.h>

#include "report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.benchmark_name();
            const auto colon = name.find(':');
            if (colon == std::string::npos) continue;
            const std::string side = name.substr(0, colon);
            const std::string what = name.substr(colon + 1);
            auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end()) continue;
            (side == "ours" ? ours_ : peer_)[what].push_back(it->second);
        }
    }

    // Each pair's figures are the medians over the repetitions; the rows in
    // name order, so that a family's pairs stand together whatever order the
    // interleaved runs took.
    std::vector<qelbench::Ratio> rows() const {
        std::vector<qelbench::Ratio> out;
        for (const auto& [what, ours] : ours_) {
            auto p = peer_.find(what);
            if (p == peer_.end()) continue;
            double peer = median(p->second);
            if (peer == 0) continue;
            out.push_back({what, median(ours), peer});
        }
        return out;
    }

    void printTable() const {
        std::printf("\n%-40s %14s %14s %8s\n", "operation/size", "ours MB/s", "peer MB/s", "ratio");
        for (const auto& r : rows())
            std::printf("%-40s %14.1f %14.1f %8.2f\n", r.what.c_str(), r.ours / 1e6, r.peer / 1e6, r.ours / r.peer);
    }

private:
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> ours_, peer_;
};

}  // namespace

int main(int argc, char** argv) {
    // --report=DIR: also write DIR/performance.md and DIR/performance.svg.
    std::string reportDir;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--report=", 9) == 0) {
            reportDir = argv[i] + 9;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    if (!reportDir.empty()) {
        if (!qelbench::writeReport(reportDir, reporter.rows())) {
            std::fprintf(stderr, "cannot write the report into %s\n", reportDir.c_str());
            return 1;
        }
        std::printf("\nwrote %s/performance.md and performance.svg\n", reportDir.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
