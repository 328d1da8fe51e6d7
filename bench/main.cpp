// Runs every benchmark, then prints one table: our throughput divided by the
// peer's for each pair. Machines here are shared and noisy, so the table shows
// ratios, never absolute times; each pair runs back to back on the same input.
#include <benchmark/benchmark.h>

#include <cstdio>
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
            if (order_.find(what) == order_.end()) {
                order_[what] = sequence_.size();
                sequence_.push_back(what);
            }
            (side == "ours" ? ours_ : peer_)[what] = it->second;
        }
    }

    void printTable() const {
        std::printf("\n%-40s %14s %14s %8s\n", "operation/size", "ours MB/s", "peer MB/s", "ratio");
        for (const auto& what : sequence_) {
            auto o = ours_.find(what);
            auto p = peer_.find(what);
            if (o == ours_.end() || p == peer_.end() || p->second == 0) continue;
            std::printf("%-40s %14.1f %14.1f %8.2f\n", what.c_str(), o->second / 1e6, p->second / 1e6,
                        o->second / p->second);
        }
    }

private:
    std::map<std::string, size_t> order_;
    std::vector<std::string> sequence_;
    std::map<std::string, double> ours_, peer_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
