#include "audio/pulse_backend.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include "audio/audio_priority.h"
#include "audio/rate_converter.h"

namespace dalmire {

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * static_cast<int>(sizeof(float));
// A server that does not answer within these is treated as gone: the GUI thread never
// waits longer than this for the sound server (a healthy one answers in milliseconds),
// but for a listing of its devices.
constexpr int kConnectTimeoutMs = 500;
constexpr int kStreamTimeoutMs = 500;
// Listing the devices happens at a start or in the device dialog, where a server slowed by
// a busy machine is worth waiting for: one that misses a listing moves the whole list.
constexpr int kListTimeoutMs = 3000;
// The receiver gets audio every 20 ms; the transmitter keeps 400 ms queued at the server,
// enough that a busy machine does not run it dry mid-tone. The modem does not mind the
// delay; the switch to receive waits up to that long for the queue to play out.
constexpr int kRecordFragmentMs = 20;
constexpr int kPlaybackTargetMs = 400;
constexpr int kPlaybackRequestMs = 20;
// A running stream is called every 20 ms or so; three seconds without a call is a server
// that has stopped serving it.
constexpr std::int64_t kSilentServerMs = 3000;
constexpr char kDefaultSink[] = "@DEFAULT_SINK@";
constexpr char kDefaultSource[] = "@DEFAULT_SOURCE@";

class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

// With the loop locked: sleeps until `done` holds or the time is up. Every callback that
// changes what `done` reads signals the loop; a timer of the loop's own ends the wait.
template <class Done>
bool WaitLocked(pa_threaded_mainloop* loop, pa_context* context, int timeoutMs, Done done) {
  if (done()) return true;
  struct Timer {
    pa_threaded_mainloop* loop;
    bool fired = false;
  } timer{loop};
  pa_time_event* event = pa_context_rttime_new(
      context, pa_rtclock_now() + static_cast<pa_usec_t>(timeoutMs) * PA_USEC_PER_MSEC,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
        auto& t = *static_cast<Timer*>(user);
        t.fired = true;
        pa_threaded_mainloop_signal(t.loop, 0);
      },
      &timer);
  if (event == nullptr) return done();
  while (!done() && !timer.fired) pa_threaded_mainloop_wait(loop);
  pa_threaded_mainloop_get_api(loop)->time_free(event);
  return done();
}

void SignalLoop(void* loop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

// With the loop locked: waits for an operation, cancelling it when the server is too slow.
bool Finish(pa_threaded_mainloop* loop, pa_context* context, pa_operation* op, int timeoutMs) {
  if (op == nullptr) return false;
  pa_operation_set_state_callback(
      op, [](pa_operation*, void* user) { SignalLoop(user); }, loop);
  const bool done = WaitLocked(loop, context, timeoutMs,
                               [op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
  pa_operation_set_state_callback(op, nullptr, nullptr);
  if (!done) pa_operation_cancel(op);
  pa_operation_unref(op);
  return done;
}

// One connection to the server with a thread of its own.
class Connection {
 public:
  ~Connection() { Close(); }

  // Connects, or checks that the connection still stands; 0 or an error code.
  int Open(int timeoutMs = kConnectTimeoutMs) {
    if (loop_ == nullptr) {
      loop_ = pa_threaded_mainloop_new();
      if (loop_ == nullptr) return PA_ERR_INTERNAL;
      if (pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        return PA_ERR_INTERNAL;
      }
    }
    LoopLock lock(loop_);
    if (ReadyLocked()) return 0;
    DropLocked();
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "DALMIRE");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "dalmire");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "DALMIRE", props);
    pa_proplist_free(props);
    if (context_ == nullptr) return PA_ERR_INTERNAL;
    pa_context_set_state_callback(
        context_,
        [](pa_context* c, void* user) {
          auto& self = *static_cast<Connection*>(user);
          self.ready_.store(pa_context_get_state(c) == PA_CONTEXT_READY, std::memory_order_release);
          SignalLoop(self.loop_);
        },
        this);
    // Never start a server of our own: the operator's session owns it.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      const int e = pa_context_errno(context_);
      DropLocked();
      return e != 0 ? e : PA_ERR_CONNECTIONREFUSED;
    }
    const bool settled = WaitLocked(loop_, context_, timeoutMs, [this] {
      const pa_context_state_t s = pa_context_get_state(context_);
      return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    if (!settled) {
      DropLocked();
      return kPulseTimeout;
    }
    if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
      const int e = pa_context_errno(context_);
      DropLocked();
      return e != 0 ? e : PA_ERR_CONNECTIONREFUSED;
    }
    return 0;
  }

  void Close() {
    if (loop_ == nullptr) return;
    {
      LoopLock lock(loop_);
      DropLocked();
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }

  bool ReadyLocked() const {
    return context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY;
  }
  // Without the lock: as the context's state callback last saw it.
  bool Ready() const { return ready_.load(std::memory_order_acquire); }
  pa_threaded_mainloop* Loop() const { return loop_; }
  pa_context* Context() const { return context_; }

 private:
  void DropLocked() {
    ready_.store(false, std::memory_order_release);
    if (context_ == nullptr) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::atomic<bool> ready_{false};
};

struct DeviceSpec {
  bool found = false;
  int rate = 0;
};

// Where a server puts streams when the last real device has gone (a USB radio unplugged):
// playing there is playing into nothing, so it counts as no device.
bool IsDummyDevice(const char* name) {
  return name != nullptr &&
         (std::strcmp(name, "auto_null") == 0 || std::strcmp(name, "auto_null.monitor") == 0);
}

// With the loop locked: the native rate of a sink or source.
DeviceSpec QueryDevice(Connection& c, bool input, const std::string& name) {
  DeviceSpec found;
  pa_operation* op = nullptr;
  if (input) {
    op = pa_context_get_source_info_by_name(
        c.Context(), name.empty() ? kDefaultSource : name.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* user) {
          if (eol == 0 && info != nullptr && !IsDummyDevice(info->name)) {
            *static_cast<DeviceSpec*>(user) = {true, static_cast<int>(info->sample_spec.rate)};
          }
        },
        &found);
  } else {
    op = pa_context_get_sink_info_by_name(
        c.Context(), name.empty() ? kDefaultSink : name.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* user) {
          if (eol == 0 && info != nullptr && !IsDummyDevice(info->name)) {
            *static_cast<DeviceSpec*>(user) = {true, static_cast<int>(info->sample_spec.rate)};
          }
        },
        &found);
  }
  if (!Finish(c.Loop(), c.Context(), op, kStreamTimeoutMs)) return {};
  return found;
}

std::uint32_t Bytes(int rate, int ms) {
  return static_cast<std::uint32_t>(static_cast<long long>(rate) * ms / 1000 * kBytesPerFrame);
}

}  // namespace

struct PulseBackend::Role {
  StreamRole role = StreamRole::kReceive;
  AudioClient* client = nullptr;
  Connection connection;
  pa_stream* stream = nullptr;
  std::string device;  // empty: the server's default
  int rate = 0;
  std::unique_ptr<ReceiveConverter> receive;
  std::unique_ptr<TransmitConverter> transmit;
  bool draining = false;  // touched with the loop locked only
  // The stream's state as its callback last saw it, for Active() without the lock.
  std::atomic<bool> ready{false};
  // Counted on the loop's thread, read by the GUI thread.
  std::atomic<long long> gaps{0};
  std::atomic<long long> endsCut{0};
  // When the server last asked for or gave audio: a server that has stopped answering keeps
  // its connection and the stream's state, and only this shows it.
  std::atomic<std::int64_t> lastActivityMs{0};

  static std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Touch() { lastActivityMs.store(NowMs(), std::memory_order_relaxed); }

  bool Input() const { return role == StreamRole::kReceive; }

  static void OnState(pa_stream* s, void* user) {
    auto& self = *static_cast<Role*>(user);
    self.ready.store(pa_stream_get_state(s) == PA_STREAM_READY, std::memory_order_release);
    SignalLoop(self.connection.Loop());
  }

  // The server moved the stream (its device went): onto its dummy device, the stream is
  // as good as gone, and the station waits for a real one.
  static void OnMoved(pa_stream* s, void* user) {
    auto& self = *static_cast<Role*>(user);
    if (IsDummyDevice(pa_stream_get_device_name(s))) {
      self.ready.store(false, std::memory_order_release);
    }
  }

  static void OnRead(pa_stream* s, size_t, void* user) {
    RaiseAudioThreadPriority();
    auto& self = *static_cast<Role*>(user);
    self.Touch();
    static const std::array<float, 512 * kChannels> kSilence{};
    while (pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
      int frames = static_cast<int>(bytes / kBytesPerFrame);
      if (data != nullptr) {
        self.receive->Push(static_cast<const float*>(data), frames, *self.client);
      } else {
        // A hole: audio the server lost. Silence keeps the receiver's time right.
        self.gaps.fetch_add(1, std::memory_order_relaxed);
        while (frames > 0) {
          const int n = std::min(frames, 512);
          self.receive->Push(kSilence.data(), n, *self.client);
          frames -= n;
        }
      }
      pa_stream_drop(s);
    }
  }

  // The server's record buffer filled up while this client was too slow to read it, and it
  // dropped audio: the receiver lost some time of the band.
  static void OnOverflow(pa_stream*, void* user) {
    static_cast<Role*>(user)->gaps.fetch_add(1, std::memory_order_relaxed);
  }

  // The queue ran dry on the air: the tone broke off. At the end of a transmission the
  // queue empties by design, and that is no gap.
  static void OnUnderflow(pa_stream*, void* user) {
    auto& self = *static_cast<Role*>(user);
    if (!self.draining) self.gaps.fetch_add(1, std::memory_order_relaxed);
  }

  static void OnWrite(pa_stream* s, size_t bytes, void* user) {
    RaiseAudioThreadPriority();
    auto& self = *static_cast<Role*>(user);
    self.Touch();
    if (self.draining) return;
    // The server's buffer may be smaller than what it asks for: all of it is written, or a
    // queue short of the start threshold would never start playing.
    while (bytes >= static_cast<size_t>(kBytesPerFrame)) {
      void* data = nullptr;
      size_t size = bytes;
      if (pa_stream_begin_write(s, &data, &size) < 0 || data == nullptr) return;
      const int frames = static_cast<int>(std::min(size, bytes) / kBytesPerFrame);
      if (frames == 0) {
        pa_stream_cancel_write(s);
        return;
      }
      self.transmit->Pull(static_cast<float*>(data), frames, *self.client);
      const size_t written = static_cast<size_t>(frames) * kBytesPerFrame;
      if (pa_stream_write(s, data, written, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
      bytes -= written;
    }
  }

  // With the loop locked.
  void DropStreamLocked() {
    ready.store(false, std::memory_order_release);
    if (stream == nullptr) return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_set_overflow_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
    draining = false;
  }
};

PulseBackend::PulseBackend(AudioClient& client)
    : client_(client), rx_(std::make_unique<Role>()), tx_(std::make_unique<Role>()) {
  rx_->role = StreamRole::kReceive;
  tx_->role = StreamRole::kTransmit;
  rx_->client = &client_;
  tx_->client = &client_;
}

PulseBackend::~PulseBackend() { Terminate(); }

void PulseBackend::SetDevices(std::string source, std::string sink) {
  source_ = std::move(source);
  sink_ = std::move(sink);
}

int PulseBackend::Initialize() { return 0; }

void PulseBackend::Terminate() {
  Close(StreamRole::kReceive);
  Close(StreamRole::kTransmit);
  rx_->connection.Close();
  tx_->connection.Close();
}

int PulseBackend::Open(StreamRole role, int, int) {
  Role& r = Of(role);
  Close(role);
  r.device = r.Input() ? source_ : sink_;
  if (const int e = r.connection.Open(); e != 0) return e;
  LoopLock lock(r.connection.Loop());
  const DeviceSpec info = QueryDevice(r.connection, r.Input(), r.device);
  if (!info.found) return kPulseNoDevice;
  r.rate = info.rate;
  return 0;
}

int PulseBackend::Start(StreamRole role) {
  Role& r = Of(role);
  if (r.stream != nullptr) return 0;
  // The server may have gone and come back since the last start: connect again, and take
  // the device's rate afresh.
  if (const int e = r.connection.Open(); e != 0) return e;
  LoopLock lock(r.connection.Loop());
  const DeviceSpec info = QueryDevice(r.connection, r.Input(), r.device);
  if (!info.found) return kPulseNoDevice;
  if (info.rate != r.rate || (r.Input() ? !r.receive : !r.transmit)) {
    r.rate = info.rate;
    r.receive.reset();
    r.transmit.reset();
  }
  if (r.Input()) {
    if (!r.receive) r.receive = std::make_unique<ReceiveConverter>(r.rate, kChannels);
    r.receive->Reset();
  } else {
    if (!r.transmit) r.transmit = std::make_unique<TransmitConverter>(r.rate, kChannels);
    r.transmit->Reset();
  }

  const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(r.rate),
                                  static_cast<std::uint8_t>(kChannels)};
  pa_channel_map map;
  pa_channel_map_init_stereo(&map);
  r.stream = pa_stream_new(r.connection.Context(),
                           r.Input() ? "DALMIRE receive" : "DALMIRE transmit", &sampleSpec, &map);
  if (r.stream == nullptr) return pa_context_errno(r.connection.Context());

  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
  // A chosen device is kept: when it goes away the stream ends and the station waits for it,
  // instead of the server moving the radio's audio to another sound card.
  if (!r.device.empty()) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
  const char* device = r.device.empty() ? nullptr : r.device.c_str();
  pa_stream_set_state_callback(r.stream, &Role::OnState, &r);
  pa_stream_set_moved_callback(r.stream, &Role::OnMoved, &r);
  int result = 0;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.prebuf = static_cast<std::uint32_t>(-1);
  if (r.Input()) {
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = Bytes(r.rate, kRecordFragmentMs);
    pa_stream_set_read_callback(r.stream, &Role::OnRead, &r);
    pa_stream_set_overflow_callback(r.stream, &Role::OnOverflow, &r);
    result = pa_stream_connect_record(r.stream, device, &attr, flags);
  } else {
    attr.tlength = Bytes(r.rate, kPlaybackTargetMs);
    attr.minreq = Bytes(r.rate, kPlaybackRequestMs);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    pa_stream_set_write_callback(r.stream, &Role::OnWrite, &r);
    pa_stream_set_underflow_callback(r.stream, &Role::OnUnderflow, &r);
    result = pa_stream_connect_playback(r.stream, device, &attr, flags, nullptr, nullptr);
  }
  if (result < 0) {
    const int e = pa_context_errno(r.connection.Context());
    r.DropStreamLocked();
    return e != 0 ? e : PA_ERR_UNKNOWN;
  }
  r.Touch();
  pa_stream* stream = r.stream;
  const bool settled =
      WaitLocked(r.connection.Loop(), r.connection.Context(), kStreamTimeoutMs, [stream] {
        const pa_stream_state_t s = pa_stream_get_state(stream);
        return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
      });
  if (!settled || pa_stream_get_state(stream) != PA_STREAM_READY) {
    const int e = settled ? pa_context_errno(r.connection.Context()) : kPulseTimeout;
    r.DropStreamLocked();
    return e != 0 ? e : PA_ERR_UNKNOWN;
  }
  return 0;
}

void PulseBackend::Stop(StreamRole role) {
  Role& r = Of(role);
  if (r.stream == nullptr || r.connection.Loop() == nullptr) return;
  LoopLock lock(r.connection.Loop());
  if (!r.Input() && pa_stream_get_state(r.stream) == PA_STREAM_READY) {
    // As a stopped stream should: what was queued is played out, so the end of a
    // transmission goes on the air before the radio is unkeyed.
    r.draining = true;
    if (!Finish(r.connection.Loop(), r.connection.Context(),
                pa_stream_drain(r.stream, nullptr, nullptr), kPlaybackTargetMs + 300)) {
      r.endsCut.fetch_add(1, std::memory_order_relaxed);
    }
  }
  r.DropStreamLocked();
}

void PulseBackend::Abort(StreamRole role) {
  Role& r = Of(role);
  if (r.stream == nullptr || r.connection.Loop() == nullptr) return;
  LoopLock lock(r.connection.Loop());
  r.DropStreamLocked();
}

void PulseBackend::Close(StreamRole role) { Stop(role); }

bool PulseBackend::Active(StreamRole role) {
  Role& r = Of(role);
  if (r.stream == nullptr || r.connection.Loop() == nullptr) return false;
  if (Role::NowMs() - r.lastActivityMs.load(std::memory_order_relaxed) > kSilentServerMs) {
    return false;
  }
  // Never the loop's lock: the GUI thread does not wait on the sound server's thread.
  return r.connection.Ready() && r.ready.load(std::memory_order_acquire);
}

AudioGlitches PulseBackend::Glitches() const {
  AudioGlitches g;
  g.receiveGaps = rx_->gaps.load(std::memory_order_relaxed);
  g.transmitGaps = tx_->gaps.load(std::memory_order_relaxed);
  g.transmitEndsCut = tx_->endsCut.load(std::memory_order_relaxed);
  return g;
}

std::string PulseBackend::ErrorText(int code) {
  switch (code) {
    case kPulseTimeout:
      return "the sound server did not answer in time";
    case kPulseNoDevice:
      return "the sound server has no such device";
    default:
      return std::string("sound server: ") + pa_strerror(code);
  }
}

void PulseBackend::Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int PulseBackend::DeviceRate(StreamRole role) const { return Of(role).rate; }

namespace {

// One source or sink of the server's lists, into the vector at `user`; sources and sinks
// differ only in their type.
template <typename Info, bool kInput>
void AddDevice(pa_context*, const Info* info, int eol, void* user) {
  if (eol != 0 || info == nullptr) return;
  static_cast<std::vector<PulseDevice>*>(user)->push_back(
      {info->name != nullptr ? info->name : "",
       info->description != nullptr ? info->description : "", kInput, false,
       static_cast<int>(info->sample_spec.rate), static_cast<int>(info->sample_spec.channels)});
}

}  // namespace

std::optional<std::vector<PulseDevice>> ListPulseDevices(std::string* error) {
  Connection c;
  if (const int e = c.Open(kListTimeoutMs); e != 0) {
    if (error != nullptr) {
      *error = e == kPulseTimeout ? "the sound server did not answer in time" : pa_strerror(e);
    }
    return std::nullopt;
  }
  struct Found {
    std::vector<PulseDevice> devices;
    std::string defaultSink;
    std::string defaultSource;
  } found;
  LoopLock lock(c.Loop());
  const bool ok = Finish(c.Loop(), c.Context(),
                         pa_context_get_server_info(
                             c.Context(),
                             [](pa_context*, const pa_server_info* info, void* user) {
                               auto& f = *static_cast<Found*>(user);
                               if (info == nullptr) return;
                               if (info->default_sink_name != nullptr)
                                 f.defaultSink = info->default_sink_name;
                               if (info->default_source_name != nullptr) {
                                 f.defaultSource = info->default_source_name;
                               }
                             },
                             &found),
                         kListTimeoutMs) &&
                  Finish(c.Loop(), c.Context(),
                         pa_context_get_source_info_list(
                             c.Context(), AddDevice<pa_source_info, true>, &found.devices),
                         kListTimeoutMs) &&
                  Finish(c.Loop(), c.Context(),
                         pa_context_get_sink_info_list(c.Context(), AddDevice<pa_sink_info, false>,
                                                       &found.devices),
                         kListTimeoutMs);
  if (!ok) {
    if (error != nullptr) *error = "the sound server did not answer in time";
    return std::nullopt;
  }
  for (PulseDevice& d : found.devices) {
    d.isDefault = d.name == (d.input ? found.defaultSource : found.defaultSink);
  }
  return std::move(found.devices);
}

}  // namespace dalmire
