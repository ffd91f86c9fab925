// The real port code on pseudo-terminals: what is written arrives at the far end.
#include "rig/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include "rig_test_util.h"

namespace dalmire {
namespace {

// Holds one pseudo-terminal pair per test: master_ plays the radio's end, and path_ names the
// device the port code opens.
class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256] = {};
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
    // Only the far end stays open here; the port opens the device by its path.
    close(slave_);
    // Marks the descriptor as closed, since its number may be reused by the port opened next.
    slave_ = -1;
  }
  void TearDown() override {
    // Still -1 if openpty failed, in which case there is nothing to close.
    if (master_ >= 0) close(master_);
  }

  // Everything that reaches the far end until it has `count` bytes or stays quiet.
  std::vector<std::uint8_t> ReadFarEnd(std::size_t count) {
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < count) {
      pollfd p{master_, POLLIN, 0};
      // The 5 seconds apply to each wait, not to the whole read. A timeout or error returns what
      // has arrived so far, and the caller's comparison then fails.
      if (poll(&p, 1, 5000) <= 0) break;
      std::uint8_t chunk[256];
      // May take in more than `count` bytes; the surplus is kept, so extra output fails the
      // comparison too.
      const ssize_t n = read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
  }

  // A valid 9600 baud, 8N1 starting point from which tests change single fields.
  ComPortSettings Settings() { return DialogPortSettings(path_, 9600, 8, 1, 'N'); }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

TEST_F(SerialPortTest, WrittenBytesArriveUnchanged) {
  auto port = OpenComPort(Settings());
  ASSERT_NE(port, nullptr);
  // The last four bytes, 0A 0D 11 13, are line feed, carriage return, XON and XOFF, which a
  // terminal not in raw mode could translate or swallow. Hex pads the 12 bytes with zeros to 80.
  const auto command = Hex("FE FE 76 E0 1C 00 01 FD 0A 0D 11 13", 80);
  port->Write(command);
  EXPECT_EQ(ReadFarEnd(80), command);
}

TEST_F(SerialPortTest, EveryAllowedLineSettingOpens) {
  // Pseudo-terminals refuse even parity (Qt reports EINVAL); serial drivers take it.
  for (const char parity : {'N', 'n', 'O', 'o'}) {
    for (const int stopBits : {1, 2}) {
      ComPortSettings s = Settings();
      s.parity = parity;
      s.stopBits = stopBits;
      // The returned port is a temporary that is destroyed at the end of this statement, which
      // frees the device for the next round.
      EXPECT_NE(OpenComPort(s), nullptr) << parity << stopBits;
    }
  }
  for (const char handshake : {'D', 'R', 'X', 'N'}) {
    ComPortSettings s = Settings();
    s.handshake = handshake;
    EXPECT_NE(OpenComPort(s), nullptr) << handshake;
  }
}

TEST_F(SerialPortTest, SettingsThatAreNotAllowedDoNotOpen) {
  struct Case {
    const char* what;
    ComPortSettings settings;
  };
  std::vector<Case> cases;
  ComPortSettings s = Settings();
  s.parity = 'M';
  cases.push_back({"parity M", s});
  // Starting again from valid settings leaves each case with exactly one fault, so a refusal can
  // be pinned on it.
  s = Settings();
  s.parity = '\0';
  cases.push_back({"no parity letter", s});
  s = Settings();
  s.stopBits = 3;
  cases.push_back({"3 stop bits", s});
  s = Settings();
  s.dataBits = 9;
  cases.push_back({"9 data bits", s});
  s = Settings();
  // Well-formed settings with a path where no device exists: opening gives null, as for a bad
  // value.
  s.path = path_ + "-missing";
  cases.push_back({"missing device", s});
  for (const auto& c : cases) EXPECT_EQ(OpenComPort(c.settings), nullptr) << c.what;
}

TEST_F(SerialPortTest, AnOpenPortIsNotOpenedTwice) {
  auto first = OpenComPort(Settings());
  ASSERT_NE(first, nullptr);
  // Refused although both requests are identical and come from the same process.
  EXPECT_EQ(OpenComPort(Settings()), nullptr);
  // Destroying the port must release the device; the open that follows proves the refusal was not
  // lasting.
  first.reset();
  EXPECT_NE(OpenComPort(Settings()), nullptr);
}

TEST_F(SerialPortTest, APseudoTerminalHasNoModemLines) {
  auto port = OpenComPort(Settings());
  ASSERT_NE(port, nullptr);
  // The port opens and can be written to, yet line changes report false, so callers must not take
  // an open port as proof that DTR and RTS work.
  EXPECT_FALSE(port->SetDtr(false));
  EXPECT_FALSE(port->SetRts(false));
}

TEST(PortPathTest, NamesOutsideAFolderAreLookedForUnderDev) {
  EXPECT_EQ(ResolvePortPath("ttyUSB0"), "/dev/ttyUSB0");
  // Slashes inside a name do not make it absolute; only the leading one in "/tmp/radio" keeps a
  // path as it is.
  EXPECT_EQ(ResolvePortPath("serial/by-id/usb-FTDI_A1.2-if00"),
            "/dev/serial/by-id/usb-FTDI_A1.2-if00");
  EXPECT_EQ(ResolvePortPath("/tmp/radio"), "/tmp/radio");
}

}  // namespace
}  // namespace dalmire
