// dalmire-modem as an operator runs it: real processes, real WAV files.
#include <gtest/gtest.h>
#include <samplerate.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/test_run.h"

namespace {

namespace fs = std::filesystem;

using Result = dalmire::test_files::ProgramRun;

// Runs the modem program as a separate process and judges it by exit status, standard output,
// standard error and the WAV files it leaves. A test usually encodes a text into a WAV file and
// decodes that file again, so both directions are checked against each other. The resampling and
// squelch tests also write WAV files of their own through libsndfile, to feed the decoder input
// the encoder does not make. Every file lives in a temporary folder that belongs to the running
// test.
class ModemTool : public ::testing::Test {
 protected:
  // Runs the tool through the shell with `args`, standard input from `input`.
  Result Run(const std::string& args, const std::string& input = "") {
    // The arguments go to the shell as they stand, so a text with spaces has to bring its own
    // single quotes, and the folder's path must hold no character the shell would split or expand.
    return dalmire::test_files::RunProgram(std::string(DALMIRE_MODEM_TOOL) + " " + args, input);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Has to stay above dir_: members are initialised in the order of declaration, and dir_ reads
  // this one's path.
  const dalmire::test_files::TempFolder folder_{dalmire::test_files::TestFolderPrefix()};
  const fs::path dir_ = folder_.path();
};

TEST_F(ModemTool, EncodeThenDecodeAtEverySpeedAndCentre) {
  struct Case {
    const char* speed;
    const char* centre;
  };
  const Case cases[] = {{"6", "1500"}, {"4.5", "1150"}, {"3", "1500"}, {"2", "1150"}};
  // Each round overwrites the same t.wav. The decoder is told the centre but not the speed, so the
  // text must come back without that help.
  for (const auto& c : cases) {
    const std::string wav = Path("t.wav");
    const auto enc = Run(std::string("encode --speed ") + c.speed + " --centre " + c.centre +
                         " -o " + wav + " 'Hello, 73 de VK2XYZ'");
    ASSERT_EQ(enc.status, 0) << enc.err;
    // libsndfile wants the format field zero when it opens a file for reading, hence the empty
    // braces.
    SF_INFO info{};
    SNDFILE* sf = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr);
    sf_close(sf);
    EXPECT_EQ(info.samplerate, 12000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto dec = Run(std::string("decode --centre ") + c.centre + " " + wav);
    EXPECT_EQ(dec.status, 0) << dec.err;
    // An exact comparison: the space and newline before the text and the newline after it belong
    // to the output, and one stray character fails the round.
    EXPECT_EQ(dec.out, " \nHello, 73 de VK2XYZ\n") << c.speed;
  }
}

TEST_F(ModemTool, CallFramesTheTextAsAnActiveModeTransmission) {
  const std::string wav = Path("call.wav");
  // With no text argument the text comes from standard input; its closing newline does not show in
  // the decoded output.
  ASSERT_EQ(Run("encode --speed 6 --call VK2XYZ -o " + wav, "cq cq\n").status, 0);
  const auto dec = Run("decode --stats " + wav);
  ASSERT_EQ(dec.status, 0) << dec.err;
  // Crc8("VK2XYZ") travels as two lowercase digits; the closing backspace is omitted.
  EXPECT_EQ(dec.out, " \nVK2XYZ:a9cq cq   ");
  // The figures of --stats go to standard error, which leaves standard output as pure decoded text
  // for the comparison above.
  EXPECT_NE(dec.err.find("signal level 366"), std::string::npos) << dec.err;
}

TEST_F(ModemTool, TextIsUtf8OutsideAndTheCodePageOnTheAir) {
  const std::string wav = Path("u.wav");
  // The degree sign is in the code page; the euro sign has no code on the air, the
  // o with stroke arrives as the degree sign.
  ASSERT_EQ(Run("encode --speed 6 -o " + wav + " '20\u00B0C \u20AC5 \u00F8'").status, 0);
  // The euro sign comes back as a space, so with the typed space before it there are two between C
  // and 5.
  EXPECT_EQ(Run("decode " + wav).out, " \n20\u00B0C  5 \u00B0\n");
}

// A sound card's recording: 44.1 kHz stereo, the signal on the left only.
TEST_F(ModemTool, OtherRatesAreResampledAndStereoUsesTheFirstChannel) {
  const std::string wav = Path("a.wav"), stereo = Path("b.wav");
  ASSERT_EQ(Run("encode --speed 4.5 -o " + wav + " 'resampled ok'").status, 0);
  SF_INFO info{};
  SNDFILE* in = sf_open(wav.c_str(), SFM_READ, &info);
  ASSERT_NE(in, nullptr);
  // One float per frame is enough because the encoder writes a single channel.
  std::vector<float> mono(info.frames);
  sf_readf_float(in, mono.data(), info.frames);
  sf_close(in);

  const double ratio = 44100.0 / 12000.0;
  // The ratio is 3.675, so 12000 samples become about 44100; the 16 extra leave room for rounding.
  std::vector<float> up(static_cast<std::size_t>(mono.size() * ratio) + 16);
  SRC_DATA d{};
  d.data_in = mono.data();
  d.input_frames = static_cast<long>(mono.size());
  d.data_out = up.data();
  d.output_frames = static_cast<long>(up.size());
  d.src_ratio = ratio;
  ASSERT_EQ(src_simple(&d, SRC_SINC_FASTEST, 1), 0);
  // Sized by the count the resampler really produced, not by the capacity of `up`, and doubled
  // because the two channels are interleaved.
  std::vector<float> frames(2 * d.output_frames_gen);
  for (long i = 0; i < d.output_frames_gen; ++i) {
    frames[2 * i] = up[i] * 0.5f;
    // Steps from -0.3 to 0.3 and repeats every 7 frames, a strong steady tone that would disturb a
    // decoder mixing both channels or reading the wrong one.
    frames[2 * i + 1] = (i % 7) * 0.1f - 0.3f;  // junk on the right channel
  }
  SF_INFO outInfo{};
  outInfo.samplerate = 44100;
  outInfo.channels = 2;
  outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* out = sf_open(stereo.c_str(), SFM_WRITE, &outInfo);
  ASSERT_NE(out, nullptr);
  sf_writef_float(out, frames.data(), d.output_frames_gen);
  // Closing completes the header and flushes the data, so it must come before the tool opens the
  // file.
  sf_close(out);

  const auto dec = Run("decode " + stereo);
  EXPECT_EQ(dec.status, 0) << dec.err;
  EXPECT_EQ(dec.out, " \nresampled ok\n");
}

TEST_F(ModemTool, SquelchKeepsNoiseOutButLetsACleanSignalThrough) {
  const std::string wav = Path("s.wav"), noise = Path("n.wav");
  ASSERT_EQ(Run("encode --speed 6 --call AB1CD -o " + wav + " hi").status, 0);
  EXPECT_EQ(Run("decode --squelch 367 " + wav).out, Run("decode " + wav).out);

  // Twenty seconds at 12000 samples a second.
  std::vector<float> hiss(12000 * 20);
  // A fixed seed gives the same noise on every run; the unsigned arithmetic below wraps by
  // definition.
  unsigned x = 12345;
  for (auto& v : hiss) {
    x = x * 1103515245u + 12345u;
    // Takes bits 8 to 23, as the lowest bits of such a generator repeat quickly, and maps 0..65535
    // to -0.5 up to just under 0.5.
    v = static_cast<float>((x >> 8) & 0xFFFF) / 65536.0f - 0.5f;
  }
  SF_INFO info{};
  info.samplerate = 12000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open(noise.c_str(), SFM_WRITE, &info);
  ASSERT_NE(out, nullptr);
  sf_writef_float(out, hiss.data(), static_cast<sf_count_t>(hiss.size()));
  sf_close(out);
  // Hearing nothing is a normal result: the status stays 0 and not even a newline is printed.
  const auto squelched = Run("decode --squelch 400 " + noise);
  EXPECT_EQ(squelched.status, 0);
  EXPECT_EQ(squelched.out, "");
}

TEST_F(ModemTool, BadInputIsOneLineAndStatusTwo) {
  // The temporary stream closes at the end of this statement, so the file is complete before any
  // case reads it.
  std::ofstream(Path("notes.txt")) << "this is not audio\n";
  fs::create_directories(dir_ / "sub");
  struct Case {
    std::string args;
    std::string input;
    const char* message;
  };
  // No case creates x.wav, so the decode cases with a bad option name a missing file and still
  // expect the complaint about the option: options are checked before the file is opened.
  const Case cases[] = {
      {"decode " + Path("missing.wav"), "", "cannot read"},
      {"decode " + Path("notes.txt"), "", "cannot read"},
      {"decode", "", "exactly one input file"},
      {"encode --frobnicate -o " + Path("x.wav") + " hi", "", "unknown option --frobnicate"},
      {"encode -o " + Path("x.wav"), "", "the text is empty"},
      {"encode -o " + Path("x.wav"), "\n", "the text is empty"},
      {"encode --speed 5 -o " + Path("x.wav") + " hi", "", "--speed takes"},
      {"encode --centre 1400 -o " + Path("x.wav") + " hi", "", "--centre takes"},
      {"decode --squelch 12 " + Path("x.wav"), "", "--squelch takes"},
      {"decode --hits 4 " + Path("x.wav"), "", "--hits takes"},
      {"decode --receiver fast " + Path("x.wav"), "", "--receiver takes standard or deep"},
      {"decode --receiver deep --speed 5 " + Path("x.wav"), "", "--speed takes"},
      {"encode -o " + Path("nodir/x.wav") + " hi", "", "cannot write"},
      {"encode -o " + Path("sub") + " hi", "", "cannot write"},
      {"frobnicate", "", "unknown command frobnicate"},
  };
  // What the tool cannot place at all is told with the whole usage after it.
  const std::string usage = Run("--help").out;
  for (const auto& c : cases) {
    const auto r = Run(c.args, c.input);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    // For these cases `message` must be the whole complaint, not a fragment, because it is
    // compared exactly, with the --help text following it.
    if (std::string(c.message).starts_with("unknown")) {
      EXPECT_EQ(r.err, std::string("dalmire-modem: ") + c.message + "\n" + usage);
    } else {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
  // Nothing half-written is left where the file would have been.
  EXPECT_FALSE(fs::exists(Path("x.wav")));
  EXPECT_FALSE(fs::exists(Path("x.wav.part")));
  EXPECT_FALSE(fs::exists(Path("sub.part")));
  // A directory given as the output file is refused and stays as it was.
  EXPECT_TRUE(fs::is_directory(Path("sub")));
}

}  // namespace
