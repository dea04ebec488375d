// The map's name without player count, ladder prefixes and version tails:
// the names of the real replays and of the ladders' map packs, and names
// that only look like them.
#include <gtest/gtest.h>

#include <string>

#include "naming/BaseMap.h"

TEST(BaseMapName, RealAndAwkwardNames) {
  const struct {
    std::string map, base;
  } cases[] = {
      // The real replays' maps.
      {"(2)TerenasStand_LV", "TerenasStand"},
      {"(2)bootybay", "bootybay"},
      {"(2)lastrefuge", "lastrefuge"},
      {"(4)HellfirePlateau_v1.12", "HellfirePlateau"},
      {"(4)LostTemple [Unforged 0.5 RoC]", "LostTemple"},
      {"(4)legends", "legends"},
      {"(6)UpperKingdom", "UpperKingdom"},
      {"(6)stromguarde", "stromguarde"},
      {"54_w3c_251104_0950_Tidehunters_v1.2", "Tidehunters"},
      {"w3arena__maelstrom__v2", "maelstrom"},
      {"w3arena__twistedmeadows__v3", "twistedmeadows"},
      // One map as the ladders and versions spread it.
      {"(2)LastRefuge", "LastRefuge"},
      {"(2)LastRefuge-1.3", "LastRefuge"},
      {"w3c_LastRefuge_v1.4", "LastRefuge"},
      {"w3c_240409_1839_LastRefuge_v1.5", "LastRefuge"},
      {"1075_LastRefuge", "LastRefuge"},
      {"W3C_LastRefuge_V1.4", "LastRefuge"},
      {"(2)LastRefuge_LV_v1.4", "LastRefuge"},
      {"(12)Some Map v2.0b", "Some Map v2.0b"}, // a letter ends no version
      {"1_w3c_251104_0950_LastRefuge", "LastRefuge"},
      {"1v1_lastrefuge.anon", "lastrefuge"},
      {"w3c_LastRefuge_anon", "LastRefuge"},
      {"(2)LastRefuge_v2-0", "LastRefuge"},
      {"LastRefugev1.2", "LastRefuge"},
      {"LastRefuge__v3", "LastRefuge"},
      {"1v1_ConcealedHill_v1.1.anon", "ConcealedHill"},
      {"(2)Concealed Hill", "Concealed Hill"}, // the page folds the blank
      // Names that keep what only looks like a prefix or a tail.
      {"(2)Echo Isles", "Echo Isles"},
      {"Stone Ford", "Stone Ford"},
      {"Twisted Meadows 2", "Twisted Meadows 2"},
      {"Map2.1", "Map2.1"},
      {"Level", "Level"},
      {"(2)Tree_Lv", "Tree"},
      {"2v2_Arena", "2v2_Arena"},
      {"Map 1-2", "Map 1-2"},
      {"Canon", "Canon"},
      {"Refuge-", "Refuge"},
      {"1v1", "1v1"},
      {"(x)Map", "(x)Map"},
      {"[Test]", "[Test]"},
      // Nothing would be left: the name as it came.
      {"", ""},
      {"(2)", "(2)"},
      {"w3c_", "w3c_"},
      {"1075_", "1075_"},
      {"1v1_", "1v1_"},
      {".anon", ".anon"},
      {"__", "__"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(BaseMapName(c.map), c.base) << c.map;
}
