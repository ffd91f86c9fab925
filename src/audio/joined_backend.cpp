/*
 * Sends each role's stream calls to the backend that Open picked from the device list, so the list
 * must be set first. The route is null before a successful choice and after Close, and Start then
 * fails while Stop and Abort do nothing. Since each backend numbers its errors its own way, the
 * one used last is remembered to put a code into words.
 */
#include "audio/joined_backend.h"

#include <chrono>
#include <thread>

#include "audio/portaudio_backend.h"
#include "audio/pulse_backend.h"

namespace dalmire {

JoinedBackend::JoinedBackend(AudioClient& client)
    : client_(client), server_(std::make_unique<PulseBackend>(client)) {}

JoinedBackend::~JoinedBackend() { Terminate(); }

// Made on first need and then kept until destruction, so the raw pointers in the routes and
// lastError_ stay valid.
AudioBackend& JoinedBackend::Library() {
  if (!library_) library_ = std::make_unique<PortAudioBackend>(client_);
  return *library_;
}

// Streams close before their backends go down. Clearing libraryUp_ keeps the destructor from
// terminating the library twice and makes a later Open initialize it again.
void JoinedBackend::Terminate() {
  Close(StreamRole::kReceive);
  Close(StreamRole::kTransmit);
  server_->Terminate();
  if (library_ && libraryUp_) {
    library_->Terminate();
    libraryUp_ = false;
  }
}

int JoinedBackend::Open(StreamRole role, int inputDevice, int outputDevice) {
  Close(role);
  const AudioDevice* in = list_.At(inputDevice);
  const AudioDevice* out = list_.At(outputDevice);
  const bool serverIn = in != nullptr && in->host == DeviceHost::kSoundServer;
  const bool serverOut = out != nullptr && out->host == DeviceHost::kSoundServer;
  AudioBackend*& route = role == StreamRole::kReceive ? rxRoute_ : txRoute_;
  if (serverIn && serverOut) {
    // The server backend takes its devices by name and ignores the indices, hence the zeros below.
    server_->SetDevices(in->hostName, out->hostName);
    route = server_.get();
    lastError_ = route;
    return server_->Open(role, 0, 0);
  }
  if (serverIn || serverOut) return kMixedHostsCode;
  // The library's own indices; anything else is past its list and fails there as an invalid
  // device.
  const int count = static_cast<int>(list_.devices.size());
  // With five entries in the list, index 7 becomes 12. A negative index becomes -1, which the
  // library backend also turns into an invalid device.
  auto libraryIndex = [count](const AudioDevice* d, int index) {
    if (d != nullptr && d->host == DeviceHost::kPortAudio) return d->hostIndex;
    return index < 0 ? -1 : count + index;
  };
  AudioBackend& library = Library();
  // Set before Initialize, so that a failure there is already explained in the library's words.
  lastError_ = &library;
  if (!libraryUp_) {
    if (const int e = library.Initialize(); e != 0) return e;
    libraryUp_ = true;
  }
  route = &library;
  return library.Open(role, libraryIndex(in, inputDevice), libraryIndex(out, outputDevice));
}

int JoinedBackend::Start(StreamRole role) {
  AudioBackend* b = Routed(role);
  if (b == nullptr) return kPulseNoDevice;
  lastError_ = b;
  return b->Start(role);
}

void JoinedBackend::Stop(StreamRole role) {
  if (AudioBackend* b = Routed(role)) b->Stop(role);
}

void JoinedBackend::Abort(StreamRole role) {
  if (AudioBackend* b = Routed(role)) b->Abort(role);
}

void JoinedBackend::Close(StreamRole role) {
  AudioBackend*& route = role == StreamRole::kReceive ? rxRoute_ : txRoute_;
  if (route != nullptr) route->Close(role);
  route = nullptr;
}

bool JoinedBackend::Active(StreamRole role) {
  AudioBackend* b = Routed(role);
  return b != nullptr && b->Active(role);
}

std::string JoinedBackend::ErrorText(int code) {
  if (code == kMixedHostsCode) {
    return "Choose the input and the output from the same sound system: both from the sound "
           "server, or both from the audio library's list.";
  }
  if (lastError_ != nullptr) return lastError_->ErrorText(code);
  return server_->ErrorText(code);
}

// Both backends count, routed or not, so the totals do not fall when the devices change.
AudioGlitches JoinedBackend::Glitches() const {
  AudioGlitches total;
  for (const AudioBackend* b : {static_cast<const AudioBackend*>(server_.get()),
                                static_cast<const AudioBackend*>(library_.get())}) {
    if (b == nullptr) continue;
    const AudioGlitches g = b->Glitches();
    total.receiveGaps += g.receiveGaps;
    total.transmitGaps += g.transmitGaps;
    total.transmitEndsCut += g.transmitEndsCut;
  }
  return total;
}

void JoinedBackend::Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int JoinedBackend::DeviceRate(StreamRole role) const {
  const AudioBackend* b = Routed(role);
  if (b == server_.get()) return server_->DeviceRate(role);
  // The null check matters: without a route and before the library exists, both pointers would be
  // null and compare equal.
  if (b != nullptr && b == library_.get()) return library_->DeviceRate(role);
  return 0;
}

}  // namespace dalmire
