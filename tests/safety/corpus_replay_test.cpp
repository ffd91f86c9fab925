// The committed fuzz corpus, every crash the fuzzers ever found included, through the fuzz
// targets in every build, so their properties are checked without clang or libFuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;

using Target = int (*)(const std::uint8_t*, std::size_t);

std::size_t Replay(const char* name, Target target) {
  std::vector<fs::path> inputs;
  for (const auto& e : fs::directory_iterator(fs::path(DALMIRE_FUZZ_CORPUS) / name)) {
    inputs.push_back(e.path());
  }
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    SCOPED_TRACE(input.filename().string());
    target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  return inputs.size();
}

TEST(FuzzCorpus, DirectedFrames) { EXPECT_GT(Replay("directed", fuzz::DirectedFrames), 0u); }
TEST(FuzzCorpus, SetupFile) { EXPECT_GT(Replay("setup", fuzz::SetupFile), 0u); }
TEST(FuzzCorpus, TelemetryDrop) { EXPECT_GT(Replay("telemetry", fuzz::TelemetryDrop), 0u); }
TEST(FuzzCorpus, SymbolStream) { EXPECT_GT(Replay("symbols", fuzz::SymbolStream), 0u); }

}  // namespace
}  // namespace dalmire
