// Natively: while another process has the replay open, the save keeps the
// previous save's date and time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "naming/uAdd.h"
#include "support/TestSupport.h"

namespace {

std::string &Value(const std::string &token) {
  return PlaceholderValues[static_cast<std::size_t>(PlaceholderIndex(token))];
}

// A child process that holds the file open for reading until the holder is
// destroyed (or a minute has passed, should this process die first).
class ChildHolder {
public:
  explicit ChildHolder(const std::string &nativePath) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      alarm(60);
      const int fd = open(nativePath.c_str(), O_RDONLY);
      const char ok = fd >= 0 ? '1' : '0';
      if (write(ready[1], &ok, 1) != 1)
        _exit(1);
      char c;
      while (read(release[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char ok = '0';
    held_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == '1';
    close(ready[0]);
  }
  ~ChildHolder() {
    if (release_ >= 0)
      close(release_);
    if (pid_ > 0)
      waitpid(pid_, nullptr, 0);
  }
  ChildHolder(const ChildHolder &) = delete;
  ChildHolder &operator=(const ChildHolder &) = delete;

  bool Held() const { return held_; }

private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

std::string Native(std::string path) {
  for (char &c : path)
    if (c == '\\')
      c = '/';
  return path;
}

TEST(HeldClock, AnotherProcessHoldingTheReplayKeepsThePreviousClock) {
  const std::string path = ScratchDir("naming-held") + "\\LastReplay.w3g";
  ASSERT_TRUE(WriteBytes(path, "not read for the clock"));

  // The first save of a run: nothing to keep, the date stays empty.
  PlaceholderValues = {};
  {
    ChildHolder holder(Native(path));
    ASSERT_TRUE(holder.Held());
    SetClockValues(path);
    EXPECT_EQ(Value("%df"), "");
  }

  SetClockValuesAt({2004, 3, 7, 21, 5, 9});
  {
    ChildHolder holder(Native(path));
    ASSERT_TRUE(holder.Held());
    SetClockValues(path);
    EXPECT_EQ(Value("%df"), "7.3.2004");
    EXPECT_EQ(Value("%tf"), "21_5_9");
  }

  // Released: this save's clock.
  SetClockValues(path);
  EXPECT_NE(Value("%df"), "7.3.2004");
  EXPECT_EQ(Value("%dy"), std::to_string(platform::GetLocalTime().Year));
}

} // namespace
