// The station with its real environment, built the same way by both front ends (the
// window and the terminal): the sound device (a sound card or the practice band), the
// radio's keying, the system clock, and the order in which a run starts and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/receive_recorder.h"
#include "audio/station_audio.h"
#include "rig/radio_keying.h"
#include "sim/practice_band.h"
#include "station/station.h"
#include "station/system_env.h"

namespace dalmire {

// The practice band as the station's sound device, in `workingFolder`.
StandInFactory PracticeBandFactory(std::filesystem::path workingFolder,
                                   PracticeBandOptions options = {});

class StationWiring {
 public:
  struct Config {
    std::filesystem::path folder;  // the station's working folder
    // The one device, for input and output, chosen on the command line: tried instead of
    // the names remembered, and kept as the setup's choice; otherwise the setup file's pair
    // (and the names remembered beside it).
    std::optional<int> device;
    // That device's key in the list it was chosen from.
    std::optional<std::string> deviceKey;
    int practiceIndex = 0;
    // Runs after a fatal sound failure has been shown.
    std::function<void()> onFatal;
    // When set, a sound card that cannot be opened at the first start gives way to the
    // practice band, and this is told why.
    std::function<void(const std::string&)> onPracticeFallback;
    // The sound server and the audio library when empty; tests give a stand-in.
    StationAudio::BackendFactory backend;
  };

  StationWiring(OperatorUi& ui, Scheduler& scheduler, Config config);
  StationWiring(const StationWiring&) = delete;
  StationWiring& operator=(const StationWiring&) = delete;

  Station& station() { return *station_; }
  StationAudio& audio() { return audio_; }
  RadioKeying& keyer() { return keyer_; }
  const Clock& clock() const { return clock_; }
  ReceiveRecorder& recorder() { return recorder_; }
  bool Fatal() const { return fatal_; }

  // Starts the station. When it cannot start, `tell` gets the station's reason (unless the
  // sound device has already told the operator its own), the audio is shut down, and false.
  bool Start(const std::function<void(const std::string&)>& tell);
  // The operator's way out: the station shuts down in order (the radio unkeyed, the setup
  // file saved with `frame`), then the audio.
  void ShutDown(const WindowRect& frame);
  // After a fatal sound failure: end at once, but never leave the transmitter keyed.
  void Abandon();
  // Last of all: the receive recording ends (`afterRecording` may report on it) and the
  // requests still queued are carried out.
  void Finish(const std::function<void()>& afterRecording = {});

 private:
  SystemClock clock_;
  RadioKeying keyer_;
  bool fatal_ = false;
  StationAudio audio_;
  std::unique_ptr<Station> station_;
  ReceiveRecorder recorder_;
};

}  // namespace dalmire
