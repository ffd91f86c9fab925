// The station's choice between a sound card and the practice band.
#include "audio/station_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "audio/pulse_backend.h"
#include "common/test_run.h"
#include "recording_backend.h"
#include "station/station.h"
#include "station/virtual_env.h"
#include "wiring/station_wiring.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;

// Threads a station runs whatever its sound device: its tone-record writer and the thread
// that runs its receiver on what the sound card gives.
constexpr int kStationThreads = 2;

int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

AudioDevice LibraryDevice(int index, const std::string& name) {
  AudioDevice d;
  d.index = index;
  d.name = name;
  d.maxInputChannels = 2;
  d.maxOutputChannels = 2;
  return d;
}

TEST(StationDeviceList, ThePracticeBandIsTheLastEntry) {
  const StationDeviceList three = MakeStationDeviceList(
      {}, {LibraryDevice(0, "hw:0"), LibraryDevice(1, "pulse"), LibraryDevice(2, "default")});
  ASSERT_EQ(three.devices.size(), 4u);
  EXPECT_EQ(three.practiceIndex, 3);
  EXPECT_EQ(three.devices.back().index, 3);
  EXPECT_EQ(three.devices.back().name, "Practice band (simulated)");
  EXPECT_EQ(three.devices[1].name, "pulse");
  // No sound card at all: the practice band alone, at index 0.
  const StationDeviceList none = MakeStationDeviceList({}, {});
  ASSERT_EQ(none.devices.size(), 1u);
  EXPECT_EQ(none.practiceIndex, 0);
  EXPECT_EQ(FindAudioDevice(three.devices, "Practice band (simulated)"), 3);
}

TEST(StationDeviceList, TheSoundServersDevicesComeFirstWithItsDefaultPairAtZero) {
  const std::vector<PulseDevice> server = {
      {"alsa_output.usb-codec", "USB Audio CODEC Analog Stereo", false, true, 48000, 2},
      {"alsa_input.usb-codec", "USB Audio CODEC Analog Stereo", true, true, 48000, 2},
      {"alsa_input.pci-mic", "Built-in Audio Analog Stereo", true, false, 44100, 2},
      {"alsa_output.usb-codec.monitor", "Monitor of USB Audio CODEC Analog Stereo", true, false,
       48000, 2},
  };
  const StationDeviceList list = MakeStationDeviceList(server, {LibraryDevice(0, "hw:0")});
  struct Row {
    std::string name;
    int in, out;
    std::string key;
  };
  const Row rows[] = {
      {"Default device of the sound server", 2, 2, "server:"},
      {"USB Audio CODEC Analog Stereo (default)", 2, 0, "server:alsa_input.usb-codec"},
      {"Built-in Audio Analog Stereo", 2, 0, "server:alsa_input.pci-mic"},
      {"Monitor of USB Audio CODEC Analog Stereo", 2, 0, "server:alsa_output.usb-codec.monitor"},
      {"USB Audio CODEC Analog Stereo (default)", 0, 2, "server:alsa_output.usb-codec"},
      {"hw:0", 2, 2, "library:hw:0"},
      {"Practice band (simulated)", 2, 2, "practice"},
  };
  ASSERT_EQ(list.devices.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const AudioDevice& d = list.devices[i];
    EXPECT_EQ(d.index, static_cast<int>(i));
    EXPECT_EQ(d.name, rows[i].name) << i;
    EXPECT_EQ(d.maxInputChannels, rows[i].in) << i;
    EXPECT_EQ(d.maxOutputChannels, rows[i].out) << i;
    EXPECT_EQ(d.Key(), rows[i].key) << i;
    EXPECT_EQ(list.FindKey(rows[i].key), static_cast<int>(i));
  }
  EXPECT_EQ(list.practiceIndex, 6);
  EXPECT_EQ(list.devices[5].hostIndex, 0);  // the library's own index
}

// Where the sound server answers, ALSA's devices that lead back to it are not offered; the
// hardware and JACK stay. Without a server they are all there is.
TEST(StationDeviceList, OnePathToTheSoundServer) {
  const std::vector<PulseDevice> server = {
      {"alsa_output.usb-codec", "USB Audio CODEC Analog Stereo", false, true, 48000, 2},
  };
  const std::vector<AudioDevice> library = {
      LibraryDevice(0, "hw:0"), LibraryDevice(1, "pulse"), LibraryDevice(2, "default"),
      LibraryDevice(3, "pipewire"), LibraryDevice(4, "system")};
  auto names = [](const StationDeviceList& list) {
    std::vector<std::string> n;
    for (const AudioDevice& d : list.devices) n.push_back(d.name);
    return n;
  };
  EXPECT_EQ(names(MakeStationDeviceList(server, library)),
            (std::vector<std::string>{"Default device of the sound server",
                                      "USB Audio CODEC Analog Stereo (default)", "hw:0", "system",
                                      "Practice band (simulated)"}));
  const StationDeviceList alone = MakeStationDeviceList({}, library);
  EXPECT_EQ(names(alone), (std::vector<std::string>{"hw:0", "pulse", "default", "pipewire",
                                                    "system", "Practice band (simulated)"}));
  EXPECT_EQ(alone.devices[4].hostIndex, 4);
}

// A choice made from one listing holds in the next, where a sound server that did not
// answer in time moves every index: the device chosen is found again by its key.
TEST(StationDeviceList, AChoiceIsFoundAgainInAListingThatMovedIt) {
  const std::vector<PulseDevice> server = {
      {"alsa_output.usb-codec", "USB Audio CODEC Analog Stereo", false, true, 48000, 2},
      {"alsa_input.usb-codec", "USB Audio CODEC Analog Stereo", true, true, 48000, 2},
  };
  const std::vector<AudioDevice> library = {LibraryDevice(0, "pulse"), LibraryDevice(1, "default"),
                                            LibraryDevice(2, "playonly")};
  const StationDeviceList before = MakeStationDeviceList(server, library);
  const StationDeviceList after = MakeStationDeviceList({}, library);
  const AudioDevice* playonly = before.At(*FindAudioDevice(before.devices, "playonly"));
  ASSERT_NE(playonly, nullptr);
  ASSERT_EQ(playonly->index, 3);
  // By index, the same number is now the practice band.
  ASSERT_EQ(after.practiceIndex, 3);
  const AudioDevicePair found = FindChosenDevices(after, {playonly->Key(), playonly->Key()});
  EXPECT_EQ(found.input, 2);
  EXPECT_EQ(found.output, 2);
  // The server's device is not in the second listing: an index no device has.
  const AudioDevicePair gone =
      FindChosenDevices(after, {"server:alsa_input.usb-codec", "library:playonly"});
  EXPECT_EQ(after.At(gone.input), nullptr);
  EXPECT_EQ(gone.output, 2);
}

TEST(StationDeviceList, ChoicesOfInputAndOutput) {
  struct Case {
    int in, out;
    DeviceChoice choice;
  };
  const Case cases[] = {
      {3, 3, DeviceChoice::kPracticeBand}, {0, 1, DeviceChoice::kSoundCard},
      {3, 0, DeviceChoice::kMixed},        {1, 3, DeviceChoice::kMixed},
      {4, 4, DeviceChoice::kSoundCard},  // past the list: the sound library refuses it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyDevices(c.in, c.out, 3), c.choice) << c.in << "/" << c.out;
  }
}

class StationAudioTest : public ::testing::Test {
 protected:
  // Starts a station whose setup file chooses `in` and `out`, with the practice band at
  // `practice` (3: after three sound devices).
  bool Start(int in, int out, int practice = 3, bool fallback = false) {
    StationSettings settings;
    settings.callsign = "Q1AAA";
    settings.soundcardIn = in;
    settings.soundcardOut = out;
    SaveSettings(folder_ / "DALMIREv042_setup.txt", settings, {0, 0, 943, 575});
    StationAudio::Config config;
    config.workingFolder = folder_;
    config.practiceIndex = practice;
    config.practiceBand = PracticeBandFactory(folder_);
    if (fallback)
      config.onPracticeFallback = [this](const std::string& why) { notes_.push_back(why); };
    config.devices = [this] {
      return AudioDevicePair{station_->Settings().soundcardIn, station_->Settings().soundcardOut};
    };
    config.onFatal = [this] { ++fatal_; };
    config.backend = [this](AudioClient& client) {
      auto backend = std::make_unique<RecordingBackend>();
      backend->client = &client;
      backend_ = backend.get();
      return backend;
    };
    audio_ = std::make_unique<StationAudio>(ui_, std::move(config));
    station_ = std::make_unique<Station>(
        StationEnvironment{*audio_, radio_, scheduler_, clock_, ui_}, folder_);
    audio_->Attach(*station_);
    return station_->Start();
  }

  void Stop() {
    station_->Shutdown({0, 0, 943, 575});
    station_.reset();
    audio_.reset();
  }

  const test_files::TempFolder temp_{test_files::TestFolderPrefix()};
  const fs::path folder_ = temp_.path();
  EventLog log_;
  RecordingUi ui_{log_};
  RecordingRadio radio_{log_};
  VirtualScheduler scheduler_;
  SettableClock clock_;
  RecordingBackend* backend_ = nullptr;
  int fatal_ = 0;
  std::vector<std::string> notes_;
  std::unique_ptr<StationAudio> audio_;
  std::unique_ptr<Station> station_;
};

TEST_F(StationAudioTest, ASoundCardChoiceStartsNothingOfThePracticeBand) {
  const int threads = ThreadCount();
  ASSERT_TRUE(Start(1, 2));
  EXPECT_FALSE(audio_->OnPracticeBand());
  EXPECT_EQ(ThreadCount(), threads + kStationThreads);
  ASSERT_NE(backend_, nullptr);
  EXPECT_NE(std::find(backend_->calls.begin(), backend_->calls.end(), "open rx 1/2"),
            backend_->calls.end());
  EXPECT_FALSE(fs::exists(folder_ / "Practice"));
  Stop();
}

// Starting tries the transmit device for a moment: a tone there would key a radio's VOX
// (a full-scale burst was heard on a sound server's band while two stations started), and
// text waiting to go must stay in the box.
TEST_F(StationAudioTest, TryingTheTransmitDeviceSendsSilenceAndTakesNoText) {
  ASSERT_TRUE(Start(1, 2));
  ASSERT_EQ(backend_->transmitPeaks.size(), 1u);
  EXPECT_EQ(backend_->transmitPeaks[0], 0.0f);
  station_->Panes().InsertAtCaret(PaneId::kTxBox, "hello");
  ASSERT_TRUE(audio_->BringUp());  // new devices chosen while text waits
  ASSERT_EQ(backend_->transmitPeaks.size(), 2u);
  EXPECT_EQ(backend_->transmitPeaks[1], 0.0f);
  EXPECT_EQ(station_->Panes().Tx().Text(), "hello");
  // Going on the air, the tone comes.
  station_->Rx().Decoder().SetSquelchLevel(-1);
  station_->Command(kIdTx);
  ASSERT_EQ(station_->State(), LinkState::kTransmitting);
  ASSERT_EQ(backend_->transmitPeaks.size(), 3u);
  EXPECT_GT(backend_->transmitPeaks[2], 0.9f);
  station_->Command(kIdRx);
  Stop();
}

TEST_F(StationAudioTest, ThePracticeBandRunsOnItsOwnThreadOnlyWhileChosen) {
  const int threads = ThreadCount();
  ASSERT_TRUE(Start(3, 3)) << station_->StartError();
  EXPECT_TRUE(audio_->OnPracticeBand());
  EXPECT_GT(ThreadCount(), threads + kStationThreads);
  EXPECT_TRUE(backend_->calls.empty()) << backend_->calls.front();
  EXPECT_TRUE(fs::exists(folder_ / "Practice" / "Q0BOT" / "DALMIREv042_setup.txt"));
  // Transmitting and receiving switch the band, never the sound library.
  station_->Rx().Decoder().SetSquelchLevel(-1);
  station_->Panes().InsertAtCaret(PaneId::kTxBox, "hello");
  station_->Command(kIdTx);
  EXPECT_EQ(station_->State(), LinkState::kTransmitting);
  station_->Command(kIdRx);
  EXPECT_TRUE(backend_->calls.empty());
  Stop();
  EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(StationAudioTest, AnotherChoiceOfDevicesMovesTheStationAtTheNextStart) {
  const int threads = ThreadCount();
  ASSERT_TRUE(Start(3, 3));
  ASSERT_TRUE(audio_->OnPracticeBand());
  // The sound-card choice changed, and the streams are brought up again.
  station_->Settings().soundcardIn = 1;
  station_->Settings().soundcardOut = 2;
  ASSERT_TRUE(audio_->BringUp());
  EXPECT_FALSE(audio_->OnPracticeBand());
  EXPECT_EQ(ThreadCount(), threads + kStationThreads);
  EXPECT_NE(std::find(backend_->calls.begin(), backend_->calls.end(), "open rx 1/2"),
            backend_->calls.end());
  // And back: the sound card is let go before the band starts.
  backend_->calls.clear();
  station_->Settings().soundcardIn = 3;
  station_->Settings().soundcardOut = 3;
  ASSERT_TRUE(audio_->BringUp());
  EXPECT_TRUE(audio_->OnPracticeBand());
  EXPECT_NE(std::find(backend_->calls.begin(), backend_->calls.end(), "terminate"),
            backend_->calls.end());
  Stop();
  EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(StationAudioTest, WithoutAnySoundDeviceTheFallbackSaysWhy) {
  // No sound device at all: the band is entry 0, where a new setup file points.
  ASSERT_TRUE(Start(0, 0, 0, true));
  EXPECT_TRUE(audio_->OnPracticeBand());
  EXPECT_EQ(notes_, std::vector<std::string>{kNoSoundDeviceText});
  // Once is enough: choosing devices again later says nothing.
  ASSERT_TRUE(audio_->BringUp());
  EXPECT_EQ(notes_.size(), 1u);
  Stop();
  // Chosen on purpose among sound devices, or without the fallback: nothing to explain.
  notes_.clear();
  ASSERT_TRUE(Start(3, 3, 3, true));
  Stop();
  ASSERT_TRUE(Start(0, 0, 0, false));
  Stop();
  EXPECT_TRUE(notes_.empty());
}

TEST_F(StationAudioTest, ThePracticeBandForOneDirectionOnlyIsRefused) {
  for (const auto& [in, out] : {std::pair{3, 0}, std::pair{0, 3}}) {
    log_.Clear();
    fatal_ = 0;
    EXPECT_FALSE(Start(in, out));
    EXPECT_EQ(fatal_, 1);
    EXPECT_FALSE(audio_->OnPracticeBand());
    ASSERT_FALSE(log_.Events().empty());
    EXPECT_EQ(log_.Events().front(), std::string("message Practice band: ") + kMixedChoiceText);
    EXPECT_TRUE(backend_->calls.empty());
    station_.reset();
    audio_.reset();
  }
}

TEST(GlitchNote, TheFirstOfEachKindThenEachTenfold) {
  AudioGlitches reported;
  struct Step {
    AudioGlitches now;
    std::string note;
  };
  const Step steps[] = {
      {{0, 0, 0}, ""},
      {{1, 0, 0}, "the sound system dropped receive audio; a frame may be lost"},
      {{9, 0, 0}, ""},
      {{10, 1, 0},
       "the sound system dropped receive audio; a frame may be lost (10 times since start); "
       "the sound system ran out of transmit audio on the air; the signal broke off"},
      {{10, 2, 1},
       "the sound system did not play out the end of a transmission in time; its end was cut"},
      {{99, 9, 1}, ""},
      {{100, 10, 1},
       "the sound system dropped receive audio; a frame may be lost (100 times since start); "
       "the sound system ran out of transmit audio on the air; the signal broke off (10 times "
       "since start)"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(GlitchNote(s.now, reported), s.note) << s.now.receiveGaps;
  }
}

}  // namespace
}  // namespace dalmire
