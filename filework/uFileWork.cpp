#include "filework/uFileWork.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "log/uLog.h"

// ---- Paths and files ------------------------------------------------------

bool IsDirectory(const std::string &path) {
  // Entering the folder is the test; the current directory is put back so
  // that relative paths keep meaning what they meant before.
  const std::string previous = platform::GetCurrentDir();
  if (!platform::SetCurrentDir(path))
    return false;
  platform::SetCurrentDir(previous);
  return true;
}

void MakePathDirs(const std::string &path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '\\')
      continue;
    const std::string prefix = path.substr(0, i + 1);
    if (!IsDirectory(prefix))
      platform::CreateDir(prefix);
  }
}

std::string JoinPath(std::initializer_list<std::string> pieces) {
  // Pieces go in between single backslashes; every run of backslashes,
  // inside the pieces too, ends as one. A network path ('\\server\share')
  // keeps its two leading backslashes and a path from the drive's root its
  // one.
  std::size_t lead = 0;
  if (pieces.size() > 0) {
    const std::string &first = *pieces.begin();
    while (lead < first.size() && lead < 2 && first[lead] == '\\')
      ++lead;
  }
  std::string out(lead, '\\');
  for (const std::string &piece : pieces) {
    for (char c : piece) {
      if (c == '\\' && (out.size() == lead || out.back() == '\\'))
        continue;
      out += c;
    }
    if (out.size() > lead && out.back() != '\\')
      out += '\\';
  }
  if (out.size() > lead && out.back() == '\\')
    out.pop_back();
  if (out.size() == lead)
    out.clear();
  return out;
}

bool FileReadable(const std::string &path) {
  if (path.empty())
    return false;
  const platform::FileHandle file =
      platform::OpenFile(path, platform::AccessRead | platform::AccessWrite,
                         platform::ShareRead | platform::ShareWrite,
                         platform::Disposition::OpenExisting);
  if (file == platform::InvalidFile)
    return false;
  platform::CloseFile(file);
  return true;
}

namespace {

bool IsAsciiDigit1To9(const std::string &text) {
  return text.size() == 1 && text[0] >= '1' && text[0] <= '9';
}

// The superscript digits one, two and three in UTF-8, which Windows also
// takes for a port number.
bool IsSuperscript1To3(const std::string &text) {
  return text == "\xC2\xB9" || text == "\xC2\xB2" || text == "\xC2\xB3";
}

// Windows looks at the name up to its first dot, without the blanks at the
// end of that part: 'NUL .w3g', 'con..w3g' and 'COM1 ' all open a device.
bool IsDeviceName(const std::string &component) {
  std::string base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ')
    base.pop_back();
  for (char &c : base)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" ||
      base == "CONIN$" || base == "CONOUT$")
    return true;
  if (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)
    return false;
  const std::string port = base.substr(3);
  return IsAsciiDigit1To9(port) || IsSuperscript1To3(port);
}

} // namespace

std::string AvoidDeviceNames(const std::string &path) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('\\', start);
    const std::string component = path.substr(start, end - start);
    if (IsDeviceName(component))
      out += '_';
    out += component;
    if (end == std::string::npos)
      return out;
    out += '\\';
    start = end + 1;
  }
}

namespace {

// Windows refuses a component longer than this, counted in UTF-16 units;
// Linux one longer than this, counted in bytes.
constexpr std::size_t ComponentLimit = 255;
// The longest path the ANSI calls take: 260 with the terminating zero.
constexpr std::size_t PathLimit = 259;
// The longest folder CreateDirectory makes: room is left for an 8.3 name.
constexpr std::size_t FolderLimit = 247;
// What the last component keeps before the folders from the template give
// way, its extension included.
constexpr std::size_t LastComponentFloor = 32;
// The longest text after a name's last dot that counts as its extension.
constexpr std::size_t ExtensionLimit = 16;

// The bytes of the character at i: a well-formed UTF-8 sequence, else one
// invalid byte.
std::size_t CharBytes(const std::string &text, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  std::size_t length = 1;
  unsigned char low = 0x80, high = 0xBF; // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    low = c == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
    high = c == 0xED ? 0x9F : 0xBF; // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    low = c == 0xF0 ? 0x90 : 0x80;
    high = c == 0xF4 ? 0x8F : 0xBF;
  }
  if (length == 1 || i + length > text.size())
    return 1;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = static_cast<unsigned char>(text[i + k]);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
      return 1;
  }
  return length;
}

// UTF-16 units of a character of so many UTF-8 bytes.
std::size_t CharUnits(std::size_t bytes) { return bytes == 4 ? 2 : 1; }

std::size_t Utf16Units(const std::string &text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size(); i += CharBytes(text, i))
    units += CharUnits(CharBytes(text, i));
  return units;
}

// The longest start of the text, ending at a character boundary, of at
// most so many UTF-16 units and bytes.
std::string CutText(const std::string &text, std::size_t units,
                    std::size_t bytes) {
  std::size_t i = 0, used = 0;
  while (i < text.size()) {
    const std::size_t next = CharBytes(text, i);
    if (used + CharUnits(next) > units || i + next > bytes)
      break;
    used += CharUnits(next);
    i += next;
  }
  return text.substr(0, i);
}

bool IsDotOrDotDot(const std::string &component) {
  return component == "." || component == "..";
}

// Trailing dots and blanks, which Windows drops, become '_', and a device
// name gets a '_' in front.
std::string SafeComponent(std::string name) {
  for (std::size_t i = name.size(); i > 0; --i) {
    if (name[i - 1] != '.' && name[i - 1] != ' ')
      break;
    name[i - 1] = '_';
  }
  if (IsDeviceName(name))
    name.insert(0, 1, '_');
  return name;
}

// The component made safe in at most so many units and bytes: the text
// before the extension is cut, the extension kept. Empty when not even one
// character of that text fits.
std::string FitComponent(const std::string &component, const std::string &ext,
                         std::size_t units, std::size_t bytes) {
  if (IsDotOrDotDot(component))
    return component;
  const std::string stem = component.substr(0, component.size() - ext.size());
  const std::size_t extUnits = Utf16Units(ext);
  // Making it safe adds at most one character; a second try leaves room.
  for (std::size_t less = 0; less < 2; ++less) {
    if (extUnits + less >= units || ext.size() + less >= bytes)
      return std::string();
    const std::string cut =
        CutText(stem, units - extUnits - less, bytes - ext.size() - less);
    if (cut.empty())
      return std::string();
    const std::string name = SafeComponent(cut + ext);
    if (Utf16Units(name) <= units && name.size() <= bytes)
      return name;
  }
  return std::string();
}

std::string Extension(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 ||
      name.size() - dot > ExtensionLimit)
    return std::string();
  return name.substr(dot);
}

// A folder's name without the blanks and dots at its ends, which an empty
// value leaves and Windows drops; "." and ".." stay as they are.
std::string TrimFolderName(const std::string &name) {
  if (IsDotOrDotDot(name))
    return name;
  const std::size_t first = name.find_first_not_of(" .");
  if (first == std::string::npos)
    return std::string();
  return name.substr(first, name.find_last_not_of(" .") - first + 1);
}

std::string JoinComponents(const std::vector<std::string> &components) {
  std::string out;
  for (const std::string &component : components)
    out += (out.empty() ? "" : "\\") + component;
  return out;
}

} // namespace

std::string FitPath(const std::string &folder, const std::string &relative) {
  std::vector<std::string> given; // the components of relative
  for (std::size_t start = 0; start <= relative.size();) {
    std::size_t end = relative.find('\\', start);
    if (end == std::string::npos)
      end = relative.size();
    if (end > start)
      given.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  if (given.empty())
    return std::string();
  std::string last = given.back();
  given.pop_back();
  // An empty value leaves blanks where it stood: trimmed here, so that the
  // name never depends on how a file system treats them.
  std::erase_if(given, [](std::string &component) {
    component = TrimFolderName(component);
    return component.empty();
  });
  std::string ext = Extension(last);
  const std::size_t stemEnd =
      last.find_last_not_of(' ', last.size() - ext.size() - 1);
  last =
      (stemEnd == std::string::npos ? "" : last.substr(0, stemEnd + 1)) + ext;
  ext = Extension(last);
  const std::size_t lastLimit = ComponentLimit - NameCounterRoom;

  std::vector<std::string> dirs;
  for (const std::string &component : given)
    dirs.push_back(FitComponent(component, "", ComponentLimit, ComponentLimit));

  // The folders may take what the last component leaves them; beyond that
  // they are cut, the rightmost first, down to one character each.
  const std::size_t lastFloor =
      std::min(Utf16Units(FitComponent(last, ext, lastLimit, lastLimit)),
               LastComponentFloor);
  const std::size_t dirsLimit =
      std::min(FolderLimit, PathLimit - NameCounterRoom - 1 - lastFloor);
  const auto dirsUnits = [&] {
    return Utf16Units(JoinPath({folder, JoinComponents(dirs)}));
  };
  for (std::size_t i = dirs.size(); i > 0 && dirsUnits() > dirsLimit;) {
    --i;
    if (IsDotOrDotDot(dirs[i]))
      continue;
    const std::size_t have = Utf16Units(dirs[i]);
    const std::size_t excess = dirsUnits() - dirsLimit;
    std::string cut;
    for (std::size_t keep = have > excess ? have - excess : 1; cut.empty();
         ++keep)
      cut = FitComponent(given[i], "", keep, ComponentLimit);
    dirs[i] = cut;
  }
  if (dirsUnits() > FolderLimit)
    return std::string(); // the folder alone is too long

  // The last component gets what is left, which may be less than its floor.
  const std::string dirsPath = JoinComponents(dirs);
  const std::size_t before = Utf16Units(JoinPath({folder, dirsPath, "x"})) - 1;
  const std::string name = FitComponent(
      last, ext, std::min(lastLimit, PathLimit - NameCounterRoom - before),
      lastLimit);
  if (name.empty())
    return std::string();
  return JoinPath({folder, dirsPath, name});
}

std::string PathFolder(const std::string &path) {
  const std::size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string PathName(const std::string &path) {
  const std::size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// ---- Text, numbers and the registry --------------------------------------

bool DigitsAt(const std::string &text, std::size_t pos, std::size_t len,
              int low, int high, int &value) {
  if (pos + len > text.size())
    return false;
  value = 0;
  for (std::size_t i = pos; i < pos + len; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    value = value * 10 + (text[i] - '0');
  }
  return value >= low && value <= high;
}

std::string NumToStr(std::int32_t value, std::int32_t width) {
  std::string text = std::to_string(value);
  if (width > 0 && text.size() < static_cast<std::size_t>(width))
    text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  return text;
}

std::string ExeDirFile(const std::string &name) {
  std::string dir = platform::ExePath();
  while (!dir.empty() && dir.back() != '\\')
    dir.pop_back();
  return dir + name;
}

std::string TrimBlanks(const std::string &text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin]))
    ++begin;
  while (end > begin && blank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

bool SplitKeyValue(const std::string &line, std::string &key,
                   std::string &value) {
  key.clear();
  value.clear();
  const std::string content = line.substr(0, line.find("//"));
  const std::size_t eq = content.find('=');
  if (eq == std::string::npos)
    return false;
  key = TrimBlanks(content.substr(0, eq));
  value = TrimBlanks(content.substr(eq + 1));
  return true;
}

std::string ReadRegString(platform::RegRoot root, const std::string &subKey,
                          const std::string &valueName) {
  std::string value;
  switch (platform::ReadRegValue(root, subKey, valueName, value)) {
  case platform::RegResult::Ok:
    return value;
  case platform::RegResult::NoKey:
    WriteLog(LogText("Не найдена ветка в реестре",
                     "The key was not found in the registry"),
             LogWarning);
    return std::string();
  case platform::RegResult::NoValue:
    break;
  }
  WriteLog(LogText("Не найден ключ в реестре",
                   "The value was not found in the registry"),
           LogWarning);
  return std::string();
}

std::string Cp1251(const std::string &utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80 || i + 1 >= utf8.size()) {
      out += static_cast<char>(c);
      continue;
    }
    // Two-byte sequences of the Cyrillic block, and '№' (three bytes).
    if ((c == 0xD0 || c == 0xD1) && i + 1 < utf8.size()) {
      const unsigned cp = ((c & 0x1Fu) << 6) |
                          (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      ++i;
      if (cp >= 0x410 && cp <= 0x44F)
        out += static_cast<char>(0xC0 + (cp - 0x410));
      else if (cp == 0x401)
        out += static_cast<char>(0xA8);
      else if (cp == 0x451)
        out += static_cast<char>(0xB8);
      else
        out += '?';
      continue;
    }
    if (utf8.compare(i, 3, "\xE2\x84\x96") == 0) {
      out += static_cast<char>(0xB9);
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

namespace {

// The process id in the name of a temporary file; false for any other name.
bool TempFilePid(const std::string &name, unsigned long &pid) {
  const std::string head = "~Quorvel-", tail = ".tmp";
  if (name.size() <= head.size() + tail.size() ||
      name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::size_t end = name.size() - tail.size();
  std::size_t start = end;
  while (start > head.size() && name[start - 1] >= '0' &&
         name[start - 1] <= '9')
    --start;
  if (start == end || end - start > 10 ||
      (start != head.size() && name[start - 1] != '-'))
    return false;
  std::uint64_t value = 0;
  for (std::size_t k = start; k < end; ++k)
    value = value * 10 + static_cast<std::uint64_t>(name[k] - '0');
  if (value > 0xFFFFFFFFu) // no process id of either system
    return false;
  pid = static_cast<unsigned long>(value);
  return true;
}

} // namespace

bool StaleTemp(const std::string &name) {
  unsigned long pid = 0;
  return TempFilePid(name, pid) && pid != platform::ProcessId() &&
         !platform::ProcessRunning(pid);
}

void RemoveStaleTemps(const std::string &folder) {
  std::vector<std::string> files, folders;
  platform::ListFolder(folder, files, folders);
  for (const std::string &name : files)
    if (StaleTemp(name))
      platform::RemoveFile(JoinPath({folder, name}));
}

bool WriteFileWhole(const std::string &path, const std::string &temp,
                    const void *data, std::size_t size, bool flush) {
  platform::RemoveFile(temp);
  const platform::FileHandle file =
      platform::OpenFile(temp, platform::AccessWrite, platform::ShareNone,
                         platform::Disposition::CreateNew);
  if (file == platform::InvalidFile)
    return false;
  const bool written = platform::WriteFile(file, data, size) &&
                       (!flush || platform::FlushFile(file));
  platform::CloseFile(file);
  if (written && platform::ReplaceWithFile(temp, path))
    return true;
  platform::RemoveFile(temp);
  return false;
}
