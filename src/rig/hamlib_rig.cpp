/*
 * Keys a radio and polls its dial through Hamlib on one worker thread, so that a slow radio holds
 * up that thread and not the caller. Callers leave requests in the shared state under its mutex
 * and wake the worker, which takes a request, unlocks, talks to the radio and locks again to store
 * the outcome for the callers to collect. Each round looks first for quit, then a new
 * configuration, PTT, a test and last the dial reading. The worker holds its own shared_ptr to the
 * state, so it can outlive the HamlibRig object.
 */
#include "rig/hamlib_rig.h"

#include <hamlib/rig.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace dalmire {

namespace {

using Clock = std::chrono::steady_clock;

void QuietHamlib() {
  // Hamlib's own debug lines would land on the operator's terminal.
  static std::once_flag once;
  std::call_once(once, [] {
    rig_set_debug(RIG_DEBUG_NONE);
    // Fills the model list that HamlibModels walks, so this must run before it.
    rig_load_all_backends();
  });
}

// Hamlib's short text of an error code (rigerror adds its debug trace in this version).
std::string ErrorText(int code) {
  std::string text = rigerror2(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string Describe(const HamlibConfig& c) {
  std::string text = "model " + std::to_string(c.model);
  if (!c.port.empty()) text += " on " + c.port;
  return text;
}

}  // namespace

// Requests to the worker and its answers, guarded by the one mutex. Note takes that mutex itself,
// so it must not be called with the lock held.
struct HamlibRig::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable doneCv;
  HamlibConfig wanted;
  // Raised by each Configure. The worker compares it with its own copy, so several changes made
  // before it looks count as one and the last configuration wins.
  std::uint64_t generation = 0;
  bool pttWanted = false;
  // Only the newest wish is kept: on followed by off before the worker looks sends just the off.
  bool pttDirty = false;
  int testMs = 0;
  std::optional<std::pair<bool, std::string>> testResult;
  std::vector<std::string> notes;
  std::optional<DialReading> dial;
  std::optional<bool> lastPtt;
  bool quit = false;
  bool done = false;

  void Note(std::string text) {
    std::lock_guard lock(mutex);
    notes.push_back(std::move(text));
  }
};

namespace {

// The worker's side: the only code that touches the RIG.
class RigWorker {
 public:
  explicit RigWorker(HamlibRig::Shared& s) : s_(s) {}
  ~RigWorker() { Close(); }

  void Run();

 private:
  bool Open();
  void Close();
  bool SetPtt(bool on);
  void ReadDial();
  void RunTest(int ms);
  void Failed(const std::string& what, int code);

  HamlibRig::Shared& s_;
  RIG* rig_ = nullptr;
  HamlibConfig config_;
  // Set by the first failure of an outage; cleared by a successful open or a new configuration.
  bool failing_ = false;
};

void RigWorker::Failed(const std::string& what, int code) {
  // Leaves rig_ null, so the next keying or dial reading opens the link afresh.
  Close();
  // One message per outage, however often it is tried again.
  if (failing_) return;
  failing_ = true;
  s_.Note("The radio does not answer through Hamlib (" + Describe(config_) + "): " + what +
          (code != RIG_OK ? ": " + ErrorText(code) : std::string()) +
          ". The station keeps receiving; keying is tried again at the next transmission.");
}

bool RigWorker::Open() {
  if (rig_ != nullptr) return true;
  // Model 0 stands for no rig, which is not an outage and leaves no note.
  if (config_.model == 0) return false;
  rig_ = rig_init(config_.model);
  if (rig_ == nullptr) {
    if (!failing_) s_.Note("Hamlib knows no rig model " + std::to_string(config_.model) + ".");
    failing_ = true;
    return false;
  }
  auto set = [&](const char* name, const std::string& value) {
    const token_t token = rig_token_lookup(rig_, name);
    // A setting this model does not have is skipped.
    if (token != RIG_CONF_END) rig_set_conf(rig_, token, value.c_str());
  };
  if (!config_.port.empty()) set("rig_pathname", config_.port);
  if (config_.speed > 0) set("serial_speed", std::to_string(config_.speed));
  set("timeout", std::to_string(HamlibRig::kTimeoutMs));
  set("retry", "0");
  // A model that names no way of keying (the dummy rig among them) is keyed by its own
  // command, as every CAT rig is.
  if (rig_->caps->ptt_type == RIG_PTT_NONE) set("ptt_type", "RIG");
  const int code = rig_open(rig_);
  if (code != RIG_OK) {
    // Released here because the rig never opened; with rig_ null, the Close inside Failed does not
    // call rig_close on it.
    rig_cleanup(rig_);
    rig_ = nullptr;
    Failed("it did not open", code);
    return false;
  }
  if (failing_) s_.Note("The radio answers again through Hamlib (" + Describe(config_) + ").");
  failing_ = false;
  return true;
}

void RigWorker::Close() {
  if (rig_ != nullptr) {
    rig_close(rig_);
    rig_cleanup(rig_);
    rig_ = nullptr;
  }
  // Taken here, so callers must not hold the mutex. The reading goes too, since it belongs to the
  // link just closed.
  std::lock_guard lock(s_.mutex);
  s_.dial.reset();
}

bool RigWorker::SetPtt(bool on) {
  if (!Open()) return false;
  const int code = rig_set_ptt(rig_, RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF);
  if (code != RIG_OK) {
    Failed(on ? "PTT on was refused" : "PTT off was refused", code);
    return false;
  }
  std::lock_guard lock(s_.mutex);
  // Records what the radio accepted, not what was asked for.
  s_.lastPtt = on;
  return true;
}

void RigWorker::ReadDial() {
  if (!Open()) return;
  freq_t hz = 0;
  const int code = rig_get_freq(rig_, RIG_VFO_CURR, &hz);
  if (code != RIG_OK) {
    Failed("the frequency could not be read", code);
    return;
  }
  rmode_t mode = RIG_MODE_NONE;
  pbwidth_t width = 0;
  DialReading reading;
  // Rounds to the nearest hertz: 14074000.6 becomes 14074001.
  reading.hz = static_cast<std::int64_t>(hz + 0.5);
  // The mode is optional: if it cannot be read, the frequency is still stored and the link stays
  // open.
  if (rig_get_mode(rig_, RIG_VFO_CURR, &mode, &width) == RIG_OK && mode != RIG_MODE_NONE) {
    reading.mode = rig_strrmode(mode);
  }
  std::lock_guard lock(s_.mutex);
  s_.dial = reading;
}

void RigWorker::RunTest(int ms) {
  bool worked = false;
  std::string text;
  if (!SetPtt(true)) {
    text = "Test PTT: the radio did not key through Hamlib (" + Describe(config_) + ").";
  } else {
    ptt_t state = RIG_PTT_OFF;
    const int read = rig_get_ptt(rig_, RIG_VFO_CURR, &state);
    {
      // Held for the test's length; a stop ends it at once.
      std::unique_lock lock(s_.mutex);
      // The wait releases the mutex, so callers can still leave requests; a PTT request made
      // meanwhile is served after the test.
      s_.wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return s_.quit; });
    }
    const bool off = SetPtt(false);
    if (read == RIG_OK && state == RIG_PTT_OFF) {
      text = "Test PTT: the radio took the command but reports it did not key.";
    } else if (!off) {
      text = "Test PTT: the radio keyed but did not take PTT off: unkey it by hand.";
    } else {
      worked = true;
      text = read == RIG_OK ? "Test PTT: the radio keyed and unkeyed through Hamlib."
                            : "Test PTT: the radio took PTT on and off through Hamlib (it "
                              "cannot report its PTT state).";
    }
  }
  std::lock_guard lock(s_.mutex);
  s_.testResult = std::make_pair(worked, text);
}

void RigWorker::Run() {
  std::uint64_t generation = 0;
  Clock::time_point nextDial = Clock::now();
  std::unique_lock lock(s_.mutex);
  for (;;) {
    // Sleeps until the next dial reading is due, or until a request arrives.
    s_.wake.wait_until(lock, nextDial, [&] {
      return s_.quit || s_.pttDirty || s_.testMs > 0 || s_.generation != generation;
    });
    if (s_.quit) break;
    if (s_.generation != generation) {
      // Noted before unlocking, so that a Configure arriving while the old link closes is seen as
      // another change in the next round.
      generation = s_.generation;
      const HamlibConfig next = s_.wanted;
      lock.unlock();
      // A radio left behind must not stay keyed.
      if (rig_ != nullptr) rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);
      Close();
      config_ = next;
      failing_ = false;
      // Makes the first reading of the new radio due at once.
      nextDial = Clock::now();
      lock.lock();
      continue;
    }
    if (s_.pttDirty) {
      const bool on = s_.pttWanted;
      // Cleared before unlocking, so a request made while the radio is busy sets it again and is
      // not lost.
      s_.pttDirty = false;
      lock.unlock();
      SetPtt(on);
      lock.lock();
      continue;
    }
    if (s_.testMs > 0) {
      const int ms = s_.testMs;
      s_.testMs = 0;
      lock.unlock();
      RunTest(ms);
      lock.lock();
      continue;
    }
    if (Clock::now() >= nextDial) {
      // Counted from now, so slow readings do not pile up. It moves on without a model too, or the
      // loop would spin.
      nextDial = Clock::now() + std::chrono::milliseconds(HamlibRig::kDialPeriodMs);
      if (config_.model != 0) {
        lock.unlock();
        ReadDial();
        lock.lock();
      }
    }
  }
  // Close takes the mutex itself and would deadlock if it were still held.
  lock.unlock();
  // Whatever state the link was in: the radio is left unkeyed.
  if (rig_ != nullptr) rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);
  Close();
}

}  // namespace

std::vector<HamlibModel> HamlibModels() {
  QuietHamlib();
  std::vector<HamlibModel> models;
  rig_list_foreach(
      [](const rig_caps* caps, rig_ptr_t data) -> int {
        auto& list = *static_cast<std::vector<HamlibModel>*>(data);
        list.push_back({static_cast<int>(caps->rig_model), caps->mfg_name ? caps->mfg_name : "",
                        caps->model_name ? caps->model_name : ""});
        // A non-zero result tells Hamlib to go on to the next model.
        return 1;
      },
      &models);
  std::sort(models.begin(), models.end(), [](const HamlibModel& a, const HamlibModel& b) {
    if (a.maker != b.maker) return a.maker < b.maker;
    if (a.name != b.name) return a.name < b.name;
    return a.model < b.model;
  });
  return models;
}

std::string DialText(const DialReading& dial) {
  char text[64];
  // 14074000 Hz gives "14.074000 MHz"; the six-digit padding keeps the zeros after the point.
  std::snprintf(text, sizeof text, "%lld.%06lld MHz", static_cast<long long>(dial.hz / 1000000),
                static_cast<long long>(dial.hz % 1000000));
  std::string result = text;
  if (!dial.mode.empty()) result += " " + dial.mode;
  return result;
}

HamlibRig::HamlibRig() : shared_(std::make_shared<Shared>()) {
  QuietHamlib();
  // Captures the shared state and not this, because ShutDown may detach the thread and let the
  // object go.
  worker_ = std::thread([shared = shared_] {
    {
      // The inner scope destroys the worker, and with it the link, before done is reported.
      RigWorker worker(*shared);
      worker.Run();
    }
    std::lock_guard lock(shared->mutex);
    shared->done = true;
    shared->doneCv.notify_all();
  });
}

HamlibRig::~HamlibRig() { ShutDown(); }

void HamlibRig::Configure(const HamlibConfig& config) {
  config_ = config;
  std::lock_guard lock(shared_->mutex);
  shared_->wanted = config;
  ++shared_->generation;
  // A PTT request still waiting was meant for the previous radio.
  shared_->pttDirty = false;
  shared_->dial.reset();
  shared_->lastPtt.reset();
  shared_->wake.notify_all();
}

void HamlibRig::SetPtt(bool on) {
  if (!Configured()) return;
  std::lock_guard lock(shared_->mutex);
  shared_->pttWanted = on;
  // Only queues the request: success shows in LastPtt, failure in the notes.
  shared_->pttDirty = true;
  shared_->wake.notify_all();
}

void HamlibRig::TestPtt(int ms) {
  std::lock_guard lock(shared_->mutex);
  if (!Configured()) {
    shared_->testResult = std::make_pair(false, std::string("Test PTT: no Hamlib rig is set."));
    return;
  }
  // At least 1, because the worker takes 0 to mean that no test is wanted.
  shared_->testMs = std::max(ms, 1);
  shared_->testResult.reset();
  shared_->wake.notify_all();
}

std::optional<std::pair<bool, std::string>> HamlibRig::TakeTestResult() {
  std::lock_guard lock(shared_->mutex);
  // Hands the result over once; the next call gives nothing until another test ends.
  return std::exchange(shared_->testResult, std::nullopt);
}

std::vector<std::string> HamlibRig::TakeNotes() {
  std::lock_guard lock(shared_->mutex);
  return std::exchange(shared_->notes, {});
}

std::optional<DialReading> HamlibRig::Dial() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->dial;
}

std::optional<bool> HamlibRig::LastPtt() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lastPtt;
}

void HamlibRig::ShutDown(int limitMs) {
  // After a join or detach the thread is no longer joinable, so a second call, such as the
  // destructor's, returns here.
  if (!worker_.joinable()) return;
  std::unique_lock lock(shared_->mutex);
  shared_->quit = true;
  shared_->wake.notify_all();
  const bool done = shared_->doneCv.wait_for(lock, std::chrono::milliseconds(limitMs),
                                             [&] { return shared_->done; });
  lock.unlock();
  if (done) {
    worker_.join();
  } else {
    // A worker stuck in a Hamlib call is left to finish by itself rather than hold up the
    // shutdown.
    worker_.detach();
  }
}

}  // namespace dalmire
