#include "filing/ReplayFolders.h"

#include "filework/uFileWork.h"
#include "options/uOptions.h"
#include "platform/Platform.h"

namespace {

// Whether the folder is already in the list under this path, or under
// another path of the same folder on disk.
bool Listed(const std::vector<std::string> &folders,
            const std::string &folder) {
  for (const std::string &f : folders)
    if (f == folder || platform::SameFile(f, folder))
      return true;
  return false;
}

void AddOnce(std::vector<std::string> &folders, const std::string &folder) {
  if (!Listed(folders, folder))
    folders.push_back(folder);
}

} // namespace

std::vector<std::string> SplitFolderList(const std::string &value) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find(';', start);
    if (end == std::string::npos)
      end = value.size();
    const std::string entry = TrimBlanks(value.substr(start, end - start));
    if (!entry.empty())
      entries.push_back(entry);
    start = end + 1;
  }
  return entries;
}

std::vector<std::string>
GameReplayFolders(const std::vector<std::string> &documents) {
  std::vector<std::string> folders;
  for (const std::string &docs : documents) {
    const std::string game = JoinPath({docs, "Warcraft III"});
    const std::string older = JoinPath({game, "Replay"});
    if (IsDirectory(older))
      folders.push_back(older);
    const std::string battleNet = JoinPath({game, "BattleNet"});
    for (const std::string &account : platform::ListSubfolders(battleNet)) {
      const std::string replays = JoinPath({battleNet, account, "Replays"});
      if (IsDirectory(replays))
        folders.push_back(replays);
    }
  }
  return folders;
}

std::vector<std::string>
ServedFolders(const TOptions &options,
              const std::vector<std::string> &documents) {
  std::vector<std::string> folders;
  const std::string &path = options.Get("ReplaysPath");
  if (options.SetByFile("ReplaysPath")) {
    for (const std::string &entry : SplitFolderList(path))
      AddOnce(folders, entry);
    return folders;
  }
  folders.push_back(path);
  for (const std::string &found : GameReplayFolders(documents))
    AddOnce(folders, found);
  return folders;
}

std::vector<std::string> MissingListedFolders(const TOptions &options) {
  std::vector<std::string> missing;
  if (!options.SetByFile("ReplaysPath"))
    return missing;
  for (const std::string &entry : SplitFolderList(options.Get("ReplaysPath")))
    if (!IsDirectory(entry))
      missing.push_back(entry);
  return missing;
}
