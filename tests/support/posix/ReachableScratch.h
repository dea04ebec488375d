// Linux tests that run a process as another user ('nobody') need a scratch
// folder that user can reach.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"

// Whether a process of another user can pass through every folder above the
// folder: with a checkout below a folder only its owner may enter (/root, a
// folder from mktemp -d) it cannot.
inline bool OthersCanReachInside(const std::string &folder) {
  std::string above = folder.substr(0, folder.rfind('/'));
  for (;;) {
    struct stat st {};
    if (stat(above.empty() ? "/" : above.c_str(), &st) != 0 ||
        (st.st_mode & S_IXOTH) == 0)
      return false;
    if (above.empty())
      return true;
    above.erase(above.rfind('/'));
  }
}

// A scratch folder that a process of another user can reach: the test's own
// when it can, else a fresh one below /tmp, removed at the end.
class ReachableScratch {
public:
  ReachableScratch() : path_(SlashPath(TestScratchDir())) {
    if (OthersCanReachInside(path_))
      return;
    char made[] = "/tmp/quorvel-other-user-XXXXXX";
    path_ = mkdtemp(made) && OthersCanReachInside(made) ? made : "";
    own_ = !path_.empty();
  }
  ~ReachableScratch() {
    if (own_)
      std::filesystem::remove_all(path_);
  }
  // Empty when no folder another user can reach was found.
  const std::string &Path() const { return path_; }

private:
  std::string path_;
  bool own_ = false;
};
