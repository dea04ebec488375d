// The shared real replays cut short: everything a replay is named by lies in
// its game header, so a cut after the header reads as the whole file does,
// and a cut inside it gives 3 (2 before the signature is whole).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ReplayBuilder.h"
#include "log/uLog.h"
#include "naming/uAdd.h"
#include "options/uOptions.h"
#include "support/TestSupport.h"

namespace {

// What a replay is named by, as one text: the fields read and the replay
// placeholders made from them.
std::string Reading(const TReplay &r) {
  std::string s = "result " + std::to_string(r.LoadResult) + ", map " +
                  r.MapName + ", type " + std::to_string(r.GameType) +
                  ", players";
  for (std::int32_t i = 0; i < r.PlayerCount; ++i) {
    const TPlayer &p = r.Players[static_cast<std::size_t>(i)];
    s += " " + std::to_string(p.Id) + ":" + p.Name + ":" +
         std::to_string(p.Race) + ":" + std::to_string(p.Team);
  }
  PrepareValues(r, "D:\\R");
  for (const char *token :
       {"%players", "%map", "%gametype", "%plcount", "%observers", "%obsexist"})
    s += std::string(", ") + token + " " +
         PlaceholderValues[static_cast<std::size_t>(PlaceholderIndex(token))];
  return s;
}

class CutReplay : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    SetLogFilePath(ScratchDir("cut-replay") + "\\Quorvel.log");
    Options = new TOptions;
  }
  static void TearDownTestSuite() {
    delete Options;
    Options = nullptr;
    SetLogFilePath("");
  }
};

TEST_F(CutReplay, AfterTheHeaderReadsAsWholeInsideItGivesThree) {
  SKIP_WITHOUT_REPLAYS();
  const std::string dir = TestScratchDir();
  int replays = 0;
  for (const std::string &name : ListTree(ReplaysDir())) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".w3g")
      continue;
    ++replays;
    SCOPED_TRACE(name);
    const std::string bytes = ReadBytes(ReplayPath(name));
    const TReplay whole = Load(bytes, LoadVerify);
    ASSERT_EQ(whole.LoadResult, LoadOk);
    ASSERT_TRUE(whole.Complete);
    const std::string expected = Reading(whole);

    // The shortest cut that reads, then cuts below it all through the
    // header: each gives 3, or 2 before the signature is whole.
    std::size_t header = 0, above = bytes.size();
    while (header < above) {
      const std::size_t mid = (header + above) / 2;
      if (Load(bytes.substr(0, mid)).LoadResult == LoadOk)
        above = mid;
      else
        header = mid + 1;
    }
    for (std::size_t cut = 0; cut < header; cut += cut + 16 < header ? 23 : 1) {
      const TReplay r = Load(bytes.substr(0, cut));
      ASSERT_EQ(r.LoadResult, cut < 28 ? LoadNotReplay : LoadUnsupported)
          << "cut at " << cut;
      ASSERT_EQ(r.PlayerCount, 0) << "cut at " << cut;
    }
    ASSERT_LT(header, bytes.size());

    const std::size_t rest = bytes.size() - header;
    for (const std::size_t cut : {header, header + 1, header + rest / 3,
                                  header + rest / 2, bytes.size() - 1}) {
      const TReplay r = Load(bytes.substr(0, cut), LoadVerify);
      EXPECT_EQ(Reading(r), expected) << "cut at " << cut;
      EXPECT_FALSE(r.Complete) << "cut at " << cut;
    }

    // The same from a file, opened for reading only, as the tool does.
    const std::string path = dir + "\\" + name;
    ASSERT_TRUE(WriteBytes(path, bytes.substr(0, header + rest / 2)));
    TReplay fromFile;
    fromFile.LoadFromFile(path, LoadReadOnly | LoadVerify);
    EXPECT_EQ(Reading(fromFile), expected);
    EXPECT_FALSE(fromFile.Complete);
  }
  EXPECT_GT(replays, 0);
}

} // namespace
