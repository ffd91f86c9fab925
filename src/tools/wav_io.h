// WAV files for the tools: whole files written atomically, long files read in chunks and
// brought to 12000 samples per second.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dalmire {

// Writes 12000 Hz mono 16-bit PCM. "-" writes to standard output. A file is written
// under a temporary name and renamed, so a failure never leaves a partial file behind.
bool WriteWav12k(const std::string& path, const std::vector<float>& samples, std::string& error);

// Reads the first channel of any file libsndfile understands, resampled to 12000 Hz,
// and hands it on in chunks.
bool ReadWav12k(const std::string& path, const std::function<void(const float*, int)>& sink,
                std::string& error);

}  // namespace dalmire
