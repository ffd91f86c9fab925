// The station's sound device: a sound server's or the audio library's device, or the
// practice band (a simulated band with a robot station). The choice is the setup file's
// pair of device indices into the joined list, and the devices' names beside it; the
// practice band is the last entry of the list.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/receive_handoff.h"
#include "audio/sound_devices.h"
#include "station/environment.h"

namespace dalmire {

class Station;

enum class DeviceChoice { kSoundCard, kPracticeBand, kMixed };
DeviceChoice ClassifyDevices(int input, int output, int practiceIndex);

inline constexpr char kPracticeBandCaption[] = "Practice band";
inline constexpr char kNoSoundDeviceText[] =
    "no sound device found; running on the practice band (simulated)";
inline constexpr char kMixedChoiceText[] =
    "The practice band (simulated) is a band of its own: choose it for both input and "
    "output, or a sound card for both.";

// A sound device that is not a sound card: the practice band. The front end makes it,
// for the station given, when the operator's choice falls on it.
class StandInDevice : public AudioIo {
 public:
  // Why BringUp failed.
  virtual std::string Error() const = 0;
};
using StandInFactory = std::function<std::unique_ptr<StandInDevice>(Station&)>;

// The devices of `keys` in `list`; an index past its end for one that is not there.
AudioDevicePair FindChosenDevices(const StationDeviceList& list, const DeviceKeys& keys);

// Opens and starts the receive stream of a pair, then the transmit stream (silent), and
// closes them: whether the station could run on it. When not, `error` names the device
// that failed by its name in the list, with the sound system's text.
bool ProbeSoundCard(const StationDeviceList& list, int input, int output, std::string* error);

class StationAudio final : public AudioIo, public AudioClient {
 public:
  using BackendFactory = std::function<std::unique_ptr<AudioBackend>(AudioClient&)>;

  struct Config {
    std::filesystem::path workingFolder;
    int practiceIndex = 0;
    // Asked at each start: the input and output device the station should use.
    std::function<AudioDevicePair()> devices;
    // Runs after a fatal failure has been shown; the front end then ends the program.
    std::function<void()> onFatal;
    // When set and the chosen sound card cannot be opened at the first start, the station
    // moves to the practice band and this is told why, in one line.
    std::function<void(const std::string&)> onPracticeFallback;
    // Makes the practice band; without it, choosing the band fails as a device would.
    StandInFactory practiceBand;
    // The sound server and the audio library when empty; then the device list is read
    // afresh at each start and `practiceIndex` follows it.
    BackendFactory backend;
    // Whether the devices' names are kept beside the setup file once they have opened.
    bool rememberDevices = false;
    // Whether the names kept are preferred to the setup file's indices at the first start
    // (not when the command line chose a device: that choice is the one tried, and kept).
    bool followRememberedDevices = true;
    // The device the command line chose, by its key in the list it was chosen from.
    std::optional<std::string> chosenKey;
  };

  StationAudio(OperatorUi& ui, Config config);
  ~StationAudio() override;
  StationAudio(const StationAudio&) = delete;
  StationAudio& operator=(const StationAudio&) = delete;

  // Before the station starts.
  void Attach(Station& station) { station_ = &station; }
  // The list was read again (a sound card may have come or gone); from the next start.
  void SetPracticeIndex(int index) { config_.practiceIndex = index; }
  // The devices chosen from a list read earlier, by their keys: found again in the list
  // read at the next start, where their indices may differ (a sound server that answered
  // one listing and not the other shifts every index after its own).
  void ChooseDevices(DeviceKeys keys) { chosen_ = std::move(keys); }

  bool BringUp() override;
  void AudioToTransmit() override;
  void AudioToReceive() override;
  void AudioStopAll() override;
  void ShutDown() override;

  // Restarts a stream the sound system dropped, and waits out a sound server that went
  // away. A transmission the sound system cut is ended as if RX were clicked, so the radio
  // is never left keyed. What the operator should be told, if anything, in one line.
  std::string Watch();
  bool Failed() const { return failed_ || engine_.Failed(); }
  bool OnPracticeBand() const { return practice_ != nullptr; }
  bool InOutage() const { return !practice_ && engine_.InOutage(); }

  // The sound card's callbacks: transmit is filled by the station at once; receive goes to
  // the station on a thread of its own.
  void Transmit(float* interleavedStereo, int frames) noexcept override;
  void Receive(const float* interleavedStereo, int frames) noexcept override;

 private:
  void ResolveDevices(const StationDeviceList& list, AudioDevicePair& pair, bool atStart);
  bool StartPracticeBand();
  void StopPracticeBand();
  bool Fatal(const std::string& text, const char* caption);
  AudioIo& Active();
  std::string StreamNote(AudioEngine::WatchResult result);

  OperatorUi& ui_;
  Config config_;
  Station* station_ = nullptr;
  std::unique_ptr<AudioBackend> backend_;
  AudioEngine engine_;
  // Made only when chosen: nothing of the band exists, and no thread runs, otherwise.
  std::unique_ptr<StandInDevice> practice_;
  class JoinedBackend* joined_ = nullptr;  // the real backend, when used
  bool failed_ = false;
  bool broughtUp_ = false;
  // While the devices are tried at a start, the transmit stream runs for a moment: it
  // must carry silence (a tone there keys a VOX) and take nothing from the transmit text.
  std::atomic<bool> trying_{false};
  int reportedRestarts_ = 0;
  bool outageReported_ = false;
  bool priorityTold_ = false;
  std::optional<DeviceKeys> keysToKeep_;  // written once the streams start on them
  std::optional<DeviceKeys> chosen_;      // found in the list at the next start
  AudioGlitches reportedGlitches_{};
  // Last: its thread ends first, and it feeds the station only while streams run.
  std::unique_ptr<ReceiveHandoff> handoff_;
};

// What to tell the operator of audio the sound system lost since `reported`, which it
// updates: the first of each kind, then each time the count has grown tenfold (a station
// left running for days on a struggling machine must not print a line a second).
std::string GlitchNote(const AudioGlitches& now, AudioGlitches& reported);

}  // namespace dalmire
