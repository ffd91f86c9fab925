// The station's sound device: a sound card through PortAudio, or the practice band (a
// simulated band with a robot station). The choice is the setup file's pair of device
// indices; the practice band is the last entry of the device list.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "radio/audio_engine.h"
#include "radio/portaudio_backend.h"
#include "sim/practice_band.h"

namespace dalmire {

class Station;

// Every device the sound-card choice offers: the library's devices in index order, then
// the practice band. When the library cannot list its devices, the list holds the practice
// band alone and `libraryError` says why.
struct StationDeviceList {
  std::vector<AudioDevice> devices;
  int practiceIndex = 0;
  std::string libraryError;
};
StationDeviceList MakeStationDeviceList(std::vector<AudioDevice> library);
StationDeviceList ListStationDevices();

enum class DeviceChoice { kSoundCard, kPracticeBand, kMixed };
DeviceChoice ClassifyDevices(int input, int output, int practiceIndex);

inline constexpr char kPracticeBandCaption[] = "Practice band";
inline constexpr char kNoSoundDeviceText[] =
    "no sound device found; running on the practice band (simulated)";
inline constexpr char kMixedChoiceText[] =
    "The practice band (simulated) is a band of its own: choose it for both input and "
    "output, or a sound card for both.";

// Opens and starts both streams of a pair once, then closes them: whether the station could
// run on it. The library's text in `error` when not.
bool ProbeSoundCard(int input, int output, std::string* error);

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
    PracticeBandOptions practice;
    BackendFactory backend;  // PortAudio when empty
  };

  StationAudio(OperatorUi& ui, Config config);
  ~StationAudio() override;
  StationAudio(const StationAudio&) = delete;
  StationAudio& operator=(const StationAudio&) = delete;

  // Before the station starts.
  void Attach(Station& station) { station_ = &station; }
  // The list was read again (a sound card may have come or gone); from the next start.
  void SetPracticeIndex(int index) { config_.practiceIndex = index; }

  bool BringUp() override;
  void AudioToTransmit() override;
  void AudioToReceive() override;
  void AudioStopAll() override;
  void ShutDown() override;

  // Restarts a stream the sound system dropped; true when it did.
  bool Watch();
  bool Failed() const { return failed_ || engine_.Failed(); }
  bool OnPracticeBand() const { return practice_ != nullptr; }

  // The sound card's callbacks, forwarded to the station.
  void Transmit(float* interleavedStereo, int frames) noexcept override;
  void Receive(const float* interleavedStereo, int frames) noexcept override;

 private:
  bool StartPracticeBand();
  void StopPracticeBand();
  bool Fatal(const std::string& text, const char* caption);
  AudioIo& Active();

  OperatorUi& ui_;
  Config config_;
  Station* station_ = nullptr;
  std::unique_ptr<AudioBackend> backend_;
  AudioEngine engine_;
  // Made only when chosen: nothing of the band exists, and no thread runs, otherwise.
  std::unique_ptr<PracticeBand> practice_;
  bool failed_ = false;
  bool broughtUp_ = false;
};

}  // namespace dalmire
