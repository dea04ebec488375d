// The record of what is filed: what it keeps, how it is checked against the
// tree, and the lock of the folder it serves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "filework/uFileWork.h"
#include "filing/uRecord.h"
#include "options/uOptions.h"
#include "support/TestSupport.h"

namespace {

std::string RecordText(const std::string &dir) {
  return ReadBytes(dir + "\\" + RecordFileName);
}

// RelPath -> the entry, whatever the order.
std::map<std::string, TFiledEntry> ByPath(const std::vector<TFiledEntry> &all) {
  std::map<std::string, TFiledEntry> by;
  for (const TFiledEntry &e : all)
    by[e.RelPath] = e;
  return by;
}

// The steps of a table's cases use the fixture's folder.
class Record : public ::testing::Test {
public:
  // The default template: copies go below fixed folders, so every replay
  // below the record's folder is filed.
  void SetUp() override {
    delete Options;
    Options = new TOptions;
    dir = TestScratchDir();
    Put("1.1.2020\\one.w3g", "first game");
    Put("2.1.2020\\two.W3G", "second game");
    Put("2.1.2020\\notes.txt", "not a replay");
  }
  void TearDown() override {
    delete Options;
    Options = nullptr;
  }
  void Put(const std::string &relative, const std::string &bytes) {
    MakePathDirs(dir + "\\" + relative);
    ASSERT_TRUE(WriteBytes(dir + "\\" + relative, bytes));
  }
  std::map<std::string, TFiledEntry> Load() {
    std::vector<TFiledEntry> entries;
    EXPECT_TRUE(LoadRecord(dir, entries));
    return ByPath(entries);
  }
  std::string dir;
};

TEST_F(Record, BuiltFromTheTreeAndKeptWithItsExtraData) {
  std::map<std::string, TFiledEntry> built = Load();
  ASSERT_EQ(built.size(), 2u);
  const TFiledEntry &one = built.at("1.1.2020/one.w3g");
  EXPECT_EQ(one.Size, 10);
  EXPECT_EQ(one.Hash.size(), 16u);
  EXPECT_NE(one.Hash, built.at("2.1.2020/two.W3G").Hash);
  std::int64_t size = 0;
  std::string hash;
  ASSERT_TRUE(HashFile(dir + "\\1.1.2020\\one.w3g", size, hash));
  EXPECT_EQ(hash, one.Hash);

  // What a later reader keeps there comes back as it went in.
  std::vector<TFiledEntry> entries;
  for (auto &[path, entry] : built) {
    entry.Extra = "library data of " + path + " {\"x\": 1}";
    entries.push_back(entry);
  }
  ASSERT_TRUE(SaveRecord(dir, entries));
  const std::map<std::string, TFiledEntry> again = Load();
  for (const auto &[path, entry] : built) {
    EXPECT_EQ(again.at(path).Extra, entry.Extra) << path;
    EXPECT_EQ(again.at(path).Hash, entry.Hash) << path;
  }
}

// However the record or the tree changed, what is loaded is the tree.
TEST_F(Record, NeverTrustedOverTheFiles) {
  struct Case {
    const char *what;
    std::function<void(Record &)> change;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"missing",
       [](Record &t) { platform::RemoveFile(t.dir + "\\Quorvel.filed"); },
       {"1.1.2020/one.w3g", "2.1.2020/two.W3G"}},
      {"not a record",
       [](Record &t) { WriteBytes(t.dir + "\\Quorvel.filed", "garbage\n"); },
       {"1.1.2020/one.w3g", "2.1.2020/two.W3G"}},
      {"cut short",
       [](Record &t) {
         const std::string text = RecordText(t.dir);
         WriteBytes(t.dir + "\\Quorvel.filed", text.substr(0, text.size() - 9));
       },
       {"1.1.2020/one.w3g", "2.1.2020/two.W3G"}},
      {"a file gone",
       [](Record &t) { platform::RemoveFile(t.dir + "\\1.1.2020\\one.w3g"); },
       {"2.1.2020/two.W3G"}},
      {"a file added by hand",
       [](Record &t) { t.Put("3.1.2020\\three.w3g", "third game"); },
       {"1.1.2020/one.w3g", "2.1.2020/two.W3G", "3.1.2020/three.w3g"}},
      {"a line naming a path outside",
       [](Record &t) {
         WriteBytes(t.dir + "\\Quorvel.filed",
                    RecordText(t.dir) + "../x.w3g\t1\t1\t0123456789abcdef\t\n");
       },
       {"1.1.2020/one.w3g", "2.1.2020/two.W3G"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::vector<TFiledEntry> entries;
    ASSERT_TRUE(LoadRecord(dir, entries));
    ASSERT_TRUE(SaveRecord(dir, entries));
    c.change(*this);
    std::vector<std::string> paths;
    for (const auto &[path, entry] : Load())
      paths.push_back(path);
    EXPECT_EQ(paths, c.paths);
  }
}

// A file changed in place is hashed again; its library data goes with the
// bytes it was about.
TEST_F(Record, AChangedFileIsHashedAgain) {
  std::vector<TFiledEntry> entries;
  ASSERT_TRUE(LoadRecord(dir, entries));
  for (TFiledEntry &e : entries)
    e.Extra = "data";
  ASSERT_TRUE(SaveRecord(dir, entries));
  Put("1.1.2020\\one.w3g", "first game, longer");
  const std::map<std::string, TFiledEntry> now = Load();
  std::int64_t size = 0;
  std::string hash;
  ASSERT_TRUE(HashFile(dir + "\\1.1.2020\\one.w3g", size, hash));
  EXPECT_EQ(now.at("1.1.2020/one.w3g").Hash, hash);
  EXPECT_EQ(now.at("1.1.2020/one.w3g").Extra, "");
  EXPECT_EQ(now.at("2.1.2020/two.W3G").Extra, "data");
}

// While one holds a folder's lock, nobody else gets it without waiting;
// let go, it is free again.
TEST(FolderLock, OneHolderAtATime) {
  const std::string dir = ScratchDir("FolderLock");
  platform::FolderLock first, second;
  ASSERT_TRUE(platform::LockFolder(dir, false, first));
  EXPECT_NE(first, platform::NoFolderLock);
  EXPECT_FALSE(platform::LockFolder(dir, false, second));
  platform::UnlockFolder(first);
  ASSERT_TRUE(platform::LockFolder(dir, false, second));
  EXPECT_NE(second, platform::NoFolderLock);
  platform::UnlockFolder(second);
}

} // namespace
