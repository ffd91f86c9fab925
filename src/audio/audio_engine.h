// The two audio streams of the station, switched as the link state changes. The sequences
// (which stream starts before which stops, the pauses, what a failure does) live here; the
// audio library itself sits behind AudioBackend so they can be checked without a sound card.
#pragma once

#include <functional>
#include <string>

#include "station/environment.h"

namespace dalmire {

// The audio threads' side: what the station does with each buffer. Called on the audio
// library's own threads; must not allocate, lock against the GUI thread or throw.
class AudioClient {
 public:
  virtual ~AudioClient() = default;
  virtual void Transmit(float* interleavedStereo, int frames) noexcept = 0;
  virtual void Receive(const float* interleavedStereo, int frames) noexcept = 0;
};

enum class StreamRole { kReceive, kTransmit };

// Audio the sound system lost without stopping a stream, counted since start. Each spoils a
// character or a frame on the air or at the receiver, and the operator cannot hear it.
struct AudioGlitches {
  long long receiveGaps = 0;      // receive audio the server dropped or could not deliver
  long long transmitGaps = 0;     // the transmit queue ran dry while on the air
  long long transmitEndsCut = 0;  // a transmission's end dropped: not played out in time
};

// Library calls, one stream per role. Codes are the library's: 0 is success.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual int Initialize() = 0;
  virtual void Terminate() = 0;
  // Both streams: the same input and output device, 2 channels of 32-bit float each way,
  // 12000 frames per second, 90 frames per buffer, no flags.
  virtual int Open(StreamRole role, int inputDevice, int outputDevice) = 0;
  virtual int Start(StreamRole role) = 0;
  virtual void Stop(StreamRole role) = 0;
  // Stops at once, dropping what is queued: nothing of it goes on the air.
  virtual void Abort(StreamRole role) { Stop(role); }
  virtual void Close(StreamRole role) = 0;
  // False once the library has ended a started stream by itself (a device error stops
  // its callbacks).
  virtual bool Active(StreamRole role) = 0;
  // Readable text for a code; for the library's host-specific code, the host's own text.
  virtual std::string ErrorText(int code) = 0;
  virtual void Sleep(int ms) = 0;
  virtual AudioGlitches Glitches() const { return {}; }
};

struct AudioDevicePair {
  int input = 0;
  int output = 0;
};

inline constexpr char kInputErrorCaption[] = "Portaudio input error";
inline constexpr char kOutputErrorCaption[] = "Portaudio output error";

class AudioEngine final : public AudioIo {
 public:
  // `devices` is asked each time the streams are opened (the setup file's choice may
  // change). `onFatal` runs after a failure has been shown; the front end then ends the
  // program with exit code 1.
  AudioEngine(AudioBackend& backend, OperatorUi& ui, std::function<AudioDevicePair()> devices,
              std::function<void()> onFatal);
  ~AudioEngine() override;
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  // Open receive, stop it; open transmit, stop it; start receive.
  bool BringUp() override;
  void AudioToTransmit() override;
  void AudioToReceive() override;
  void AudioStopAll() override;
  void ShutDown() override;

  // (Re)open the stream of that role and leave it running; false after a fatal failure.
  bool OpenReceiveStream();
  bool OpenTransmitStream();

  // Restarts a stream that should be running but that the sound system has stopped. The
  // front end calls it now and then from its loop: an unattended station must not go deaf
  // because the sound system dropped a stream, or went away for a while. While a restart
  // fails the station is in an outage: it keeps running and tries again, about once a
  // second at first and every four seconds after a while; the outage is reported when it
  // begins and when it ends, not at every attempt.
  enum class WatchResult { kQuiet, kRestarted, kOutageBegan, kOutageEnded };
  WatchResult Watch();
  int Restarts() const { return restarts_; }
  bool InOutage() const { return outage_; }
  // Attempts made in the current or the last outage.
  int OutageAttempts() const { return outageAttempts_; }
  // The sound system's words for what went wrong last.
  const std::string& LastError() const { return lastError_; }
  AudioGlitches Glitches() const { return backend_.Glitches(); }

  bool Failed() const { return failed_; }
  bool Running(StreamRole role) const { return state(role).running; }
  // Whether the station wants this stream running (it may be down in an outage).
  bool Wanted(StreamRole role) const { return state(role).wanted; }

 private:
  struct StreamState {
    bool open = false;
    bool running = false;
    bool wanted = false;
  };
  StreamState& state(StreamRole role) { return role == StreamRole::kReceive ? rx_ : tx_; }
  const StreamState& state(StreamRole role) const {
    return role == StreamRole::kReceive ? rx_ : tx_;
  }
  bool OpenStream(StreamRole role);
  bool StartStream(StreamRole role);
  // After start-up a stream that will not start is an outage, not the end of the program.
  void StartOrWait(StreamRole role);
  bool Restart(StreamRole role);
  void StopStream(StreamRole role);
  void AbortStream(StreamRole role);
  void CloseStream(StreamRole role);
  bool Fail(StreamRole role, int code);

  AudioBackend& backend_;
  OperatorUi& ui_;
  std::function<AudioDevicePair()> devices_;
  std::function<void()> onFatal_;
  StreamState rx_;
  StreamState tx_;
  bool initialized_ = false;
  bool failed_ = false;
  bool outage_ = false;
  int outageAttempts_ = 0;
  int watchesSinceAttempt_ = 0;
  int restarts_ = 0;
  std::string lastError_;
};

}  // namespace dalmire
