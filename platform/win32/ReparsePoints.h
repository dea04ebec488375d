// Which reparse points a walk of a folder leaves alone. Links and junctions
// stand for another name (their tags are "name surrogates") and could lead
// out of the tree or round in a circle. Every other reparse point is the
// file or folder it looks like: OneDrive's placeholders in a synced
// Documents folder, deduplicated or cloud files.
//
// Pure, and free of windows.h, so that it is tested on every build.
#pragma once

#include <cstdint>

namespace platform::win32 {

constexpr std::uint32_t AttributeReparsePoint = 0x400; // FILE_ATTRIBUTE_
constexpr std::uint32_t TagNameSurrogate =
    0x20000000; // IsReparseTagNameSurrogate

// Whether an entry with these attributes and reparse tag (the tag counts
// only when the attributes mark a reparse point) is a link to leave alone.
inline bool LeftUnfollowed(std::uint32_t attributes, std::uint32_t tag) {
  return (attributes & AttributeReparsePoint) != 0 &&
         (tag & TagNameSurrogate) != 0;
}

} // namespace platform::win32
