/*
 * Routes the station's audio calls either to the sound-card engine or to the simulated practice
 * band, deciding anew at each BringUp from the configured pair of device indices. practice_ is
 * also the switch: while it is set, transmit, receive and stop calls go to the band, otherwise to
 * the engine. Sound-card callbacks arrive here and pass straight to the attached station, so
 * Attach must come before BringUp.
 */
#include "radio/station_audio.h"

#include <utility>

#include "station/station.h"

namespace dalmire {

namespace {

class SilentClient final : public AudioClient {
 public:
  void Transmit(float* out, int frames) noexcept override {
    for (int i = 0; i < 2 * frames; ++i) out[i] = 0.0f;
  }
  void Receive(const float*, int) noexcept override {}
};

}  // namespace

StationDeviceList MakeStationDeviceList(std::vector<AudioDevice> library) {
  StationDeviceList list;
  list.devices = std::move(library);
  // Taken before the push, so the band's index is its own place in the list: 3 after three library
  // devices, 0 when there are none.
  list.practiceIndex = static_cast<int>(list.devices.size());
  list.devices.push_back({list.practiceIndex, kPracticeBandName, 2, 2});
  return list;
}

StationDeviceList ListStationDevices() {
  std::string error;
  auto library = ListAudioDevices(&error);
  StationDeviceList list =
      MakeStationDeviceList(library ? std::move(*library) : std::vector<AudioDevice>{});
  if (!library) list.libraryError = error;
  return list;
}

DeviceChoice ClassifyDevices(int input, int output, int practiceIndex) {
  const bool in = input == practiceIndex;
  const bool out = output == practiceIndex;
  if (in && out) return DeviceChoice::kPracticeBand;
  if (in || out) return DeviceChoice::kMixed;
  return DeviceChoice::kSoundCard;
}

bool ProbeSoundCard(int input, int output, std::string* error) {
  // Declared before the backend, which keeps a reference to it and so must be destroyed first.
  SilentClient silent;
  PortAudioBackend backend(silent);
  int code = backend.Initialize();
  // The first non-zero code skips the later steps and is the one turned into text.
  if (code == 0) code = backend.Open(StreamRole::kReceive, input, output);
  if (code == 0) code = backend.Start(StreamRole::kReceive);
  if (code != 0 && error != nullptr) *error = backend.ErrorText(code);
  backend.Close(StreamRole::kReceive);
  return code == 0;
}

// The initializers read config_, not the moved-from parameter. They depend on the order of the
// members in the class: config_, then backend_, then engine_.
StationAudio::StationAudio(OperatorUi& ui, Config config)
    : ui_(ui),
      config_(std::move(config)),
      backend_(config_.backend ? config_.backend(*this)
                               : std::make_unique<PortAudioBackend>(*this)),
      engine_(*backend_, ui, config_.devices, config_.onFatal) {}

StationAudio::~StationAudio() { ShutDown(); }

void StationAudio::Transmit(float* out, int frames) noexcept {
  station_->TransmitCallback(out, frames);
}

void StationAudio::Receive(const float* in, int frames) noexcept {
  station_->ReceiveCallback(in, frames);
}

// The result is false in every case, so that a failing start can return this call directly.
bool StationAudio::Fatal(const std::string& text, const char* caption) {
  failed_ = true;
  ui_.ShowMessage(text, caption, MessageKind::kWarning);
  if (config_.onFatal) config_.onFatal();
  return false;
}

bool StationAudio::StartPracticeBand() {
  if (practice_) {
    // A band that already exists is stopped and brought up again, and keeps its attachment to the
    // station.
    practice_->ShutDown();
  } else {
    practice_ = std::make_unique<PracticeBand>(config_.workingFolder, config_.practice);
    practice_->Attach(*station_);
  }
  if (practice_->BringUp()) return true;
  // Copied out before the reset destroys the band that holds it.
  const std::string error = practice_->Error();
  practice_.reset();
  return Fatal(error, kPracticeBandCaption);
}

void StationAudio::StopPracticeBand() {
  if (!practice_) return;
  practice_->ShutDown();
  practice_.reset();
}

bool StationAudio::BringUp() {
  if (station_ == nullptr) {
    return Fatal("no station attached to the sound device", kPracticeBandCaption);
  }
  // Read before the flag is set: the probe and the fallback belong to the first start alone, and a
  // later sound-card failure is left to the engine.
  const bool first = !broughtUp_;
  broughtUp_ = true;
  // Decided afresh at each start: the operator may have chosen other devices since.
  const AudioDevicePair pair = config_.devices ? config_.devices() : AudioDevicePair{};
  DeviceChoice choice = ClassifyDevices(pair.input, pair.output, config_.practiceIndex);
  if (choice == DeviceChoice::kSoundCard && first && config_.onPracticeFallback) {
    std::string error;
    if (!ProbeSoundCard(pair.input, pair.output, &error)) {
      config_.onPracticeFallback("no sound device could be opened (" + error +
                                 "); running on the practice band (simulated)");
      choice = DeviceChoice::kPracticeBand;
    }
  }
  if (choice == DeviceChoice::kPracticeBand && first && config_.onPracticeFallback &&
      config_.practiceIndex == 0) {
    // The band is the only device there is: the operator never chose it, so say why.
    config_.onPracticeFallback(kNoSoundDeviceText);
  }
  switch (choice) {
    case DeviceChoice::kMixed:
      return Fatal(kMixedChoiceText, kPracticeBandCaption);
    case DeviceChoice::kPracticeBand:
      engine_.ShutDown();
      return StartPracticeBand();
    case DeviceChoice::kSoundCard:
      break;
  }
  // Dropping the band first makes Active() pick the engine from here on.
  StopPracticeBand();
  return engine_.BringUp();
}

AudioIo& StationAudio::Active() {
  if (practice_) return *practice_;
  return engine_;
}

void StationAudio::AudioToTransmit() { Active().AudioToTransmit(); }
void StationAudio::AudioToReceive() { Active().AudioToReceive(); }
void StationAudio::AudioStopAll() { Active().AudioStopAll(); }

void StationAudio::ShutDown() {
  // The band is stopped but kept, so OnPracticeBand() still answers true and a later start can
  // reuse it.
  if (practice_) practice_->ShutDown();
  engine_.ShutDown();
}

bool StationAudio::Watch() { return practice_ ? false : engine_.Watch(); }

}  // namespace dalmire
