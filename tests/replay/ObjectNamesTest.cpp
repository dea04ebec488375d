// The table of the game's objects: kinds and English names of each race's
// units, buildings, upgrades, items and hero skills, the neutral heroes, and
// ids it does not know.
#include <gtest/gtest.h>

#include <string>

#include "replay/ObjectNames.h"

namespace {

// Each case looks an id up two ways and checks the kind text, the name and, for skills, the owning
// hero.
TEST(ObjectNames, KindsAndNames) {
  // "Barracks" appears under both "hbar" and "obar", so names are not unique and every lookup goes
  // by id.
  const struct {
    const char *Id, *Kind, *Name;
    const char *Hero; // a skill's hero
  } cases[] = {
      {"hfoo", "unit", "Footman", nullptr},
      {"hbar", "building", "Barracks", nullptr},
      {"hkee", "building", "Keep", nullptr}, // a town-hall tier
      {"hgtw", "building", "Guard Tower", nullptr},
      {"Rhme", "upgrade", "Forged Swords", nullptr},
      {"tsct", "item", "Ivory Tower", nullptr},
      {"AHbz", "skill", "Blizzard", "Hamg"},
      {"ogru", "unit", "Grunt", nullptr},
      {"obar", "building", "Barracks", nullptr},
      {"Robs", "upgrade", "Berserker Strength", nullptr},
      {"tgrh", "item", "Tiny Great Hall", nullptr},
      {"AOwk", "skill", "Wind Walk", "Obla"},
      {"ugho", "unit", "Ghoul", nullptr},
      {"uzig", "building", "Ziggurat", nullptr},
      {"Rugf", "upgrade", "Ghoul Frenzy", nullptr},
      {"ritd", "item", "Ritual Dagger", nullptr},
      {"AUdc", "skill", "Death Coil", "Udea"},
      {"earc", "unit", "Archer", nullptr},
      {"eaom", "building", "Ancient of War", nullptr},
      {"Resm", "upgrade", "Strength of the Moon", nullptr},
      {"moon", "item", "Moonstone", nullptr},
      {"AEmb", "skill", "Mana Burn", "Edem"},
      {"Nbrn", "hero", "Dark Ranger", nullptr},
      {"ANsi", "skill", "Silence", "Nbrn"},
      {"ngsp", "unit", "Goblin Sapper", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Id);
    const TObjectInfo *o = FindObject(c.Id);
    // ASSERT ends the whole test on a miss, before o is dereferenced.
    ASSERT_NE(o, nullptr);
    // Pointer equality: the text id and its ObjectId form must reach the very same table entry.
    EXPECT_EQ(o, FindObject(ObjectId(c.Id)));
    EXPECT_STREQ(ObjectKindText(o->Kind), c.Kind);
    EXPECT_STREQ(o->Name, c.Name);
    EXPECT_EQ(ObjectName(c.Id), c.Name);
    // Cases with a null Hero skip this check, so non-skill entries' Hero field goes untested.
    if (c.Hero) {
      EXPECT_STREQ(o->Hero, c.Hero);
    }
  }
}

TEST(ObjectNames, UnknownIdsKeepTheirId) {
  // Three or five characters, empty, or a different letter case all miss: matching is exact.
  for (const char *id : {"zzzz", "hfo", "hfooo", "", "HFOO"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(FindObject(id), nullptr);
    EXPECT_EQ(ObjectName(id), id);
  }
  // ObjectIdText turns the ObjectId form back into its four characters.
  EXPECT_EQ(ObjectIdText(ObjectId("Hpal")), "Hpal");
}

} // namespace
