#include "audio/audio_engine.h"

#include <algorithm>
#include <utility>

namespace dalmire {

namespace {
// The library is given time to let go of a device before it is opened again.
constexpr int kReopenPauseMs = 500;
// A short gap between the transmitter's last buffer and the receiver's first.
constexpr int kSwitchToReceiveGapMs = 50;
// In an outage, a new attempt every fourth watch (about once a second) at first, then less
// often, up to every sixteenth: a server that hangs costs the GUI thread a wait at each.
constexpr int kWatchesPerAttempt = 4;
constexpr int kMostWatchesPerAttempt = 16;
}  // namespace

AudioEngine::AudioEngine(AudioBackend& backend, OperatorUi& ui,
                         std::function<AudioDevicePair()> devices, std::function<void()> onFatal)
    : backend_(backend), ui_(ui), devices_(std::move(devices)), onFatal_(std::move(onFatal)) {}

AudioEngine::~AudioEngine() { ShutDown(); }

bool AudioEngine::Fail(StreamRole role, int code) {
  const std::string text = backend_.ErrorText(code);
  CloseStream(StreamRole::kReceive);
  CloseStream(StreamRole::kTransmit);
  if (initialized_) {
    backend_.Terminate();
    initialized_ = false;
  }
  failed_ = true;
  ui_.ShowMessage(text, role == StreamRole::kReceive ? kInputErrorCaption : kOutputErrorCaption,
                  MessageKind::kWarning);
  if (onFatal_) onFatal_();
  return false;
}

bool AudioEngine::StartStream(StreamRole role) {
  StreamState& s = state(role);
  s.wanted = true;
  if (!s.open || s.running) return true;
  const int code = backend_.Start(role);
  if (code != 0) return Fail(role, code);
  s.running = true;
  return true;
}

void AudioEngine::StartOrWait(StreamRole role) {
  StreamState& s = state(role);
  s.wanted = true;
  if (failed_ || s.running) return;
  if (outage_) return;  // the watch brings it back with the other
  if (s.open) {
    const int code = backend_.Start(role);
    if (code == 0) {
      s.running = true;
      return;
    }
    lastError_ = backend_.ErrorText(code);
  } else if (Restart(role)) {
    // Closed when an outage took it while another stream was wanted.
    return;
  }
  outage_ = true;
  outageAttempts_ = 1;
  watchesSinceAttempt_ = 0;
}

void AudioEngine::StopStream(StreamRole role) {
  StreamState& s = state(role);
  s.wanted = false;
  if (!s.running) return;
  backend_.Stop(role);  // a failing stop changes nothing the station can act on
  s.running = false;
}

void AudioEngine::AbortStream(StreamRole role) {
  StreamState& s = state(role);
  s.wanted = false;
  if (!s.running) return;
  backend_.Abort(role);
  s.running = false;
}

void AudioEngine::CloseStream(StreamRole role) {
  StopStream(role);
  StreamState& s = state(role);
  if (!s.open) return;
  backend_.Close(role);
  s.open = false;
}

bool AudioEngine::OpenStream(StreamRole role) {
  if (failed_) return false;
  CloseStream(role);
  backend_.Sleep(kReopenPauseMs);
  if (!initialized_) {
    const int code = backend_.Initialize();
    if (code != 0) return Fail(role, code);
    initialized_ = true;
  }
  const AudioDevicePair devices = devices_ ? devices_() : AudioDevicePair{};
  const int code = backend_.Open(role, devices.input, devices.output);
  if (code != 0) return Fail(role, code);
  state(role).open = true;
  return StartStream(role);
}

bool AudioEngine::OpenReceiveStream() { return OpenStream(StreamRole::kReceive); }
bool AudioEngine::OpenTransmitStream() { return OpenStream(StreamRole::kTransmit); }

bool AudioEngine::BringUp() {
  outage_ = false;
  if (!OpenReceiveStream()) return false;
  StopStream(StreamRole::kReceive);
  if (!OpenTransmitStream()) return false;
  // Only a trial of the device: what the transmitter made meanwhile must not reach the
  // radio, where a VOX would key it.
  AbortStream(StreamRole::kTransmit);
  return StartStream(StreamRole::kReceive);
}

void AudioEngine::AudioToTransmit() {
  // For a moment both run, so no receive buffer is lost before the transmitter is going.
  StartOrWait(StreamRole::kTransmit);
  StopStream(StreamRole::kReceive);
}

void AudioEngine::AudioToReceive() {
  StopStream(StreamRole::kTransmit);
  backend_.Sleep(kSwitchToReceiveGapMs);
  StartOrWait(StreamRole::kReceive);
}

void AudioEngine::AudioStopAll() {
  StopStream(StreamRole::kReceive);
  StopStream(StreamRole::kTransmit);
}

bool AudioEngine::Restart(StreamRole role) {
  StreamState& s = state(role);
  // Opened afresh: a stream the sound system ended, or a server that came back, needs a
  // new connection and perhaps a new rate.
  if (s.running) backend_.Stop(role);
  s.running = false;
  if (s.open) backend_.Close(role);
  s.open = false;
  const AudioDevicePair devices = devices_ ? devices_() : AudioDevicePair{};
  int code = backend_.Open(role, devices.input, devices.output);
  if (code == 0) {
    s.open = true;
    code = backend_.Start(role);
  }
  if (code != 0) {
    lastError_ = backend_.ErrorText(code);
    return false;
  }
  s.running = true;
  return true;
}

AudioEngine::WatchResult AudioEngine::Watch() {
  if (failed_) return WatchResult::kQuiet;
  if (outage_) {
    const int interval =
        std::min(kWatchesPerAttempt << std::min(outageAttempts_ / 4, 2), kMostWatchesPerAttempt);
    if (++watchesSinceAttempt_ < interval) return WatchResult::kQuiet;
    watchesSinceAttempt_ = 0;
    ++outageAttempts_;
    for (const StreamRole role : {StreamRole::kReceive, StreamRole::kTransmit}) {
      if (state(role).wanted && !Restart(role)) return WatchResult::kQuiet;
    }
    outage_ = false;
    ++restarts_;
    return WatchResult::kOutageEnded;
  }
  WatchResult result = WatchResult::kQuiet;
  for (const StreamRole role : {StreamRole::kReceive, StreamRole::kTransmit}) {
    StreamState& s = state(role);
    if (!s.running || backend_.Active(role)) continue;
    if (!Restart(role)) {
      outage_ = true;
      outageAttempts_ = 1;
      watchesSinceAttempt_ = 0;
      return WatchResult::kOutageBegan;
    }
    ++restarts_;
    result = WatchResult::kRestarted;
  }
  return result;
}

void AudioEngine::ShutDown() {
  outage_ = false;
  // Going off the air: what is queued to send is dropped, not played out for half a second
  // on a server that may not answer.
  AbortStream(StreamRole::kTransmit);
  CloseStream(StreamRole::kReceive);
  CloseStream(StreamRole::kTransmit);
  if (initialized_) {
    backend_.Terminate();
    initialized_ = false;
  }
}

}  // namespace dalmire
