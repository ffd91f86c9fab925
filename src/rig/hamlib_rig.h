// A radio keyed and read through Hamlib: any rig Hamlib knows, or a rigctld several
// programs share (model 2, port "host:port"). Every Hamlib call runs on a worker thread of
// this object's own, so a rig that does not answer never holds up the GUI thread; the GUI
// thread only posts the PTT state it wants and reads back what the worker found.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dalmire {

struct HamlibConfig {
  int model = 0;
  std::string port;  // a serial device, or host:port for rigctld
  int speed = 0;     // serial speed in baud; 0 keeps the model's default

  bool operator==(const HamlibConfig&) const = default;
};

struct DialReading {
  std::int64_t hz = 0;
  std::string mode;  // Hamlib's name of it ("USB", "PKTUSB", ...)
};

// One entry of Hamlib's list of rigs.
struct HamlibModel {
  int model = 0;
  std::string maker;
  std::string name;
};

// Every rig Hamlib knows, by maker and then by name.
std::vector<HamlibModel> HamlibModels();

// "14.074000 MHz USB", as the window and the terminal show the dial.
std::string DialText(const DialReading& dial);

class HamlibRig {
 public:
  // How long one exchange with the rig may take before Hamlib gives up.
  static constexpr int kTimeoutMs = 800;
  static constexpr int kDialPeriodMs = 3000;

  HamlibRig();
  ~HamlibRig();  // unkeys and lets go of the rig, within ShutDown's bound
  HamlibRig(const HamlibRig&) = delete;
  HamlibRig& operator=(const HamlibRig&) = delete;

  // The rig to use from now on; a model of 0 lets go of it. The worker opens it at once
  // (to read the dial), and again at each PTT request while it does not answer.
  void Configure(const HamlibConfig& config);
  const HamlibConfig& Config() const { return config_; }
  bool Configured() const { return config_.model != 0; }

  // The latest state wins: a key-on overtaken by a key-off before the worker got to it is
  // never sent, and a key-off is never dropped.
  void SetPtt(bool on);

  // Keys for `ms` and unkeys; the answer comes later through TakeTestResult.
  void TestPtt(int ms);
  // Nothing while the test runs; then whether the rig took PTT on (and reported it back)
  // and off again, with a line for the operator.
  std::optional<std::pair<bool, std::string>> TakeTestResult();

  // What the worker has to tell the operator since the last call, in order.
  std::vector<std::string> TakeNotes();
  // The dial as read last; nothing until the rig has answered once, or after it stopped.
  std::optional<DialReading> Dial() const;
  // The PTT state the rig last confirmed (tests read the dummy rig through this).
  std::optional<bool> LastPtt() const;

  // Sends PTT off if the rig may be keyed, closes it and ends the worker, waiting at most
  // `limitMs`; a worker still stuck in Hamlib then is left behind (the process is ending).
  void ShutDown(int limitMs = 1500);

  // What the worker and the caller share; defined beside the worker.
  struct Shared;

 private:
  HamlibConfig config_;  // the GUI thread's copy
  // Shared with the worker, which may outlive this object when Hamlib is stuck at exit.
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace dalmire
