#include "filework/uFileWork.h"

#include <cctype>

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
bool IsDeviceName(const std::string &component) {
  std::string base = component.substr(0, component.find('.'));
  for (char &c : base)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
    return true;
  return base.size() == 4 &&
         (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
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

// ---- Text, numbers and the registry --------------------------------------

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
    WriteLog(Cp1251("Не найдена ветка в реестре"), LogWarning);
    return std::string();
  case platform::RegResult::NoValue:
    break;
  }
  WriteLog(Cp1251("Не найден ключ в реестре"), LogWarning);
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
