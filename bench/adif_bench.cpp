// The heard log's ADIF export on large logs: its speed, and that its memory does not grow
// with the log (peak resident size before and after, in MB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "messaging/heard_adif.h"
#include "messaging/receive_logs.h"

namespace {

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A log of about `megabytes` MB, written a record at a time so the writer keeps none of it.
std::filesystem::path MakeLog(int megabytes) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("dalmire-adif-bench-" + std::to_string(::getpid()) + ".txt");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const long long want = static_cast<long long>(megabytes) << 20;
  long long written = 0;
  for (int i = 0; written < want; ++i) {
    const dalmire::LocalTime at{2026, 1 + (i / 2000) % 12, 1 + i % 28, i % 24, i % 60, i % 60};
    const std::string record =
        dalmire::FormatHeardRecord("Q" + std::to_string(i % 10) + "AA" + std::to_string(i % 97),
                                   at, i % 40 - 20);
    out << record;
    written += static_cast<long long>(record.size());
  }
  return path;
}

void BM_ExportHeardLog(benchmark::State& state) {
  const std::filesystem::path log = MakeLog(static_cast<int>(state.range(0)));
  dalmire::AdifOptions options;
  options.toUtc = [](const dalmire::AdifDateTime& local, dalmire::AdifDateTime* utc) {
    *utc = local;
    return true;
  };
  const long before = PeakRssKb();
  long records = 0;
  for (auto _ : state) {
    std::ofstream sink("/dev/null", std::ios::binary);
    const dalmire::AdifFileExport result = dalmire::ExportHeardLog(log, sink, options);
    records = result.records;
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["peak_rss_growth_MB"] = static_cast<double>(PeakRssKb() - before) / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(log)));
  std::filesystem::remove(log);
}
BENCHMARK(BM_ExportHeardLog)->Arg(16)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
