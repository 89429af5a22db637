// DecodeScreen against a plain copy of a whole screen: decoding all stored
// screens in turn, each screen on its own, and a 4000-byte memcpy. A reporter
// prints the mean decode time per screen and its ratio to the copy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "console/console.h"
#include "screen_list.h"
#include "screens/decode.h"

namespace {

constexpr int StoredScreenCount = sizeof AllStoredScreens / sizeof AllStoredScreens[0];
// Decoding may take this many times as long as copying the finished screen.
constexpr double TargetRatio = 15.0;

void DecodeOne(benchmark::State& state, const CrunchedScreen* screen) {
  for (auto _ : state) {
    DecodeScreen(screen->bytes, ScreenBuffer, screen->length);
    benchmark::ClobberMemory();
  }
}

void BM_DecodeAllScreens(benchmark::State& state) {
  for (auto _ : state) {
    for (const NamedScreen& named : AllStoredScreens) {
      DecodeScreen(named.screen->bytes, ScreenBuffer, named.screen->length);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * StoredScreenCount);
}
BENCHMARK(BM_DecodeAllScreens);

void BM_CopyScreen(benchmark::State& state) {
  static uint8_t source[ScreenBytes];
  std::memset(source, 0x17, sizeof source);
  for (auto _ : state) {
    benchmark::DoNotOptimize(source);
    std::memcpy(ScreenBuffer, source, ScreenBytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyScreen);

// Keeps the CPU time per iteration of the two benchmarks that the ratio
// needs; CPU time, since the wall clock counts whatever else the machine runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the median stands for the benchmark; without, the
    // single run does.
    for (const Run& run : runs) {
      bool single = run.run_type == Run::RT_Iteration;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (single || median) nanos_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    auto all = nanos_.find("BM_DecodeAllScreens");
    auto copy = nanos_.find("BM_CopyScreen");
    if (all == nanos_.end() || copy == nanos_.end()) return;
    double perScreen = all->second / StoredScreenCount;
    double ratio = perScreen / copy->second;
    std::printf("\ndecode: %.1f ns per screen (mean of %d stored screens); copy: %.1f ns; ratio %.1f (target <= %.0f)%s\n",
                perScreen, StoredScreenCount, copy->second, ratio, TargetRatio,
                ratio <= TargetRatio ? "" : "  ABOVE TARGET");
  }

 private:
  std::map<std::string, double> nanos_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const NamedScreen& named : AllStoredScreens) {
    benchmark::RegisterBenchmark(("BM_DecodeScreen/" + std::string(named.name)).c_str(), DecodeOne, named.screen);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
