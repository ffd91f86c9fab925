#include "wiring/shutdown_watchdog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/shutdown_step.h"

namespace dalmire {
namespace {

// A shutdown that hangs ends with a status that says so and names the step it hung in.
TEST(ShutdownWatchdog, AHungShutdownEndsNonZeroNamingTheStep) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(err[1], 2);
    SetShutdownStep("stopping the sound system");
    ArmShutdownWatchdog(50, "dalmire-station");
    std::this_thread::sleep_for(std::chrono::seconds(30));  // the stop call that never returns
    _exit(0);
  }
  close(err[1]);
  std::string said;
  char buffer[256];
  ssize_t n;
  while ((n = read(err[0], buffer, sizeof buffer)) > 0) said.append(buffer, n);
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kShutdownHungStatus);
  EXPECT_EQ(said,
            "dalmire-station: shutdown did not finish in time (hung stopping the sound system); "
            "ended without it\n");
}

}  // namespace
}  // namespace dalmire
