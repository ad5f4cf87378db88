// Runs the suites, then prints the side-by-side table: for each shape the
// time per unit of count of the addition chain, the plain loop and the
// library, the speedup over the plain loop, and the goals it is held to:
// at least 5x on the score at 10,000 observations of mean 100, and nowhere
// more than 10% slower than the plain loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Times {
    double chain = 0, plain = 0, library = 0;  // ns per iteration
    double units = 0;
};

class SideBySideReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With --benchmark_repetitions the median stands for the shape;
            // a single run stands for itself.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            std::string name = run.run_name.function_name;
            // name = suite/variant/shape
            const auto a = name.find('/');
            const auto b = name.find('/', a + 1);
            if (a == std::string::npos || b == std::string::npos) continue;
            const std::string key = name.substr(0, a) + " " + name.substr(b + 1);
            const std::string variant = name.substr(a + 1, b - a - 1);
            const double ns = run.GetAdjustedRealTime() *
                              1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            Times& t = table_[key];
            if (variant == "chain") t.chain = ns;
            if (variant == "plain") t.plain = ns;
            if (variant == "library") t.library = ns;
            auto u = run.counters.find("units");
            if (u != run.counters.end()) t.units = u->second;
            if (order_.empty() || order_.back() != key) order_.push_back(key);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-32s %11s %9s %9s %9s %12s %9s\n", "shape", "units", "chain", "plain",
                    "library", "plain/lib", "");
        std::printf("%-32s %11s %9s %9s %9s %12s\n", "", "", "ns/unit", "ns/unit", "ns/unit", "speedup");
        bool all_ok = true;
        for (const std::string& key : order_) {
            const Times& t = table_[key];
            if (t.plain <= 0 || t.library <= 0) continue;
            const double per = t.units > 0 ? t.units : 1;
            const double speedup = t.plain / t.library;
            std::string note;
            if (speedup < 1 / 1.10) { note = "SLOWER"; all_ok = false; }
            if (key == "score mean:100/n:10000") {
                note += speedup >= 5 ? " goal >=5x: met" : " goal >=5x: NOT met";
                all_ok = all_ok && speedup >= 5;
            }
            char chain[16] = "-";
            if (t.chain > 0) std::snprintf(chain, sizeof chain, "%.3f", t.chain / per);
            std::printf("%-32s %11.0f %9s %9.3f %9.3f %12.2f %s\n", key.c_str(), t.units, chain,
                        t.plain / per, t.library / per, speedup, note.c_str());
        }
        std::printf("goals (>=5x at mean 100, n 10000; never >10%% slower than plain): %s\n",
                    all_ok ? "met" : "NOT met");
    }

private:
    std::map<std::string, Times> table_;
    std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SideBySideReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
