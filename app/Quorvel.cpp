#include "app/Quorvel.h"

#include "Version.h"

#include "filework/uFileWork.h"
#include "filing/ReplayFolders.h"
#include "log/uLog.h"
#include "naming/uAdd.h"
#include "options/uOptions.h"
#include "platform/Platform.h"

volatile bool AutoSave = true;
volatile bool Terminated = false;

namespace {

// Where the counter goes: before the last component's extension, else at
// the end.
std::size_t CounterPlace(const std::string &path) {
  const std::size_t at = path.find_last_of(".\\");
  return at != std::string::npos && path[at] == '.' ? at : path.size();
}

std::string WithCounter(const std::string &path, std::int32_t n) {
  std::string candidate = path;
  candidate.insert(CounterPlace(path), "_" + NumToStr(n));
  return candidate;
}

// Moves the game's file out of the game's way. Normally to the moved name;
// when that name is the game's own file, or holds an older file that cannot
// be replaced, to the first free numbered variant of it. Returns where the
// replay now is, or empty text when it could not be moved at all.
std::string MoveAside(const std::string &found, const std::string &moved) {
  if (!platform::SameFile(found, moved)) {
    platform::RemoveFile(moved);
    if (platform::RenameFile(found, moved))
      return moved;
  }
  const std::string aside = UniqueFileName(moved);
  if (platform::RenameFile(found, aside))
    return aside;
  return std::string();
}

// How often the game's replay folders are looked for again, so that a new
// account's folder is served without a restart.
constexpr std::uint64_t FolderLookMs = 10000;

std::vector<std::string> documents; // asked of the system on (re)load
std::vector<std::string> served;
bool servedNamed = false; // whether the log has named a set yet

// Serves the folders; the log names them the first time and on a change.
void Serve(std::vector<std::string> folders) {
  if (servedNamed && folders == served)
    return;
  served = std::move(folders);
  servedNamed = true;
  std::string names;
  for (const std::string &folder : served)
    names += (names.empty() ? "" : "; ") + folder;
  WriteLog(Cp1251("Папки повторов: ") + names, LogInfo);
}

} // namespace

void FindReplayFolders() {
  documents = platform::DocumentsFolders();
  for (const std::string &missing : MissingListedFolders(*Options))
    WriteLog(Cp1251("Загрузка настроек. Папка ") + missing +
                 Cp1251(" не найдена"),
             LogWarning);
  Serve(ServedFolders(*Options, documents));
}

const std::vector<std::string> &ServedReplayFolders() { return served; }

void ReloadSettings() {
  Options->LoadFromFile();
  FindReplayFolders();
}

std::string UniqueFileName(const std::string &path) {
  std::string candidate = path;
  for (std::int32_t n = 1; platform::PathExists(candidate); ++n)
    candidate = WithCounter(path, n);
  return candidate;
}

void SaveLastReplay(const std::string &folder) {
  const std::string found = JoinPath({folder, Options->Get("LastReplay")});
  if (!FileReadable(found))
    return;
  PrepareValues(found, folder);
  const std::string moved =
      JoinPath({folder, Options->Get("LastReplayNewName")});
  const std::string source = MoveAside(found, moved);
  if (source.empty())
    return; // still where the game left it; the next iteration tries again
  const std::string target =
      JoinPath({folder, AvoidDeviceNames(ExpandNewReplayName())});
  const std::string unique = UniqueFileName(target);
  MakePathDirs(unique);
  if (platform::CopyFileTo(source, unique, true)) {
    if (source != moved)
      WriteLog(Cp1251("Имя ") + moved +
                   Cp1251(" занято, повтор игры перенесён в ") + source,
               LogWarning);
    return;
  }
  // Not filed. The next replay would replace the moved name, so keep this
  // one under a name of its own.
  std::string kept = source;
  if (source == moved) {
    const std::string aside = UniqueFileName(moved);
    if (platform::RenameFile(moved, aside))
      kept = aside;
  }
  WriteLog(Cp1251("Повтор не сохранён: копия ") + unique +
               Cp1251(" не создана, он оставлен в ") + kept,
           LogError);
}

std::string AboutText() {
  std::string folders;
  for (const std::string &folder : served)
    folders += folder + "\n";
  return "Quorvel " QUORVEL_VERSION "\n\n"
         "Files every replay the game leaves behind under a name made of the "
         "players, the map and the date.\n\n"
         "Settings: " +
         ExeDirFile("Quorvel.ini") + "\nLog: " + LogFilePath() +
         "\n\nReplay folders:\n" + folders + "\nBy the Quorvel developers.";
}

int RunQuorvel() {
  Options = new TOptions;
  Options->LoadFromFile();
  served.clear();
  servedNamed = false;
  FindReplayFolders();
  RegisterTrayWindow();
  std::uint64_t lastLook = platform::MonotonicMs();
  while (!Terminated) {
    HandleOneEvent();
    platform::SleepMs(50);
    const std::uint64_t now = platform::MonotonicMs();
    if (now - lastLook >= FolderLookMs) {
      lastLook = now;
      Serve(ServedFolders(*Options, documents));
    }
    if (AutoSave)
      for (const std::string &folder : served)
        SaveLastReplay(folder);
  }
  delete Options;
  Options = nullptr;
  return 0;
}
