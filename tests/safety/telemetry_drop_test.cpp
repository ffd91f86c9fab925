// The telemetry drop file is written by another program; only a plain file there is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "sandbox.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;

class TelemetryDropTest : public ::testing::Test {
 protected:
  fs::path Drop() const { return sandbox_.SharedDir() / "Data.txt"; }
  fuzz::Sandbox sandbox_{
      "safety-drop-" +
      std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
};

TEST_F(TelemetryDropTest, APipeAtTheDropNameIsLeftAlone) {
  fuzz::StationRig rig(sandbox_.StationDir());
  ASSERT_EQ(mkfifo(Drop().c_str(), 0600), 0);
  // A writer waits for a reader: had the tick opened the pipe, it would have read "X".
  std::thread writer([&] {
    const int fd = open(Drop().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)!write(fd, "X", 1);
    close(fd);
  });
  rig.Run(5000);  // the first telemetry tick
  EXPECT_EQ(rig.Get().Panes().Tx().Text(), "");
  EXPECT_FALSE(rig.scheduler.TimerRunning(TimerId::kSendWhenClear));
  EXPECT_TRUE(fs::is_fifo(Drop()));
  // Release the writer by opening the reading end here.
  const int reader = open(Drop().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (reader >= 0) close(reader);
}

TEST_F(TelemetryDropTest, AFolderAtTheDropNameIsLeftAlone) {
  fuzz::StationRig rig(sandbox_.StationDir());
  fs::create_directory(Drop());
  rig.Run(10000);
  EXPECT_EQ(rig.Get().Panes().Tx().Text(), "");
  EXPECT_FALSE(rig.scheduler.TimerRunning(TimerId::kSendWhenClear));
  EXPECT_TRUE(fs::is_directory(Drop()));
}

TEST_F(TelemetryDropTest, APlainFileIsSentAndRemoved) {
  fuzz::StationRig rig(sandbox_.StationDir());
  std::ofstream(Drop()) << "Q2BBB#[t-1.txt]23.5\n";
  rig.Run(5000);
  EXPECT_EQ(rig.Get().Panes().Tx().Text(), "Q2BBB#[t-1.txt]23.5\n");
  EXPECT_TRUE(rig.scheduler.TimerRunning(TimerId::kSendWhenClear));
  EXPECT_FALSE(fs::exists(Drop()));
}

}  // namespace
}  // namespace dalmire
