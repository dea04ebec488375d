/*
 * Keeps fourteen option strings, each in the slot given by its key's position in OptionKeys, which
 * is shared by Values and FromFile. The constructor fills the defaults, and a settings file is
 * then applied over them one line at a time. Each line that sets an option marks it in FromFile.
 * Skipped lines are gathered and logged only after the file's own LogLanguage has been applied.
 * SettingInFile reads one key's value from a file without touching the store.
 */
#include "options/uOptions.h"

#include <algorithm>
#include <string_view>

#include "filework/uFileWork.h"
#include "log/uLog.h"
#include "platform/Platform.h"

// This order fixes each option's index in Values and FromFile. Entries must be upper case, since
// IndexOf folds only the key it is given.
const std::array<const char *, OptionCount> OptionKeys = {
    "REPLAYSPATH",   "LASTREPLAY",  "LASTREPLAYNEWNAME",
    "NEWREPLAYNAME", "%TC",         "%PC",
    "%NC",           "%PS",         "%OE",
    "%ONE",          "LIBRARYPAGE", "LOGLANGUAGE",
    "NOTIFY",        "SPOILERFREE"};

TOptions *Options = nullptr;

TOptions::TOptions() {
  std::string folder = ReadRegString(
      platform::RegRoot::CurrentUser,
      "Software\\Blizzard Entertainment\\Warcraft III", "InstallPath");
  // Empty when the registry has no key or value, in which case the fixed folder is used.
  if (folder.empty())
    folder = "C:\\Program Files\\WarCraft III";
  // Appended as it stands: joining paths later collapses a doubled backslash.
  Set("ReplaysPath", folder + "\\replay");
  Set("LastReplay", "LastReplay.w3g");
  Set("LastReplayNewName", "Last Replay.w3g");
  Set("NewReplayName", "Quorvel\\%df\\%players %map%e");
  Set("%TC", "-vs-");
  Set("%PC", "+");
  Set("%NC", "x");
  Set("%PS", "%PN [%PSR]");
  Set("LibraryPage", "1");
  Set("LogLanguage", "auto");
  Set("Notify", "1");
  Set("SpoilerFree", "0");
}

int TOptions::IndexOf(const std::string &key) const {
  // Only the 26 ASCII letters fold; every other byte must be equal.
  const auto upper = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  for (int i = 0; i < OptionCount; ++i) {
    const std::string_view entry = OptionKeys[static_cast<std::size_t>(i)];
    // The size check comes first, so std::equal never reads past the entry. For example,
    // "spoilerFree" folds to "SPOILERFREE" and yields 13.
    if (entry.size() == key.size() &&
        std::equal(key.begin(), key.end(), entry.begin(),
                   [&](char a, char b) { return upper(a) == b; }))
      return i;
  }
  return -1;
}

const std::string &TOptions::Get(const std::string &key) const {
  // Static, so the reference returned for an unknown key outlives the call.
  static const std::string none;
  const int i = IndexOf(key);
  if (i < 0) {
    WriteLog(LogText("TOptions: Не найдено поле ", "TOptions: no option ") +
                 key,
             LogError);
    return none;
  }
  return Values[static_cast<std::size_t>(i)];
}

void TOptions::Set(const std::string &key, const std::string &value) {
  const int i = IndexOf(key);
  if (i < 0) {
    WriteLog(LogText("TOptions: Не найдено поле ", "TOptions: no option ") +
                 key,
             LogError);
    return;
  }
  // Only the value changes here; LoadFromText marks FromFile itself.
  Values[static_cast<std::size_t>(i)] = value;
}

std::vector<std::string> TOptions::LoadFromFile() {
  return LoadFromFile(ExeDirFile("Quorvel.ini"));
}

namespace {

// The bytes of the settings file; false when it cannot be opened. Shares
// reading only: a file another program is still writing is left alone
// until the next load.
bool ReadSettingsFile(const std::string &path, std::string &content) {
  const platform::FileHandle file =
      platform::OpenFile(path, platform::AccessRead, platform::ShareRead,
                         platform::Disposition::OpenExisting);
  if (file == platform::InvalidFile)
    return false;
  char buffer[4096];
  // ReadFile returns 0 at the end or on an error, so a failed read ends the loop with partial
  // content and still reports success.
  while (const std::size_t n = platform::ReadFile(file, buffer, sizeof buffer))
    content.append(buffer, n);
  platform::CloseFile(file);
  return true;
}

} // namespace

std::vector<std::string> TOptions::LoadFromFile(const std::string &path) {
  std::string content;
  // A file that cannot be opened changes no option and reports no skipped lines.
  if (!ReadSettingsFile(path, content))
    return {};
  return LoadFromText(content);
}

std::string SettingInFile(const std::string &path, const std::string &key) {
  std::string content, value;
  // The result is ignored: an unreadable file leaves content empty, so an empty value is returned.
  ReadSettingsFile(path, content);
  const auto upper = [](std::string text) {
    for (char &c : text)
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    return text;
  };
  for (std::size_t pos = 0; pos < content.size() && content[pos] != '\x1A';) {
    // min turns npos into the size, so a last line without a newline ends at the content's end and
    // pos = size + 1 stops the loop.
    const std::size_t lf = std::min(content.find('\n', pos), content.size());
    std::string line = content.substr(pos, lf - pos), k, v;
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    pos = lf + 1;
    // Each later match overwrites value, so the last line for the key wins.
    if (SplitKeyValue(TrimBlanks(line), k, v) && upper(k) == upper(key))
      value = v;
  }
  return value;
}

std::vector<std::string> TOptions::LoadFromText(const std::string &content) {
  std::vector<std::string> skipped;
  // The lines skipped, logged once the file's own LogLanguage applies.
  struct Skipped {
    std::int32_t Line;
    bool KeyValue; // a "key = value" line whose key names no option
    std::string Key;
  };
  std::vector<Skipped> bad;
  bool languageHere = false; // whether this file sets LogLanguage
  std::int32_t lineNumber = 0;
  std::size_t pos = 0;
  while (pos < content.size()) {
    // Ctrl-Z at the start of a line ends the file; inside a line it is an
    // ordinary byte.
    if (content[pos] == '\x1A')
      break;
    // Counted before blank or comment lines are skipped, so the numbers match the file's own
    // lines.
    ++lineNumber;
    const std::size_t lf = content.find('\n', pos);
    const std::size_t end = lf == std::string::npos ? content.size() : lf;
    std::string line;
    for (std::size_t i = pos; i < end; ++i)
      if (content[i] != '\r') // CR LF ends a line; a lone CR is dropped
        line += content[i];
    pos = lf == std::string::npos ? content.size() : lf + 1;

    line = TrimBlanks(line);
    // Blank lines and lines starting with "//" after trimming are neither applied nor reported.
    if (line.empty() || (line.size() >= 2 && line.compare(0, 2, "//") == 0))
      continue;
    std::string key, value;
    if (!SplitKeyValue(line, key, value)) {
      bad.push_back({lineNumber, false, std::string()});
      skipped.push_back("line " + NumToStr(lineNumber) +
                        ": not a \"key = value\" line: " + line);
      continue;
    }
    const int index = IndexOf(key);
    if (index < 0) {
      bad.push_back({lineNumber, true, key});
      skipped.push_back("line " + NumToStr(lineNumber) + ": unknown key \"" +
                        key + "\"");
      continue;
    }
    // A key set twice keeps the later line's value.
    Set(key, value);
    FromFile[static_cast<std::size_t>(index)] = true;
    // A separate flag, because a LogLanguage value kept from an earlier load or the default must
    // not switch the log.
    languageHere = languageHere || index == IndexOf("LogLanguage");
  }
  const std::string &language = Get("LogLanguage");
  // The warning below, and those for the skipped lines, are written in the language just set.
  if (languageHere && !SetLogLanguage(language)) {
    WriteLog(LogText("Загрузка настроек. Значение LogLanguage ",
                     "Loading the settings: the value of LogLanguage ") +
                 language +
                 LogText(" не известно (auto, en или ru)",
                         " is unknown (auto, en or ru)"),
             LogWarning);
    skipped.push_back("unknown LogLanguage \"" + language +
                      "\" (auto, en or ru)");
  }
  // Logged only now, after the file's LogLanguage is applied. The English texts in the result were
  // already added during the scan.
  for (const Skipped &line : bad)
    WriteLog(!line.KeyValue
                 ? LogText("Загрузка настроек. Строка №",
                           "Loading the settings: line ") +
                       NumToStr(line.Line) +
                       LogText(" не корректна", " is not \"key = value\"")
                 : LogText("Загрузка настроек. Строка №",
                           "Loading the settings: line ") +
                       NumToStr(line.Line) +
                       LogText(": Параметр ", ": the option ") + line.Key +
                       LogText(" не найден", " is unknown"),
             LogWarning);
  return skipped;
}

bool TOptions::SetByFile(const std::string &key) const {
  const int i = IndexOf(key);
  // An unknown key gives false instead of indexing with -1.
  return i >= 0 && FromFile[static_cast<std::size_t>(i)];
}
