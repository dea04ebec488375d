// A file held open as another program would hold it, until destroyed.
#pragma once

#include <string>

class HeldFile {
public:
  // write: the holder has the file open for writing (else reading only).
  // share: the holder lets others read and write the file; otherwise it lets
  // nobody else open it. (On Linux only the open itself is visible.)
  HeldFile(const std::string &path, bool write, bool share);
  ~HeldFile();
  HeldFile(const HeldFile &) = delete;
  HeldFile &operator=(const HeldFile &) = delete;

  bool Held() const { return held_; }

private:
  bool held_ = false;
  long long handle_ = -1; // a Windows handle, or the holding child's pid
  int pipe_ = -1;
};

// Gives the file the read-only attribute (Windows) or takes away every write
// permission (Linux); false on failure.
bool MakeReadOnly(const std::string &path);
