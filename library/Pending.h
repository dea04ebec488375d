// Stand-ins for what the record of filed replays and the whole-game reading
// will provide; removed when those land.
#pragma once

#include <cstdint>
#include <string>

bool HashFile(const std::string &path, std::int64_t &size, std::string &hash);
namespace platform {
bool ReplaceWithFile(const std::string &from, const std::string &to);
using FolderLock = std::intptr_t;
constexpr FolderLock NoFolderLock = -1;
bool LockFolder(const std::string &folder, bool wait, FolderLock &lock);
void UnlockFolder(FolderLock lock);
} // namespace platform
