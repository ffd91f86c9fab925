#include "audio/receive_recorder.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "common/test_files.h"

namespace dalmire {
namespace {

std::vector<float> Stereo(int frames) {
  std::vector<float> stereo(2 * static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) stereo[2 * i] = stereo[2 * i + 1] = 0.25f * (i % 7);
  return stereo;
}

// A recording under 4 GiB is a RIFF WAVE file (in its extensible form) that audio programs
// read, holding what was heard.
TEST(ReceiveRecorder, ARecordingUnderFourGibibytesIsAWaveFile) {
  test_files::TempFolder folder;
  const auto file = folder.path() / "rx.wav";
  ReceiveRecorder recorder;
  ASSERT_TRUE(recorder.Start(file, nullptr));
  const std::vector<float> audio = Stereo(12000);
  recorder.OnReceiveAudio(audio.data(), 12000);
  recorder.Stop();
  EXPECT_FALSE(recorder.Failed());
  EXPECT_EQ(test_files::ReadFile(file).substr(0, 4), "RIFF");
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
  EXPECT_EQ(info.frames, 12000);
  EXPECT_EQ(info.samplerate, 12000);
  sf_close(f);
}

// The disk that fills up: the recording stops and says so once, with what it kept.
TEST(ReceiveRecorder, AFullDiskStopsTheRecordingAndIsToldOnce) {
  test_files::TempFolder folder;
  std::vector<std::string> told;
  ReceiveRecorder recorder;
  recorder.SetOnFailure([&told](const std::string& why) { told.push_back(why); });
  const auto file = folder.path() / "rx.wav";
  ASSERT_TRUE(recorder.Start(file, nullptr));
  // A file-size limit stands in for the full disk.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::vector<float> audio = Stereo(96000);  // 8 s, 384 kB
  recorder.OnReceiveAudio(audio.data(), 96000);
  recorder.OnReceiveAudio(audio.data(), 12000);
  recorder.Stop();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(recorder.Failed());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("cannot write the receive recording " + file.string() + " (", 0), 0u)
      << told[0];
  EXPECT_NE(told[0].find("); recording stopped after "), std::string::npos) << told[0];
  EXPECT_FALSE(recorder.Recording());
}

}  // namespace
}  // namespace dalmire
