// Hamlib through its real library: the dummy rig (model 1) in process, and rigctld's network
// model (2) pointed at ports that never answer.
#include "rig/hamlib_rig.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace dalmire {
namespace {

// Waits for the worker; the bound only keeps a broken build from hanging, it is not a
// measure of anything.
bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A loopback TCP port: listening but never answering, or closed.
class Loopback {
 public:
  explicit Loopback(bool listen) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    if (listen) {
      ::listen(fd_, 4);
    } else {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Loopback() {
    if (fd_ >= 0) close(fd_);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(HamlibRigTest, DummyRigTakesPttOnAndOffAndShowsItsDial) {
  HamlibRig rig;
  rig.Configure({1, "", 0});
  rig.SetPtt(true);
  ASSERT_TRUE(WaitFor([&] { return rig.LastPtt() == true; }));
  rig.SetPtt(false);
  ASSERT_TRUE(WaitFor([&] { return rig.LastPtt() == false; }));
  ASSERT_TRUE(WaitFor([&] { return rig.Dial().has_value(); }));
  EXPECT_GT(rig.Dial()->hz, 0);
  EXPECT_FALSE(rig.Dial()->mode.empty());
  EXPECT_TRUE(rig.TakeNotes().empty());
}

TEST(HamlibRigTest, TheLatestPttStateWinsAndKeyOffIsNeverLost) {
  HamlibRig rig;
  rig.Configure({1, "", 0});
  for (int i = 0; i < 50; ++i) {
    rig.SetPtt(true);
    rig.SetPtt(false);
  }
  // Whatever the worker took in between, the last word was off.
  ASSERT_TRUE(WaitFor([&] { return rig.LastPtt() == false; }));
  rig.SetPtt(true);
  ASSERT_TRUE(WaitFor([&] { return rig.LastPtt() == true; }));
}

TEST(HamlibRigTest, TestPttKeysForTheTimeAndSaysItWorked) {
  HamlibRig rig;
  rig.Configure({1, "", 0});
  rig.TestPtt(50);
  std::optional<std::pair<bool, std::string>> result;
  ASSERT_TRUE(WaitFor([&] { return (result = rig.TakeTestResult()).has_value(); }));
  EXPECT_TRUE(result->first);
  EXPECT_EQ(result->second, "Test PTT: the radio keyed and unkeyed through Hamlib.");
  EXPECT_EQ(rig.LastPtt(), false);
}

TEST(HamlibRigTest, ARigThatDoesNotAnswerIsToldOnceAndTriedAgainAtTheNextTransmission) {
  struct Case {
    bool listening;  // a port that accepts and stays silent, or one nobody listens on
  };
  for (const Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.listening);
    Loopback silent(c.listening);
    HamlibRig rig;
    rig.Configure({2, silent.Address(), 0});
    rig.SetPtt(true);  // returns at once: the worker waits for the rig, not the caller
    std::vector<std::string> notes;
    ASSERT_TRUE(WaitFor([&] {
      for (auto& n : rig.TakeNotes()) notes.push_back(n);
      return !notes.empty();
    }));
    const std::string start = "The radio does not answer through Hamlib (model 2 on " +
                              silent.Address() + "): it did not open";
    EXPECT_EQ(notes[0].substr(0, start.size()), start);
    const std::string end =
        ". The station keeps receiving; keying is tried again at the next transmission.";
    EXPECT_EQ(notes[0].substr(notes[0].size() - end.size()), end);
    // More transmissions, each trying again: no more messages for the same outage.
    rig.SetPtt(false);
    rig.SetPtt(true);
    rig.SetPtt(false);
    rig.TestPtt(10);
    ASSERT_TRUE(WaitFor([&] { return rig.TakeTestResult().has_value(); }));
    for (auto& n : rig.TakeNotes()) notes.push_back(n);
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_FALSE(rig.LastPtt().has_value());
    EXPECT_FALSE(rig.Dial().has_value());
  }
}

TEST(HamlibRigTest, AnUnknownModelIsToldOnce) {
  HamlibRig rig;
  rig.Configure({999999, "", 0});
  rig.SetPtt(true);
  rig.SetPtt(false);
  std::vector<std::string> notes;
  ASSERT_TRUE(WaitFor([&] {
    for (auto& n : rig.TakeNotes()) notes.push_back(n);
    return !notes.empty();
  }));
  rig.ShutDown();
  for (auto& n : rig.TakeNotes()) notes.push_back(n);
  EXPECT_EQ(notes, std::vector<std::string>{"Hamlib knows no rig model 999999."});
}

TEST(HamlibRigTest, TheModelListHasTheCurrentRigsByMakerAndName) {
  const std::vector<HamlibModel> models = HamlibModels();
  auto has = [&](const std::string& maker, const std::string& name) {
    for (const auto& m : models) {
      if (m.maker == maker && m.name == name) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("Icom", "IC-7300"));
  EXPECT_TRUE(has("Icom", "IC-705"));
  EXPECT_TRUE(has("Yaesu", "FT-991"));
  EXPECT_TRUE(has("Kenwood", "TS-590S"));
  EXPECT_TRUE(has("Hamlib", "NET rigctl"));
  EXPECT_TRUE(std::is_sorted(models.begin(), models.end(), [](const auto& a, const auto& b) {
    return a.maker != b.maker ? a.maker < b.maker : a.name < b.name;
  }));
}

TEST(HamlibRigTest, DialText) {
  EXPECT_EQ(DialText({14074000, "USB"}), "14.074000 MHz USB");
  EXPECT_EQ(DialText({7047500, ""}), "7.047500 MHz");
  EXPECT_EQ(DialText({145000000, "FM"}), "145.000000 MHz FM");
}

}  // namespace
}  // namespace dalmire
