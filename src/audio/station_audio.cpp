#include "audio/station_audio.h"

#include <algorithm>
#include <utility>

#include "audio/audio_priority.h"
#include "audio/joined_backend.h"
#include "station/control_ids.h"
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

DeviceChoice ClassifyDevices(int input, int output, int practiceIndex) {
  const bool in = input == practiceIndex;
  const bool out = output == practiceIndex;
  if (in && out) return DeviceChoice::kPracticeBand;
  if (in || out) return DeviceChoice::kMixed;
  return DeviceChoice::kSoundCard;
}

AudioDevicePair FindChosenDevices(const StationDeviceList& list, const DeviceKeys& keys) {
  // Past the end of the list when gone: the start fails as on any absent device.
  const int end = static_cast<int>(list.devices.size());
  return {list.FindKey(keys.input).value_or(end), list.FindKey(keys.output).value_or(end)};
}

bool ProbeSoundCard(const StationDeviceList& list, int input, int output, std::string* error) {
  SilentClient silent;
  JoinedBackend backend(silent);
  backend.SetDevices(list);
  int code = backend.Initialize();
  for (const StreamRole role : {StreamRole::kReceive, StreamRole::kTransmit}) {
    if (code != 0) break;
    code = backend.Open(role, input, output);
    if (code == 0) code = backend.Start(role);
    if (code != 0) {
      // Which device failed, by the name the operator chose it by.
      const AudioDevice* device = list.At(role == StreamRole::kReceive ? input : output);
      if (error != nullptr) {
        *error = (role == StreamRole::kReceive ? "input" : "output") +
                 (device != nullptr ? " \"" + device->name + "\"" : std::string()) + ": " +
                 backend.ErrorText(code);
      }
    }
    backend.Abort(role);
    backend.Close(role);
  }
  backend.Terminate();
  return code == 0;
}

namespace {

std::unique_ptr<AudioBackend> MakeBackend(const StationAudio::BackendFactory& factory,
                                          AudioClient& client) {
  if (factory) return factory(client);
  return std::make_unique<JoinedBackend>(client);
}

}  // namespace

StationAudio::StationAudio(OperatorUi& ui, Config config)
    : ui_(ui),
      config_(std::move(config)),
      backend_(MakeBackend(config_.backend, *this)),
      engine_(*backend_, ui, config_.devices, config_.onFatal),
      handoff_(std::make_unique<ReceiveHandoff>(
          [this](const float* in, int frames) { station_->ReceiveCallback(in, frames); })) {
  if (!config_.backend) joined_ = static_cast<JoinedBackend*>(backend_.get());
  if (config_.chosenKey) chosen_ = DeviceKeys{*config_.chosenKey, *config_.chosenKey};
}

StationAudio::~StationAudio() { ShutDown(); }

void StationAudio::Transmit(float* out, int frames) noexcept {
  if (trying_.load(std::memory_order_acquire)) {
    std::fill(out, out + 2 * frames, 0.0f);
    return;
  }
  station_->TransmitCallback(out, frames);
}

void StationAudio::Receive(const float* in, int frames) noexcept { handoff_->Push(in, frames); }

bool StationAudio::Fatal(const std::string& text, const char* caption) {
  failed_ = true;
  ui_.ShowMessage(text, caption, MessageKind::kWarning);
  if (config_.onFatal) config_.onFatal();
  return false;
}

bool StationAudio::StartPracticeBand() {
  if (practice_) {
    practice_->ShutDown();
  } else {
    if (!config_.practiceBand)
      return Fatal("no practice band in this program", kPracticeBandCaption);
    practice_ = config_.practiceBand(*station_);
  }
  if (practice_->BringUp()) return true;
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
  const bool first = !broughtUp_;
  broughtUp_ = true;
  // Decided afresh at each start: the operator may have chosen other devices since, and a
  // USB radio may have come or gone.
  StationDeviceList list;
  if (joined_ != nullptr) {
    list = ListStationDevices();
    config_.practiceIndex = list.practiceIndex;
  }
  AudioDevicePair pair = config_.devices ? config_.devices() : AudioDevicePair{};
  if (joined_ != nullptr) ResolveDevices(list, pair, first);
  DeviceChoice choice = ClassifyDevices(pair.input, pair.output, config_.practiceIndex);
  if (choice == DeviceChoice::kSoundCard && first && config_.onPracticeFallback &&
      joined_ != nullptr) {
    std::string error;
    if (!ProbeSoundCard(list, pair.input, pair.output, &error)) {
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
      // The band's own thread feeds the station from now on.
      handoff_->Drain();
      return StartPracticeBand();
    case DeviceChoice::kSoundCard:
      break;
  }
  StopPracticeBand();
  if (joined_ != nullptr) joined_->SetDevices(std::move(list));
  trying_.store(true, std::memory_order_release);
  const bool up = engine_.BringUp();
  trying_.store(false, std::memory_order_release);
  if (up && keysToKeep_) {
    // What cannot be written is no reason to stop: the indices still hold.
    [[maybe_unused]] const bool kept =
        WriteDeviceKeys(config_.workingFolder / kDeviceNamesFile, *keysToKeep_);
  }
  keysToKeep_.reset();
  return up;
}

void StationAudio::ResolveDevices(const StationDeviceList& list, AudioDevicePair& pair,
                                  bool atStart) {
  if (chosen_) {
    pair = FindChosenDevices(list, *chosen_);
    station_->Settings().soundcardIn = pair.input;
    station_->Settings().soundcardOut = pair.output;
    chosen_.reset();
  }
  if (!config_.rememberDevices) return;
  const std::filesystem::path file = config_.workingFolder / kDeviceNamesFile;
  // Later starts follow a choice the operator has just made.
  if (const auto keys =
          atStart && config_.followRememberedDevices ? ReadDeviceKeys(file) : std::nullopt) {
    const auto in = list.FindKey(keys->input);
    const auto out = list.FindKey(keys->output);
    // A name still listed wins over an index that may have shifted; the setup file follows.
    if (in && out && (*in != pair.input || *out != pair.output)) {
      pair = {*in, *out};
      station_->Settings().soundcardIn = *in;
      station_->Settings().soundcardOut = *out;
    }
  }
  const AudioDevice* in = list.At(pair.input);
  const AudioDevice* out = list.At(pair.output);
  // Remembered once the streams have started on them: a choice that fails is never kept.
  keysToKeep_.reset();
  if (in != nullptr && out != nullptr) keysToKeep_ = DeviceKeys{in->Key(), out->Key()};
}

AudioIo& StationAudio::Active() {
  if (practice_) return *practice_;
  return engine_;
}

void StationAudio::AudioToTransmit() { Active().AudioToTransmit(); }
void StationAudio::AudioToReceive() { Active().AudioToReceive(); }
void StationAudio::AudioStopAll() {
  Active().AudioStopAll();
  // What the sound system gave before the streams stopped still reaches the receiver.
  handoff_->Drain();
}

void StationAudio::ShutDown() {
  if (practice_) practice_->ShutDown();
  engine_.ShutDown();
  handoff_->Drain();
}

std::string GlitchNote(const AudioGlitches& now, AudioGlitches& reported) {
  struct Kind {
    long long count;
    long long& shown;
    const char* text;
  };
  const Kind kinds[] = {
      {now.receiveGaps, reported.receiveGaps,
       "the sound system dropped receive audio; a frame may be lost"},
      {now.transmitGaps, reported.transmitGaps,
       "the sound system ran out of transmit audio on the air; the signal broke off"},
      {now.transmitEndsCut, reported.transmitEndsCut,
       "the sound system did not play out the end of a transmission in time; its end was cut"},
  };
  std::string note;
  for (const Kind& k : kinds) {
    if (k.count <= k.shown || (k.shown != 0 && k.count < 10 * k.shown)) continue;
    k.shown = k.count;
    if (!note.empty()) note += "; ";
    note += k.text;
    if (k.count > 1) note += " (" + std::to_string(k.count) + " times since start)";
  }
  return note;
}

std::string StationAudio::Watch() {
  if (practice_) return {};
  const AudioEngine::WatchResult result = engine_.Watch();
  std::string note = StreamNote(result);
  if (!priorityTold_) {
    // Said once, and only when the sound threads could not be raised: on a busy machine
    // the operator then knows why the signal may break off.
    if (const std::string priority = AudioThreadPriority(); !priority.empty()) {
      priorityTold_ = true;
      if (priority.rfind("normal", 0) == 0) {
        const std::string told =
            "the sound threads run at " + priority + "; on a busy machine the signal may break off";
        note = note.empty() ? told : note + "; " + told;
      }
    }
  }
  AudioGlitches now = engine_.Glitches();
  now.receiveGaps += handoff_->Dropped();
  if (const std::string glitches = GlitchNote(now, reportedGlitches_); !glitches.empty()) {
    note = note.empty() ? glitches : note + "; " + glitches;
  }
  return note;
}

std::string StationAudio::StreamNote(AudioEngine::WatchResult result) {
  std::string note;
  if (engine_.InOutage()) {
    if (station_ != nullptr && station_->State() == LinkState::kTransmitting) {
      // Nothing can go on the air: end the transmission, which unkeys the radio.
      station_->Command(kIdRx);
      note = "the sound system is gone (" + engine_.LastError() +
             "); transmission ended, radio unkeyed; waiting for it to come back";
      outageReported_ = true;
    } else if (!outageReported_) {
      note = "the sound system is gone (" + engine_.LastError() + "); waiting for it to come back";
      outageReported_ = true;
    }
    return note;
  }
  if (outageReported_ || result == AudioEngine::WatchResult::kOutageEnded) {
    outageReported_ = false;
    const int attempts = engine_.OutageAttempts();
    return "the sound system is back; streams restarted after " + std::to_string(attempts) +
           (attempts == 1 ? " attempt" : " attempts");
  }
  if (result == AudioEngine::WatchResult::kRestarted) {
    // A sound system that keeps dropping streams is told of now and then, not each time.
    const int n = engine_.Restarts();
    if (reportedRestarts_ != 0 && n < 10 * reportedRestarts_) return {};
    reportedRestarts_ = n;
    return n == 1 ? "the sound system stopped a stream; restarted it"
                  : "the sound system stopped a stream; restarted it (" + std::to_string(n) +
                        " times since start)";
  }
  return {};
}

}  // namespace dalmire
