// The page's own files (library/page/), built into the program so that it
// can write them beside the replays.
#pragma once

#include <cstddef>

struct TPageAsset {
  const char *Name; // the file's name
  const unsigned char *Data;
  std::size_t Size;
};

extern const TPageAsset PageAssets[];
extern const std::size_t PageAssetCount;
