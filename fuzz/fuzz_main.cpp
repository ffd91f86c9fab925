// libFuzzer's entry; each fuzzer executable is this file built for one target.
#include <cstddef>
#include <cstdint>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return DALMIRE_FUZZ_TARGET(data, size);
}
