/*
 * Test helpers built on the program's own platform and path calls: paths use backslashes, and
 * those that reach std::filesystem first have them turned into slashes. Scratch folders are wiped
 * and made again on each request, and file reads and writes go through platform handles that share
 * reading and writing with other handles.
 */
#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "filework/uFileWork.h"
#include "log/uLog.h"
#include "platform/Platform.h"

namespace {
// The tests compare log records with their Russian texts: every test binary
// starts with the log in Russian, whatever the machine's language. The
// tests of the language itself set it as they need.
[[maybe_unused]] const bool russianLog = SetLogLanguage("ru");
} // namespace

std::string ReplaysDir() { return QUORVEL_REPLAYS_DIR; }

std::string ReplayPath(const std::string &name) {
  return JoinPath({ReplaysDir(), name});
}

bool HaveReplays() { return platform::PathExists(ReplaysDir()); }

// Any folder left by an earlier run is removed first, with errors kept in ec and not thrown, so
// each call yields an empty folder.
std::string ScratchDir(const std::string &name) {
  const std::string dir = ExeDirFile("scratch\\" + name);
  // '/' separates folders for std::filesystem on both systems.
  std::string native = dir;
  for (char &c : native)
    if (c == '\\')
      c = '/';
  std::error_code ec;
  std::filesystem::remove_all(native, ec);
  MakePathDirs(dir + "\\");
  return dir;
}

std::string TestScratchDir() {
  const ::testing::TestInfo *test =
      ::testing::UnitTest::GetInstance()->current_test_info();
  // Named suite_test, e.g. MemoryLimit_ADamagedFileOfAnySize. It must be called while a test runs,
  // since current_test_info is null outside one.
  return ScratchDir(std::string(test->test_suite_name()) + "_" + test->name());
}

// CreateAlways replaces any earlier content; while writing, other handles may still read and
// write.
bool WriteBytes(const std::string &path, const std::string &bytes) {
  const platform::FileHandle f = platform::OpenFile(
      path, platform::AccessWrite, platform::ShareRead | platform::ShareWrite,
      platform::Disposition::CreateAlways);
  if (f == platform::InvalidFile)
    return false;
  const bool ok = platform::WriteFile(f, bytes.data(), bytes.size());
  platform::CloseFile(f);
  return ok;
}

// Reads 64 KB at a time until ReadFile returns 0; a missing file and an empty one both give empty
// text.
std::string ReadBytes(const std::string &path) {
  const platform::FileHandle f = platform::OpenFile(
      path, platform::AccessRead, platform::ShareRead | platform::ShareWrite,
      platform::Disposition::OpenExisting);
  if (f == platform::InvalidFile)
    return std::string();
  std::string bytes;
  char buffer[65536];
  while (const std::size_t n = platform::ReadFile(f, buffer, sizeof buffer))
    bytes.append(buffer, n);
  platform::CloseFile(f);
  return bytes;
}

// Records end at CRLF; a last line without one is still taken, and a closing CRLF adds no empty
// record.
std::vector<std::string> LogRecords(const std::string &logPath) {
  const std::string bytes = ReadBytes(logPath);
  std::vector<std::string> records;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos)
      end = bytes.size();
    const std::string line = bytes.substr(pos, end - pos);
    // "d.m.yyyy h:m:s" holds one blank; the record goes on after the second.
    const std::size_t first = line.find(' ');
    const std::size_t second =
        first == std::string::npos ? first : line.find(' ', first + 1);
    // The kept part starts with the second blank. A line with fewer than two blanks is kept whole.
    records.push_back(second == std::string::npos ? line : line.substr(second));
    pos = end + 2;
  }
  return records;
}

// Iteration stops at the first error and returns what was listed so far; the sort makes the order
// independent of the file system.
std::vector<std::string> ListTree(const std::string &dir) {
  std::string native = dir;
  for (char &c : native)
    if (c == '\\')
      c = '/';
  std::vector<std::string> entries;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(native, ec);
       !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel =
        std::filesystem::relative(it->path(), native, ec).generic_string();
    for (char &c : rel)
      if (c == '/')
        c = '\\';
    if (it->is_directory(ec))
      rel += '\\';
    entries.push_back(rel);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string TodayFolder() {
  const platform::LocalTime t = platform::GetLocalTime();
  return NumToStr(t.Day) + "." + NumToStr(t.Month) + "." + NumToStr(t.Year);
}

std::string SlashPath(std::string path) {
  for (char &c : path)
    if (c == '\\')
      c = '/';
  return path;
}
