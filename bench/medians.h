// Runs the registered benchmarks, keeping the median real time of each as the console
// reporter prints it, for the ratio tables the benchmark programs print afterwards.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

// The median of a benchmark by name; 0 for one that did not run.
inline double median_of(const std::map<std::string, double>& medians, const std::string& name) {
  auto it = medians.find(name);
  return it == medians.end() ? 0.0 : it->second;
}

// The main of a benchmark program: registers its benchmarks, runs them, prints its table.
inline int run_benchmarks(int argc, char** argv, void (*register_all)(),
                          void (*print_table)(const std::map<std::string, double>& medians)) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  register_all();
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_table(reporter.medians);
  benchmark::Shutdown();
  return 0;
}
