/*
 * Joins a station to its sound side and takes both down in order. The audio is built first because
 * the station's environment refers to it, and it gets the station afterwards through Attach. Start
 * shuts the audio down again when the station does not start, and ShutDown ends the station before
 * the sound system.
 */
#include "wiring/station_wiring.h"

#include <utility>

#include "base/shutdown_step.h"

namespace dalmire {

namespace {

// Fits a PracticeBand to the StandInDevice interface. It owns the band and attaches the station on
// construction, before BringUp can be called.
class PracticeBandDevice final : public StandInDevice {
 public:
  PracticeBandDevice(Station& station, std::filesystem::path folder, PracticeBandOptions options)
      : band_(std::move(folder), std::move(options)) {
    band_.Attach(station);
  }
  bool BringUp() override { return band_.BringUp(); }
  void AudioToTransmit() override { band_.AudioToTransmit(); }
  void AudioToReceive() override { band_.AudioToReceive(); }
  void AudioStopAll() override { band_.AudioStopAll(); }
  void ShutDown() override { band_.ShutDown(); }
  std::string Error() const override { return band_.Error(); }

 private:
  PracticeBand band_;
};

StationAudio::Config AudioConfig(StationWiring::Config& config, const StandInFactory& practice,
                                 std::function<Station&()> station, std::function<void()> onFatal) {
  StationAudio::Config audio;
  // Copied, not moved: the StationWiring constructor still passes config.folder to the station
  // after this.
  audio.workingFolder = config.folder;
  audio.practiceIndex = config.practiceIndex;
  // A device chosen on the command line becomes the station's choice: the one tried now,
  // saved with the setup, and a way out of a remembered choice that no longer opens.
  audio.devices = [device = config.device, station]() mutable -> AudioDevicePair {
    // The station is looked up when the devices are asked for, not when this function is made,
    // because station_ is not yet built then.
    StationSettings& settings = station().Settings();
    if (device) {
      // Once: a choice made later in the dialog is the operator's.
      settings.soundcardIn = settings.soundcardOut = *device;
      device.reset();
    }
    return {settings.soundcardIn, settings.soundcardOut};
  };
  audio.onFatal = std::move(onFatal);
  audio.onPracticeFallback = std::move(config.onPracticeFallback);
  audio.practiceBand = practice;
  audio.backend = config.backend;
  audio.rememberDevices = true;
  audio.followRememberedDevices = !config.device.has_value();
  audio.chosenKey = config.deviceKey;
  return audio;
}

}  // namespace

StandInFactory PracticeBandFactory(std::filesystem::path workingFolder,
                                   PracticeBandOptions options) {
  // Each call copies the folder and options into a new device, so the factory can be used more
  // than once.
  return [folder = std::move(workingFolder), options = std::move(options)](Station& station) {
    return std::make_unique<PracticeBandDevice>(station, folder, options);
  };
}

StationWiring::StationWiring(OperatorUi& ui, Scheduler& scheduler, Config config)
    : audio_(ui, AudioConfig(
                     config, PracticeBandFactory(config.folder),
                     [this]() -> Station& { return *station_; },
                     [this, onFatal = config.onFatal] {
                       // Set before the callback runs, so code called from it already finds the
                       // flag true.
                       fatal_ = true;
                       if (onFatal) onFatal();
                     })),
      station_(std::make_unique<Station>(StationEnvironment{audio_, keyer_, scheduler, clock_, ui},
                                         config.folder)) {
  audio_.Attach(*station_);
}

bool StationWiring::Start(const std::function<void(const std::string&)>& tell) {
  if (station_->Start()) return true;
  if (!audio_.Failed()) tell(station_->StartError());
  audio_.ShutDown();
  return false;
}

void StationWiring::ShutDown(const WindowRect& frame) {
  station_->Shutdown(frame);
  // Named just before the call that may hang, so the watchdog's note can tell which step it was.
  SetShutdownStep("stopping the sound system");
  audio_.ShutDown();
}

// The radio is unkeyed while the keyer is still open. Unlike ShutDown, this does not run the
// station's own shutdown.
void StationWiring::Abandon() {
  keyer_.UnkeyRadio();
  keyer_.Close();
  audio_.ShutDown();
}

// The receive tap comes off before the recorder stops, and afterRecording, when given, runs once
// both are done. Requests are drained last, after that callback has returned.
void StationWiring::Finish(const std::function<void()>& afterRecording) {
  station_->SetReceiveTap(nullptr);
  recorder_.Stop();
  if (afterRecording) afterRecording();
  station_->DrainRequests();
}

}  // namespace dalmire
