// The game's objects by their four-letter ids: every unit, building,
// upgrade, item, hero and hero skill of the four races, the neutral heroes,
// and what the neutral shops and camps sell or hire out, with the kind of
// each and its English name.
#pragma once

#include <cstdint>
#include <string>

enum class TObjectKind : std::uint8_t {
  Unit,
  Building, // town-hall tiers and tower upgrades too
  Upgrade,
  Item,
  Hero,
  Skill, // an ability a hero learns
};

struct TObjectInfo {
  const char *Id; // as the game writes it, e.g. "hfoo"
  TObjectKind Kind;
  const char *Name;           // English
  const char *Hero = nullptr; // a skill's hero
  bool Ultimate = false;      // a skill learned once only
};

// An id (its first four characters) as a number, as actions hold it: the
// first character in the highest byte.
constexpr std::uint32_t ObjectId(const char *id) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[3]));
}

// The four characters of an id number.
std::string ObjectIdText(std::uint32_t id);

// What the table knows of an id; nullptr when nothing.
const TObjectInfo *FindObject(std::uint32_t id);
const TObjectInfo *FindObject(const std::string &id);

// "unit", "building", "upgrade", "item", "hero" or "skill".
const char *ObjectKindText(TObjectKind kind);

// The English name of an id; the id itself when the table does not know it.
std::string ObjectName(const std::string &id);
