// While another program has the replay open, even sharing reading and
// writing, the save keeps the previous save's date and time; the first save
// of a run has none to keep and takes the clock.
#include <gtest/gtest.h>

#include <string>

#include "naming/uAdd.h"
#include "support/HeldFile.h"
#include "support/TestSupport.h"

namespace {

std::string &Value(const std::string &token) {
  return PlaceholderValues[static_cast<std::size_t>(PlaceholderIndex(token))];
}

TEST(HeldClock, AnotherProgramHoldingTheReplayKeepsThePreviousClock) {
  const std::string path = ScratchDir("naming-held") + "\\LastReplay.w3g";
  ASSERT_TRUE(WriteBytes(path, "not read for the clock"));

  // The first save of a run: nothing to keep, so the copy still gets a
  // date folder.
  PlaceholderValues = {};
  {
    HeldFile holder(path, false, true);
    ASSERT_TRUE(holder.Held());
    SetClockValues(path);
    EXPECT_EQ(Value("%dy"), std::to_string(platform::GetLocalTime().Year));
  }

  SetClockValuesAt({2004, 3, 7, 21, 5, 9});
  {
    HeldFile holder(path, false, true);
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
