#include "radio/portaudio_backend.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace dalmire {

namespace {

constexpr double kSampleRate = 12000.0;
constexpr unsigned long kFramesPerBuffer = 90;
constexpr int kChannels = 2;
// The device's high default latency, but never under 0.1 s. PortAudio's ALSA "pulse"
// device does not run full duplex with the low one, and with its high one (35 ms) a busy
// machine underruns it about once a second; each underrun breaks a tone mid-symbol. The
// modem does not mind a tenth of a second of delay.
constexpr double kLeastLatency = 0.1;

int ReceiveCallback(const void* input, void* output, unsigned long frames,
                    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
  // The receive stream plays nothing.
  std::memset(output, 0, frames * kChannels * sizeof(float));
  if (input != nullptr) {
    static_cast<AudioClient*>(user)->Receive(static_cast<const float*>(input),
                                             static_cast<int>(frames));
  }
  return paContinue;
}

int TransmitCallback(const void*, void* output, unsigned long frames,
                     const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
  static_cast<AudioClient*>(user)->Transmit(static_cast<float*>(output), static_cast<int>(frames));
  return paContinue;
}

PaStreamParameters Parameters(int device, bool input) {
  PaStreamParameters p{};
  // An index outside the list must fail as an invalid device, never pick a special value
  // (paNoDevice and the host-specific marker are negative).
  p.device = device >= 0 ? device : Pa_GetDeviceCount();
  p.channelCount = kChannels;
  p.sampleFormat = paFloat32;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(p.device);
  const double high = info == nullptr ? 0.0
                      : input         ? info->defaultHighInputLatency
                                      : info->defaultHighOutputLatency;
  p.suggestedLatency = std::max(high, kLeastLatency);
  p.hostApiSpecificStreamInfo = nullptr;
  return p;
}

void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}
void SilentJack(const char*) {}

// PortAudio probes every ALSA and JACK device it knows, and those libraries print each
// failed probe to standard error: dozens of lines on every machine, none of them the
// station's business. What matters reaches the operator through PortAudio's own error
// texts. DALMIRE_AUDIO_DEBUG=1 keeps the libraries' messages.
void QuietSoundLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* debug = std::getenv("DALMIRE_AUDIO_DEBUG");
    if (debug != nullptr && debug[0] != '\0' && debug[0] != '0') return;
    snd_lib_error_set_handler(SilentAlsa);
    jack_set_error_function(SilentJack);
    jack_set_info_function(SilentJack);
  });
}

}  // namespace

PortAudioBackend::~PortAudioBackend() {
  Close(StreamRole::kReceive);
  Close(StreamRole::kTransmit);
  while (initializations_ > 0) Terminate();
}

int PortAudioBackend::Initialize() {
  QuietSoundLibraries();
  const PaError e = Pa_Initialize();
  if (e == paNoError) ++initializations_;
  return e;
}

void PortAudioBackend::Terminate() {
  if (initializations_ == 0) return;
  --initializations_;
  Pa_Terminate();
}

int PortAudioBackend::Open(StreamRole role, int inputDevice, int outputDevice) {
  Close(role);
  const PaStreamParameters in = Parameters(inputDevice, true);
  const PaStreamParameters out = Parameters(outputDevice, false);
  PaStream* stream = nullptr;
  const PaError e =
      Pa_OpenStream(&stream, &in, &out, kSampleRate, kFramesPerBuffer, paNoFlag,
                    role == StreamRole::kReceive ? ReceiveCallback : TransmitCallback, &client_);
  if (e != paNoError) return e;
  Handle(role) = stream;
  return paNoError;
}

int PortAudioBackend::Start(StreamRole role) {
  if (Handle(role) == nullptr) return paBadStreamPtr;
  return Pa_StartStream(Handle(role));
}

void PortAudioBackend::Stop(StreamRole role) {
  if (Handle(role) != nullptr) Pa_StopStream(Handle(role));
}

void PortAudioBackend::Close(StreamRole role) {
  if (Handle(role) == nullptr) return;
  Pa_CloseStream(Handle(role));
  Handle(role) = nullptr;
}

bool PortAudioBackend::Active(StreamRole role) {
  return Handle(role) != nullptr && Pa_IsStreamActive(Handle(role)) == 1;
}

std::string PortAudioBackend::ErrorText(int code) {
  if (code == paUnanticipatedHostError) {
    const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
    if (host != nullptr && host->errorText != nullptr && host->errorText[0] != '\0') {
      return std::string(Pa_GetErrorText(code)) + ": " + host->errorText;
    }
  }
  return Pa_GetErrorText(code);
}

void PortAudioBackend::Sleep(int ms) { Pa_Sleep(ms); }

std::optional<std::vector<AudioDevice>> ListAudioDevices(std::string* error) {
  QuietSoundLibraries();
  const PaError e = Pa_Initialize();
  if (e != paNoError) {
    if (error != nullptr) *error = Pa_GetErrorText(e);
    return std::nullopt;
  }
  std::vector<AudioDevice> devices;
  const int count = Pa_GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr) continue;
    devices.push_back({i, info->name != nullptr ? info->name : "", info->maxInputChannels,
                       info->maxOutputChannels});
  }
  Pa_Terminate();
  return devices;
}

std::optional<int> FindAudioDevice(const std::vector<AudioDevice>& devices,
                                   const std::string& nameOrIndex) {
  for (const auto& d : devices) {
    if (d.name == nameOrIndex) return d.index;
  }
  int index = 0;
  const char* end = nameOrIndex.data() + nameOrIndex.size();
  const auto [ptr, ec] = std::from_chars(nameOrIndex.data(), end, index);
  if (ec != std::errc() || ptr != end || nameOrIndex.empty()) return std::nullopt;
  return index;
}

}  // namespace dalmire
