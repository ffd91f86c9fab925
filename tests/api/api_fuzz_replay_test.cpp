// The committed corpus of the message fuzzer, every input it ever failed on included, through
// its properties in every build, without clang or libFuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace dalmire {
namespace {

// Every input of `corpus`, in name order, through `target`; false when there is none.
template <typename Target>
bool ReplayEach(const char* corpus, Target target) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& e : std::filesystem::directory_iterator(corpus)) inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const std::string bytes = test_files::ReadFile(input);
    target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  return !inputs.empty();
}

TEST(ApiFuzzCorpus, EveryInputKeepsTheProperties) {
  EXPECT_TRUE(ReplayEach(DALMIRE_API_CORPUS, LLVMFuzzerTestOneInput));
}

// The dispatcher's corpus through its properties, on a whole station.
TEST(ApiFuzzCorpus, EveryDispatchedInputKeepsTheProperties) {
  EXPECT_TRUE(ReplayEach(DALMIRE_DISPATCH_CORPUS, fuzz::ApiDispatch));
}

}  // namespace
}  // namespace dalmire
