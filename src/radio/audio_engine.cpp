/*
 * Keeps one receive and one transmit stream on a shared backend and switches between them,
 * recording for each whether it is open and running. BringUp opens both; after that
 * AudioToTransmit and AudioToReceive only start and stop them, and Watch restarts one that has
 * gone quiet. A failed initialize, open or start ends in Fail, which closes everything and sets
 * failed_; nothing here clears it, so later opens are refused.
 */
#include "radio/audio_engine.h"

#include <utility>

namespace dalmire {

namespace {
// The library is given time to let go of a device before it is opened again.
constexpr int kReopenPauseMs = 500;
// A short gap between the transmitter's last buffer and the receiver's first.
constexpr int kSwitchToReceiveGapMs = 50;
}  // namespace

AudioEngine::AudioEngine(AudioBackend& backend, OperatorUi& ui,
                         std::function<AudioDevicePair()> devices, std::function<void()> onFatal)
    : backend_(backend), ui_(ui), devices_(std::move(devices)), onFatal_(std::move(onFatal)) {}

AudioEngine::~AudioEngine() { ShutDown(); }

// Fetches the error text while the library is still up, then releases everything before telling
// the operator and calling onFatal_, so both find the engine already shut down. The constant false
// lets callers return the result directly.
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
  // A stream that is not open counts as success and is left alone; only a start the backend
  // refuses is a failure.
  if (!s.open || s.running) return true;
  const int code = backend_.Start(role);
  if (code != 0) return Fail(role, code);
  s.running = true;
  return true;
}

void AudioEngine::StopStream(StreamRole role) {
  StreamState& s = state(role);
  if (!s.running) return;
  backend_.Stop(role);  // a failing stop changes nothing the station can act on
  s.running = false;
}

// Stops before closing and does nothing for a stream that is not open, so Fail and ShutDown can
// call it in any state.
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
  // Asked at each opening, so a changed choice of device takes effect the next time a stream is
  // opened.
  const AudioDevicePair devices = devices_ ? devices_() : AudioDevicePair{};
  const int code = backend_.Open(role, devices.input, devices.output);
  if (code != 0) return Fail(role, code);
  // Must be set before StartStream, which skips a stream not marked open.
  state(role).open = true;
  return StartStream(role);
}

bool AudioEngine::OpenReceiveStream() { return OpenStream(StreamRole::kReceive); }
bool AudioEngine::OpenTransmitStream() { return OpenStream(StreamRole::kTransmit); }

// Opening also starts a stream, so each is stopped again before the next step. With both left
// open, later switches avoid the 500 ms pause in OpenStream.
bool AudioEngine::BringUp() {
  if (!OpenReceiveStream()) return false;
  StopStream(StreamRole::kReceive);
  if (!OpenTransmitStream()) return false;
  StopStream(StreamRole::kTransmit);
  return StartStream(StreamRole::kReceive);
}

void AudioEngine::AudioToTransmit() {
  // For a moment both run, so no receive buffer is lost before the transmitter is going.
  if (!StartStream(StreamRole::kTransmit)) return;
  StopStream(StreamRole::kReceive);
}

void AudioEngine::AudioToReceive() {
  StopStream(StreamRole::kTransmit);
  backend_.Sleep(kSwitchToReceiveGapMs);
  StartStream(StreamRole::kReceive);
}

void AudioEngine::AudioStopAll() {
  StopStream(StreamRole::kReceive);
  StopStream(StreamRole::kTransmit);
}

bool AudioEngine::Watch() {
  bool restarted = false;
  for (const StreamRole role : {StreamRole::kReceive, StreamRole::kTransmit}) {
    StreamState& s = state(role);
    if (failed_ || !s.running || backend_.Active(role)) continue;
    // Clears the running flag, without which StartStream would return at once and restart nothing.
    StopStream(role);
    if (!StartStream(role)) return false;
    ++restarts_;
    restarted = true;
  }
  return restarted;
}

void AudioEngine::ShutDown() {
  CloseStream(StreamRole::kReceive);
  CloseStream(StreamRole::kTransmit);
  if (initialized_) {
    backend_.Terminate();
    initialized_ = false;
  }
}

}  // namespace dalmire
