#include "audio/portaudio_backend.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/audio_priority.h"
#include "audio/rate_converter.h"

namespace dalmire {

namespace {

constexpr int kChannels = 2;
// The device's high default latency, but never under 0.1 s. PortAudio's ALSA "pulse"
// device does not run full duplex with the low one, and with its high one (35 ms) a busy
// machine underruns it about once a second; each underrun breaks a tone mid-symbol. The
// modem does not mind a tenth of a second of delay.
constexpr double kLeastLatency = 0.1;

}  // namespace

struct PortAudioBackend::Role {
  AudioClient* client = nullptr;
  PaStream* stream = nullptr;
  int rate = 0;
  std::unique_ptr<ReceiveConverter> receive;
  std::unique_ptr<TransmitConverter> transmit;
};

namespace {

int ReceiveCallback(const void* input, void* output, unsigned long frames,
                    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
  RaiseAudioThreadPriority();
  // The receive stream plays nothing.
  std::memset(output, 0, frames * kChannels * sizeof(float));
  auto& role = *static_cast<PortAudioBackend::Role*>(user);
  if (input != nullptr) {
    role.receive->Push(static_cast<const float*>(input), static_cast<int>(frames), *role.client);
  }
  return paContinue;
}

int TransmitCallback(const void*, void* output, unsigned long frames,
                     const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
  RaiseAudioThreadPriority();
  auto& role = *static_cast<PortAudioBackend::Role*>(user);
  role.transmit->Pull(static_cast<float*>(output), static_cast<int>(frames), *role.client);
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

// The output device's own rate first: hardware such as a radio's USB codec serves 48000
// only, and a sound server resamples badly or stalls at 12000.
double ChooseRate(const PaStreamParameters& in, const PaStreamParameters& out) {
  std::vector<double> rates;
  for (const PaDeviceIndex d : {out.device, in.device}) {
    if (const PaDeviceInfo* info = Pa_GetDeviceInfo(d)) rates.push_back(info->defaultSampleRate);
  }
  rates.insert(rates.end(), {48000.0, 44100.0, 12000.0});
  for (const double rate : rates) {
    if (rate >= 8000 && rate <= 192000 &&
        Pa_IsFormatSupported(&in, &out, rate) == paFormatIsSupported) {
      return rate;
    }
  }
  // Let the open say what is wrong.
  return rates.front() >= 8000 && rates.front() <= 192000 ? rates.front() : 48000.0;
}

}  // namespace

PortAudioBackend::PortAudioBackend(AudioClient& client)
    : client_(client), rx_(std::make_unique<Role>()), tx_(std::make_unique<Role>()) {
  rx_->client = &client_;
  tx_->client = &client_;
}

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
  Role& r = Of(role);
  const PaStreamParameters in = Parameters(inputDevice, true);
  const PaStreamParameters out = Parameters(outputDevice, false);
  const double rate = ChooseRate(in, out);
  const int deviceRate = static_cast<int>(rate);
  if (deviceRate != r.rate) {
    r.receive.reset();
    r.transmit.reset();
  }
  r.rate = deviceRate;
  // Made before the stream, so its callback never meets a missing converter.
  if (role == StreamRole::kReceive && !r.receive) {
    r.receive = std::make_unique<ReceiveConverter>(deviceRate, kChannels);
  }
  if (role == StreamRole::kTransmit && !r.transmit) {
    r.transmit = std::make_unique<TransmitConverter>(deviceRate, kChannels);
  }
  // About the station's 90 frames at 12000 per second.
  const auto frames = static_cast<unsigned long>((deviceRate * kStationBlockFrames + 6000) / 12000);
  PaStream* stream = nullptr;
  const PaError e =
      Pa_OpenStream(&stream, &in, &out, rate, frames, paNoFlag,
                    role == StreamRole::kReceive ? ReceiveCallback : TransmitCallback, &r);
  if (e != paNoError) return e;
  r.stream = stream;
  return paNoError;
}

int PortAudioBackend::Start(StreamRole role) {
  Role& r = Of(role);
  if (r.stream == nullptr) return paBadStreamPtr;
  // A new start never replays audio from before the stop.
  if (r.receive) r.receive->Reset();
  if (r.transmit) r.transmit->Reset();
  return Pa_StartStream(r.stream);
}

void PortAudioBackend::Stop(StreamRole role) {
  if (Of(role).stream != nullptr) Pa_StopStream(Of(role).stream);
}

void PortAudioBackend::Abort(StreamRole role) {
  if (Of(role).stream != nullptr) Pa_AbortStream(Of(role).stream);
}

void PortAudioBackend::Close(StreamRole role) {
  Role& r = Of(role);
  if (r.stream == nullptr) return;
  Pa_CloseStream(r.stream);
  r.stream = nullptr;
}

bool PortAudioBackend::Active(StreamRole role) {
  return Of(role).stream != nullptr && Pa_IsStreamActive(Of(role).stream) == 1;
}

int PortAudioBackend::DeviceRate(StreamRole role) const { return Of(role).rate; }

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
    AudioDevice d;
    d.index = i;
    d.hostIndex = i;
    d.name = info->name != nullptr ? info->name : "";
    d.maxInputChannels = info->maxInputChannels;
    d.maxOutputChannels = info->maxOutputChannels;
    devices.push_back(std::move(d));
  }
  Pa_Terminate();
  return devices;
}

}  // namespace dalmire
