/*
 * Works out which replay folders are served from the ReplaysPath option. When the option is set by
 * file, its semicolon-separated entries are served as listed; otherwise the option's path comes
 * first, followed by the game's replay folders found under each documents folder. FolderSet drops
 * repeats. MissingListedFolders reports listed entries that are not folders.
 */
#include "filing/ReplayFolders.h"

#include <set>

#include "filework/uFileWork.h"
#include "options/uOptions.h"
#include "platform/Platform.h"

namespace {

// The folders to serve, each once: of two equal paths, or two paths of one
// folder on disk, the first stays. Thousands of account folders cost one
// look on disk each, not one per pair.
class FolderSet {
public:
  // A repeated path text is dropped without touching the disk. A folder whose identity cannot be
  // read is still kept, because only a successful identity lookup can reject it.
  void Add(const std::string &folder) {
    if (!paths_.insert(folder).second)
      return;
    platform::FileIdentity id;
    if (platform::GetFileIdentity(folder, id) && !ids_.insert(id).second)
      return;
    Folders.push_back(folder);
  }
  std::vector<std::string> Folders;

private:
  std::set<std::string> paths_;
  std::set<platform::FileIdentity> ids_;
};

} // namespace

std::vector<std::string> SplitFolderList(const std::string &value) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  // Using <= lets the text after the last ';' be read too. For "a; ;b", the entries "a", "" (the
  // blank, trimmed) and "b" are read, and the empty one is dropped. An empty value yields no
  // entries.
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
  FolderSet set;
  const std::string &path = options.Get("ReplaysPath");
  // Listed entries are served whether or not they exist, and the game's found folders are not
  // added.
  if (options.SetByFile("ReplaysPath")) {
    for (const std::string &entry : SplitFolderList(path))
      set.Add(entry);
    return set.Folders;
  }
  set.Add(path); // the first: always served
  for (const std::string &found : GameReplayFolders(documents))
    set.Add(found);
  return set.Folders;
}

std::vector<std::string>
GameFolderParents(const std::vector<std::string> &documents) {
  std::vector<std::string> parents;
  for (const std::string &docs : documents) {
    parents.push_back(docs);
    parents.push_back(JoinPath({docs, "Warcraft III"}));
    parents.push_back(JoinPath({docs, "Warcraft III", "BattleNet"}));
  }
  return parents;
}

std::vector<std::string> MissingListedFolders(const TOptions &options) {
  std::vector<std::string> missing;
  // Only a list set by file is checked.
  if (!options.SetByFile("ReplaysPath"))
    return missing;
  for (const std::string &entry : SplitFolderList(options.Get("ReplaysPath")))
    if (!IsDirectory(entry))
      missing.push_back(entry);
  return missing;
}
