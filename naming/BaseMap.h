// The name a map is known by whatever version or ladder hands it out, for
// grouping replays by map: one folder per map, one row per map.
#pragma once

#include <string>

// The map's name without its player count "(2)", without the prefixes that
// ladders put in front ("w3c_", "w3c_240409_1839_", "1_w3c_251104_0950_",
// "1075_", "w3arena__", "1v1_") and without tails ("_LV", "_anon", ".anon",
// "_v1.4", "v1.2", "-1.3", "_v2-0", "__v3", " v2", a last bracketed note such
// as " [Unforged 0.5 RoC]"). The letters keep their case: a folder name on
// Windows folds case itself, and the library page folds it when it groups
// maps. A name that would be left empty is given back as it came.
std::string BaseMapName(const std::string &mapName);
