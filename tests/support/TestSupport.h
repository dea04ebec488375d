// Helpers shared by the tests: the shared real replays, scratch folders and
// whole-file reads and writes, all in the program's own path form.
#pragma once

#include <string>
#include <vector>

// The folder of the shared real replays, and a path in it.
std::string ReplaysDir();
std::string ReplayPath(const std::string &name);
// Whether that folder is there: a checkout may stand where it is not.
bool HaveReplays();

// A test (or its SetUp) that reads the shared real replays starts with this:
// without them it is skipped, with one line naming the folder.
#define SKIP_WITHOUT_REPLAYS()                                                 \
  if (!HaveReplays())                                                          \
  GTEST_SKIP() << "no real replays in " << ReplaysDir()

// A fresh, empty folder for one test, below the test binary's folder; the
// result ends without a backslash.
std::string ScratchDir(const std::string &name);
// The same, named after the running test and its suite.
std::string TestScratchDir();

bool WriteBytes(const std::string &path, const std::string &bytes);
// The file's bytes; empty text when it cannot be read.
std::string ReadBytes(const std::string &path);

// The records of a log file without their time stamps: each is the level's
// prefix and the text, in the log's own bytes (Windows-1251).
std::vector<std::string> LogRecords(const std::string &logPath);

// Everything below a folder, as sorted paths relative to it with backslashes;
// folders end with a backslash.
std::vector<std::string> ListTree(const std::string &dir);

// "d.m.yyyy" of today, as the default template names the day's folder.
std::string TodayFolder();

// A path of the program's form with its backslashes made slashes, as the
// Linux tests hand it to the system's own calls.
std::string SlashPath(std::string path);
