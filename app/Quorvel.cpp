#include "app/Quorvel.h"

#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "Version.h"

#include "filework/uFileWork.h"
#include "filing/ReplayFolders.h"
#include "filing/uFiling.h"
#include "library/uLibrary.h"
#include "library/uNotice.h"
#include "log/uLog.h"
#include "naming/uAdd.h"
#include "options/uOptions.h"
#include "platform/Platform.h"
#include "replay/uTReplay.h"

volatile bool AutoSave = true;
volatile bool Terminated = false;
std::function<void(const std::string &)> ReplayReadForName;

namespace {

// A save in progress leaves a marker beside the moved name: the stamp of the
// game's file and where its copy goes. Should the program die before the
// copy is whole, the next start finds the marker and files the replay then,
// before any new replay may take the moved name.
std::string MarkerPath(const std::string &moved) { return moved + ".pending"; }

bool WriteMarker(const std::string &path, const platform::FileStamp &stamp,
                 const std::string &target) {
  const std::string text = std::to_string(stamp.Size) + " " +
                           std::to_string(stamp.Modified) + "\n" + target +
                           "\n";
  // Made new, never written through a link left at its name.
  platform::RemoveFile(path);
  const platform::FileHandle file =
      platform::OpenFile(path, platform::AccessWrite, platform::ShareNone,
                         platform::Disposition::CreateNew);
  if (file == platform::InvalidFile)
    return false;
  const bool ok = platform::WriteFile(file, text.data(), text.size()) &&
                  platform::FlushFile(file);
  platform::CloseFile(file);
  return ok;
}

// Whether the path lies below the folder: no ".." on the way, nothing
// absolute elsewhere. A marker's target is used only then.
bool Below(const std::string &path, const std::string &folder) {
  const std::string prefix = folder + "\\";
  if (path.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (std::size_t start = prefix.size(); start <= path.size();) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos)
      end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2)
      return false;
    start = end + 1;
  }
  return true;
}

// The marker's target, when the marker is whole and it lies below the
// folder; false otherwise.
bool ReadMarker(const std::string &path, const std::string &folder,
                std::string &target) {
  const platform::FileHandle file =
      platform::OpenFile(path, platform::AccessRead, platform::ShareRead,
                         platform::Disposition::OpenExisting);
  if (file == platform::InvalidFile)
    return false;
  std::string text(4096, '\0');
  text.resize(platform::ReadFile(file, text.data(), text.size()));
  platform::CloseFile(file);
  const std::size_t blank = text.find(' ');
  const std::size_t end = text.find('\n');
  if (blank == std::string::npos || end == std::string::npos || blank > end ||
      text.size() < end + 2 || text.back() != '\n')
    return false;
  target = text.substr(end + 1, text.size() - end - 2);
  return Below(target, folder);
}

// The moved replays this process filed, by the moved name: their stamp when
// the copy was on disk.
std::map<std::string, platform::FileStamp> settled;

// Makes sure that the replay at the moved name, if any, is filed before a
// new one takes the name: a copy of its bytes is on disk (this process
// filed it, or the record knows a copy), or, when a save was cut short
// (`interrupted`: the moved replay as read for its name), it is filed now
// under the name its own time, setup and game give; else it is kept under
// a numbered name. So a marker cut short or never written costs no replay.
// False when it is still at the moved name without a copy: it must not be
// replaced then.
bool SettleMovedName(const std::string &folder, const std::string &moved,
                     TRecord &record, const TReadForName *interrupted) {
  platform::FileStamp stamp;
  if (!platform::GetFileStamp(moved, stamp))
    return true;
  const auto known = settled.find(moved);
  if (known != settled.end() && known->second == stamp)
    return true;
  std::string copy = record.Find(moved);
  if (copy.empty() && interrupted) {
    const TReplay &replay = interrupted->Replay;
    platform::LocalTime time{};
    if (replay.LoadResult != LoadNotReplay &&
        platform::GetFileLocalTime(moved, time)) {
      SetClockValuesAt(time);
      PrepareValues(replay, folder,
                    interrupted->HasGame ? &interrupted->Game : nullptr);
      copy = FileOnce(moved, FilingTarget(folder), record, SaveTempName, true)
                 .Name;
      if (!copy.empty())
        WriteLog(LogText("Повтор ", "The replay ") + moved +
                     LogText(" не был сохранён, он сохранён копией в ",
                             " was not filed; it is filed as ") +
                     copy,
                 LogWarning);
    }
  }
  if (!copy.empty() && platform::FlushFilesToDisk({copy})) {
    settled[moved] = stamp;
    return true;
  }
  const std::string aside = UniqueFileName(moved);
  if (!platform::RenameFile(moved, aside))
    return false;
  WriteLog(
      LogText("Копия повтора ", "No copy of the replay ") + moved +
          LogText(" не найдена, он оставлен в ", " was found; it is kept as ") +
          aside,
      LogWarning);
  return true;
}

// Moves the game's file out of the game's way. Normally to the moved name
// (when that may be replaced); when that name is the game's own file, or
// holds an older file that cannot be replaced, to the first free numbered
// variant of it. Returns where the replay now is, or empty text when it
// could not be moved at all.
std::string MoveAside(const std::string &found, const std::string &moved,
                      bool mayReplace) {
  if (!platform::SameFile(found, moved) && mayReplace) {
    platform::RemoveFile(moved);
    if (platform::RenameFile(found, moved))
      return moved;
  }
  const std::string aside = UniqueFileName(moved);
  if (platform::RenameFile(found, aside))
    return aside;
  return std::string();
}

// Files the replay at source, which has been moved aside, and returns the
// copy; one that cannot be filed is kept where the next game cannot
// overwrite it, and said so (empty text).
std::string FileMovedReplay(const std::string &source, const std::string &moved,
                            const std::string &target, TRecord &record) {
  const FiledCopy filed = FileOnce(source, target, record, SaveTempName, true);
  // A copy found filed (by a `file` run) may not be on disk yet.
  if (!filed.Name.empty() &&
      (!filed.Existed || platform::FlushFilesToDisk({filed.Name}))) {
    platform::FileStamp stamp;
    if (source == moved && platform::GetFileStamp(moved, stamp))
      settled[moved] = stamp;
    if (source != moved)
      WriteLog(LogText("Имя ", "The name ") + platform::ShownPath(moved) +
                   LogText(" занято, повтор игры перенесён в ",
                           " is taken; the game's replay was moved to ") +
                   platform::ShownPath(source),
               LogWarning);
    return filed.Name;
  }
  // The next replay would replace the moved name, so keep this one under a
  // name of its own.
  std::string kept = source;
  if (source == moved) {
    const std::string aside = UniqueFileName(moved);
    if (platform::RenameFile(moved, aside))
      kept = aside;
  }
  kept = platform::ShownPath(kept);
  WriteLog(target.empty()
               ? LogText("Повтор не сохранён: имя копии не помещается в путь, "
                         "он оставлен в ",
                         "The replay was not filed: the copy's name does not "
                         "fit in a path; it is kept as ") +
                     kept
               : LogText("Повтор не сохранён: копия ",
                         "The replay was not filed: the copy ") +
                     platform::ShownPath(target) +
                     LogText(" не создана, он оставлен в ",
                             " was not made; it is kept as ") +
                     kept,
           LogError);
  return std::string();
}

// The library page of the folder takes the copy, once it is on disk. A page
// that cannot be written costs one log record and nothing else.
void KeepPage(const std::string &folder, const std::string &copy) {
  std::string error;
  if (!copy.empty() && !KeepLibraryCurrent(folder, {copy}, error))
    WriteLog(LogText("Страница библиотеки не записана в ",
                     "The library page was not written in ") +
                 platform::ShownPath(LibraryFolder(folder)),
             LogWarning);
}

// The served folder where this process filed its last game.
std::string lastFiled;

// The word on the game of the copy just filed, unless the settings say
// none: from the saver's side, the library's record of that opponent
// unless spoilers are not wanted.
void TellFiled(const std::string &folder, const std::string &copy) {
  if (copy.empty())
    return;
  lastFiled = folder;
  if (Options->Get("Notify") == "0")
    return;
  TLibraryGame game;
  std::vector<TLibraryGame> games;
  if (!FiledGames(folder, copy, game, games))
    return;
  ShowNotice({NoticeText(game, games, Options->Get("SpoilerFree") == "1"),
              LibraryFolder(folder), game.GameId});
}

// Replays filed where the game left them, since they could not be moved:
// each is filed once, not again in every iteration while it stays.
std::map<std::string, platform::FileStamp> filedInPlace;

void FileInPlace(const std::string &found, const std::string &moved,
                 const platform::FileStamp &stamp, const std::string &target,
                 TRecord &record) {
  filedInPlace[found] = stamp;
  const std::string filed =
      FileOnce(found, target, record, SaveTempName, true).Name;
  WriteLog(LogText("Повтор не перенесён в ", "The replay was not moved to ") +
               platform::ShownPath(moved) +
               (filed.empty()
                    ? LogText(" и не сохранён, он остался в ",
                              " nor filed; it stayed at ") +
                          platform::ShownPath(found)
                    : LogText(", он сохранён копией в ", "; it is filed as ") +
                          platform::ShownPath(filed)),
           LogError);
}

// Whether the game is done with a replay that this user may read but not
// write (the game runs as another user, or left it read-only), so that
// FileReadable refuses it: it opens while no one else may write it, which
// on Linux also means it has stopped changing.
bool DoneWithUnwritable(const std::string &found) {
  const platform::FileHandle file =
      platform::OpenFile(found, platform::AccessRead, platform::ShareRead,
                         platform::Disposition::OpenExisting);
  platform::CloseFile(file);
  return file != platform::InvalidFile;
}

// Completes a save cut short, with the folder's lock held: its temporary
// copy goes, and the moved replay (`pending`, read before the lock) is
// filed unless its bytes are.
void FinishInterrupted(const std::string &folder, TRecord &record,
                       const TReadForName &pending) {
  const std::string moved =
      JoinPath({folder, Options->Get("LastReplayNewName")});
  const std::string marker = MarkerPath(moved);
  if (!platform::PathExists(marker))
    return;
  std::string target;
  if (ReadMarker(marker, folder, target) && !target.empty())
    platform::RemoveFile(TempPathFor(target, SaveTempName));
  else
    WriteLog(LogText("Метка прерванного сохранения ",
                     "The marker of an interrupted save ") +
                 platform::ShownPath(marker) +
                 LogText(" не прочитана", " could not be read"),
             LogWarning);
  // Whatever the marker says, the moved name's replay is filed before
  // anything may replace it.
  SettleMovedName(folder, moved, record, &pending);
  platform::RemoveFile(marker);
}

// The moved replay read for its name when a save was cut short (its marker
// is there), before the lock is taken.
void ReadPending(const std::string &folder, TReadForName &pending) {
  const std::string moved =
      JoinPath({folder, Options->Get("LastReplayNewName")});
  if (platform::PathExists(MarkerPath(moved)))
    ReadForName(moved, pending);
}

// How often the game's replay folders are looked for again, so that a new
// account's folder is served without a restart: the folders they are found
// in are looked at every 10 seconds and listed again when one of them
// changed; and every minute in any case, since a "Replays" folder made in an
// account folder that was there before changes none of them.
constexpr std::uint64_t FolderLookMs = 10000;
constexpr std::uint64_t FolderListMs = 60000;

// The loop looks in every served folder in each iteration while they are
// few. Of many (one per Battle.net account, thousands for some players) it
// looks in this many in turn, and in those that hold a game's file it could
// not take yet: so an idle program costs as little with thousands of
// folders as with a handful, and a new replay in one of 2,000 waits at most
// 17 seconds.
constexpr std::size_t LooksPerIteration = 6;

std::vector<std::string> documents; // asked of the system on (re)load
std::vector<std::string> served;
bool servedNamed = false; // whether the log has named a set yet
std::vector<platform::FileStamp> parentStamps; // of GameFolderParents
std::uint64_t lastList = 0;                    // when the folders were found
std::uint64_t lastLook = 0;    // when the folders' parents were looked at
std::size_t turn = 0;          // the place in served of the next to look in
std::set<std::string> waiting; // served folders holding a game's file

void Serve(std::vector<std::string> folders);

std::vector<platform::FileStamp> ParentStamps() {
  std::vector<platform::FileStamp> stamps;
  for (const std::string &parent : GameFolderParents(documents)) {
    platform::FileStamp stamp;
    platform::GetFolderStamp(parent, stamp);
    stamps.push_back(stamp);
  }
  return stamps;
}

void FindServedFolders() {
  parentStamps = ParentStamps();
  lastList = platform::MonotonicMs();
  Serve(ServedFolders(*Options, documents));
}

void LookInServedFolders() {
  if (served.size() <= LooksPerIteration) {
    for (const std::string &folder : served)
      SaveLastReplay(folder);
    return;
  }
  for (auto at = waiting.begin(); at != waiting.end();)
    at = SaveLastReplay(*at) ? std::next(at) : waiting.erase(at);
  for (std::size_t i = 0; i < LooksPerIteration; ++i) {
    turn = turn < served.size() ? turn : 0;
    const std::string &folder = served[turn++];
    if (!waiting.count(folder) && SaveLastReplay(folder))
      waiting.insert(folder);
  }
}

// Serves the folders; the log names them the first time and on a change. A
// folder that joins the set may hold a save cut short: it is finished first.
void Serve(std::vector<std::string> folders) {
  if (servedNamed && folders == served)
    return;
  served = std::move(folders);
  servedNamed = true;
  waiting.clear();
  turn = 0;
  std::string names;
  for (const std::string &folder : served) {
    names += (names.empty() ? "" : "; ") + platform::ShownPath(folder);
    FinishInterruptedSave(folder);
  }
  WriteLog(LogText("Папки повторов: ", "Replay folders: ") + names, LogInfo);
}

} // namespace

void FindReplayFolders() {
  documents = platform::DocumentsFolders();
  for (const std::string &missing : MissingListedFolders(*Options))
    WriteLog(LogText("Загрузка настроек. Папка ",
                     "Loading the settings: the folder ") +
                 platform::ShownPath(missing) +
                 LogText(" не найдена", " was not found"),
             LogWarning);
  FindServedFolders();
}

const std::vector<std::string> &ServedReplayFolders() { return served; }

void ReloadSettings() {
  Options->LoadFromFile();
  FindReplayFolders();
}

void FinishInterruptedSave(const std::string &folder) {
  const std::string moved =
      JoinPath({folder, Options->Get("LastReplayNewName")});
  if (!platform::PathExists(MarkerPath(moved)))
    return;
  TReadForName pending;
  ReadPending(folder, pending);
  TRecord record(folder);
  record.Lock(true);
  FinishInterrupted(folder, record, pending);
}

bool SaveLastReplay(const std::string &folder) {
  const std::string found = JoinPath({folder, Options->Get("LastReplay")});
  platform::FileStamp stamp;
  if (!platform::GetFileStamp(found, stamp))
    return false; // the usual case, in one look
  bool writable = FileReadable(found);
  if (!writable) {
    if (!DoneWithUnwritable(found))
      return true;
    // The game may have closed it between the two looks: only a file that
    // is still unwritable now is taken (and told) as such.
    writable = FileReadable(found);
  }
  if (!platform::GetFileStamp(found, stamp))
    return false;
  const auto inPlace = filedInPlace.find(found);
  if (inPlace != filedInPlace.end() && inPlace->second == stamp)
    return false;
  // Read before the lock is taken, once per replay: while a `file` run
  // holds the lock, the next looks take what was read.
  static std::string readPath;
  static platform::FileStamp readStamp;
  static TReadForName next;
  // Read again when the settings were reloaded meanwhile and the template
  // now asks for the whole game.
  if (readPath != found || !(readStamp == stamp) ||
      (!next.HasGame && next.Replay.LoadResult == LoadOk &&
       NamesNeedWholeGame())) {
    next = TReadForName();
    ReadForName(found, next);
    readPath = found;
    readStamp = stamp;
    if (ReplayReadForName)
      ReplayReadForName(folder);
  }
  TReadForName pending;
  ReadPending(folder, pending);
  // A `file` run files into the same folder: the next look comes soon, and
  // the run holds the lock for one replay at a time.
  TRecord record(folder);
  if (!record.Lock(false))
    return true;
  readPath.clear(); // taken now: a next game is read anew
  if (!writable)
    WriteLog(LogText("Повтор ", "The replay ") + platform::ShownPath(found) +
                 LogText(" нельзя открыть для записи (файл другого "
                         "пользователя или только для чтения): он взят, "
                         "когда перестал меняться",
                         " cannot be opened for writing (another user's "
                         "file, or read-only): it was taken once it stopped "
                         "changing"),
             LogInfo);
  const std::string moved =
      JoinPath({folder, Options->Get("LastReplayNewName")});
  FinishInterrupted(folder, record, pending);
  const bool mayReplace = platform::SameFile(found, moved) ||
                          SettleMovedName(folder, moved, record, nullptr);
  PrepareValues(found, folder, next);
  const std::string target = FilingTarget(folder);
  MakePathDirs(moved);
  const std::string marker = MarkerPath(moved);
  const bool marked = WriteMarker(marker, stamp, target);
  const std::string source = MoveAside(found, moved, mayReplace);
  if (source.empty()) {
    platform::RemoveFile(marker);
    FileInPlace(found, moved, stamp, target, record);
    return false;
  }
  // Should the program die now, the next save still files the moved replay
  // (SettleMovedName); only the start-up would not.
  if (!marked)
    WriteLog(LogText("Метка сохранения ", "The save marker ") +
                 platform::ShownPath(marker) +
                 LogText(" не записана", " could not be written"),
             LogWarning);
  const std::string copy = FileMovedReplay(source, moved, target, record);
  platform::RemoveFile(marker);
  // The page takes the folder's lock of its own.
  record.Unlock();
  KeepPage(folder, copy);
  TellFiled(folder, copy);
  return false;
}

// A served folder that is not there (yet) has no library: opening it would
// make the game's folder.
std::vector<std::string> LibraryFolders() {
  std::vector<std::string> folders;
  std::set<std::string> seen;
  for (const std::string &folder : served)
    if (platform::PathExists(folder) &&
        seen.insert(LibraryFolder(folder)).second)
      folders.push_back(LibraryFolder(folder));
  return folders;
}

std::string LibraryFolderToOpen() {
  for (const std::string &folder : served)
    if (folder == lastFiled)
      return LibraryFolder(folder);
  const std::vector<std::string> folders = LibraryFolders();
  return folders.empty() ? std::string() : folders.front();
}

std::string ReadyLibraryPage(const std::string &libraryFolder) {
  const std::string page = JoinPath({libraryFolder, LibraryPageName});
  if (platform::PathExists(page))
    return page;
  MakePathDirs(libraryFolder + "\\");
  TLibrarySummary summary;
  std::string error;
  if (BuildLibrary(libraryFolder, summary, error))
    return page;
  WriteLog(LogText("Страница библиотеки не записана в ",
                   "The library page was not written in ") +
               platform::ShownPath(libraryFolder),
           LogError);
  return std::string();
}

std::string AboutText() {
  std::string folders;
  for (const std::string &folder : served)
    folders += platform::ShownPath(folder) +
               (platform::PathExists(folder) ? "\n" : "  (not found)\n");
  return "Quorvel " QUORVEL_VERSION "\n\n"
         "Files every replay the game leaves behind under a name made of the "
         "players, the map and the date.\n\n" +
         std::string(AutoSave ? "AutoSave is on: each new replay is filed."
                              : "AutoSave is off: new replays are not filed.") +
         "\n\nSettings: " + platform::ShownPath(ExeDirFile("Quorvel.ini")) +
         (platform::PathExists(ExeDirFile("Quorvel.ini")) ? ""
                                                          : "  (not found)") +
         "\nLog: " + platform::ShownPath(LogFilePath()) +
         "\n\nReplay folders:\n" + folders + "\nBy the Quorvel developers.";
}

void LoopStep() {
  // A step that shows something may take in messages meanwhile; one of them
  // must not start a second step inside the first.
  static bool stepping = false;
  if (stepping)
    return;
  stepping = true;
  const std::uint64_t now = platform::MonotonicMs();
  if (now - lastLook >= FolderLookMs) {
    lastLook = now;
    if (ParentStamps() != parentStamps || now - lastList >= FolderListMs)
      FindServedFolders();
  }
  if (AutoSave)
    LookInServedFolders();
  stepping = false;
}

std::string GamePage(const std::string &libraryFolder,
                     const std::string &gameId) {
  const std::string page = ReadyLibraryPage(libraryFolder);
  // Ids are hexadecimal; anything else never reaches the page.
  std::string id;
  for (const char c : gameId)
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
        (c >= 'A' && c <= 'Z'))
      id += c;
  if (page.empty() || id.empty() || id != gameId)
    return page;
  const std::string target = "index.html#game=" + id;
  const std::string text =
      "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"refresh\" content=\"0; url=" +
      target + "\">\n<title>Quorvel</title>\n<script>location.replace('" +
      target + "');</script>\n<a href=\"" + target + "\">The game</a>\n";
  const std::string link = JoinPath({libraryFolder, "open-game.html"});
  if (!WriteFileWhole(link, JoinPath({libraryFolder, "~Quorvel-open-game.tmp"}),
                      text.data(), text.size(), false))
    return page;
  return link;
}

int RunQuorvel() {
  if (!platform::ClaimSingleInstance()) {
    // In the language the settings ask for, and nothing else of them.
    const std::string language =
        SettingInFile(ExeDirFile("Quorvel.ini"), "LogLanguage");
    if (!language.empty())
      SetLogLanguage(language);
    WriteLog(LogText("Quorvel уже запущен, эта копия завершена",
                     "Quorvel is already running; this copy ended"),
             LogWarning);
    TellRunningCopy();
    return 0;
  }
  Options = new TOptions;
  Options->LoadFromFile();
  served.clear();
  servedNamed = false;
  FindReplayFolders();
  lastLook = platform::MonotonicMs();
  RegisterTrayWindow();
  while (!Terminated) {
    HandleOneEvent();
    platform::SleepMs(50);
    LoopStep();
  }
  delete Options;
  Options = nullptr;
  platform::ReleaseSingleInstance();
  return 0;
}
