/*
 * Encodes samples to a complete WAV in memory before any output, and reads audio files as one
 * 12000 Hz channel. Writing goes through the Mem functions, which give libsndfile a seekable file
 * even when the result is meant for a pipe. Reading takes blocks of 4096 frames and, if the rate
 * differs, passes them through one libsamplerate state that carries on from block to block. The
 * sink may already have received samples when a read fails, so a caller must be ready to discard
 * them.
 */
#include "tools/wav_io.h"

#include <samplerate.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "base/file_replace.h"

namespace dalmire {
namespace {

constexpr int kRate = 12000;

// libsndfile virtual I/O over a growing memory buffer.
struct MemoryFile {
  std::vector<char> data;
  sf_count_t pos = 0;
};

sf_count_t MemLength(void* user) { return static_cast<MemoryFile*>(user)->data.size(); }
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->data.size();
  // A seek before the start is held at 0; one past the end is allowed, and a later write fills the
  // gap with zeros.
  m->pos = std::max<sf_count_t>(0, base + offset);
  return m->pos;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  const sf_count_t n =
      std::max<sf_count_t>(0, std::min<sf_count_t>(count, m->data.size() - m->pos));
  std::memcpy(ptr, m->data.data() + m->pos, n);
  m->pos += n;
  return n;
}
sf_count_t MemWrite(const void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  // A write inside the data overwrites it in place, as when libsndfile goes back to fill in the
  // header; only a write that reaches past the end grows the buffer.
  if (m->pos + count > static_cast<sf_count_t>(m->data.size())) m->data.resize(m->pos + count);
  std::memcpy(m->data.data() + m->pos, ptr, count);
  m->pos += count;
  return count;
}
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

bool WriteAll(int fd, const std::vector<char>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes, so each round goes on from done. A result of 0 counts
    // as failure and cannot keep the loop turning.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteWav12k(const std::string& path, const std::vector<float>& samples, std::string& error) {
  MemoryFile mem;
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &mem);
  if (sf == nullptr) {
    error = sf_strerror(nullptr);
    return false;
  }
  // Without clipping, a sample beyond full scale could wrap round to the other sign in 16 bits.
  sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const sf_count_t written = sf_write_float(sf, samples.data(), samples.size());
  // Closing completes the header, so mem.data is not whole until this has run.
  sf_close(sf);
  if (written != static_cast<sf_count_t>(samples.size())) {
    error = "could not encode the audio";
    return false;
  }

  if (path == "-") {
    if (!WriteAll(STDOUT_FILENO, mem.data)) {
      error = "could not write to standard output";
      return false;
    }
    return true;
  }

  return ReplaceFile(path, std::string_view(mem.data.data(), mem.data.size()), {}, &error);
}

bool ReadWav12k(const std::string& path, const std::function<void(const float*, int)>& sink,
                std::string& error) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  if (sf == nullptr) {
    error = "cannot read " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(sf, &sf_close);
  if (info.channels < 1 || info.samplerate <= 0) {
    error = path + ": no audio in this file";
    return false;
  }

  constexpr int kChunk = 4096;
  std::vector<float> frames(static_cast<std::size_t>(kChunk) * info.channels);
  std::vector<float> mono(kChunk);
  const bool resample = info.samplerate != kRate;
  const double ratio = static_cast<double>(kRate) / info.samplerate;
  // Room for one block's output and a little more: at 48000 Hz the ratio is 0.25, giving 1024 + 64
  // = 1088 samples.
  std::vector<float> converted(static_cast<std::size_t>(kChunk * ratio) + 64);

  int srcError = 0;
  std::unique_ptr<SRC_STATE, SRC_STATE* (*)(SRC_STATE*)> src(
      resample ? src_new(SRC_SINC_BEST_QUALITY, 1, &srcError) : nullptr, &src_delete);
  if (resample && !src) {
    error = std::string("resampler: ") + src_strerror(srcError);
    return false;
  }

  bool end = false;
  while (!end) {
    const sf_count_t got = sf_readf_float(sf, frames.data(), kChunk);
    if (got < 0) {
      error = "cannot read " + path;
      return false;
    }
    // A short block marks the end. A file of exactly 8192 frames needs a third read, which gives 0
    // frames and still lets the resampler finish.
    end = got < kChunk;
    for (sf_count_t i = 0; i < got; ++i) mono[i] = frames[i * info.channels];
    if (!resample) {
      if (got > 0) sink(mono.data(), static_cast<int>(got));
      continue;
    }
    SRC_DATA d{};
    d.data_in = mono.data();
    d.input_frames = got;
    d.src_ratio = ratio;
    d.end_of_input = end ? 1 : 0;
    // Runs again while input is left over. After the last block it also runs until no more output
    // comes, since the filter holds back samples that would otherwise be lost.
    do {
      d.data_out = converted.data();
      d.output_frames = static_cast<long>(converted.size());
      if (const int e = src_process(src.get(), &d); e != 0) {
        error = std::string("resampler: ") + src_strerror(e);
        return false;
      }
      if (d.output_frames_gen > 0) sink(converted.data(), static_cast<int>(d.output_frames_gen));
      d.data_in += d.input_frames_used;
      d.input_frames -= d.input_frames_used;
    } while (d.input_frames > 0 || (end && d.output_frames_gen > 0));
  }
  return true;
}

}  // namespace dalmire
