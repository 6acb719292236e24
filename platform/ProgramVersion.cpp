/*
 * Packs the four version numbers into one 64-bit integer and prints such an integer as dotted
 * text.
 */
#include "platform/ProgramVersion.h"

#include <fmt/format.h>

#include "platform/Version.h"

namespace sv {

std::int64_t getVersionID() {
  // The mask keeps a field out of its neighbour's bits: 65537 would be stored as 1.
  const auto field = [](int v) { return static_cast<std::uint64_t>(v) & 0xFFFFu; };
  const std::uint64_t id = (field(kVersionMajor) << 48) | (field(kVersionMinor) << 32) |
                           (field(kVersionRelease) << 16) | field(kVersionBuild);
  return static_cast<std::int64_t>(id);
}

std::string MakeVersionString(std::int64_t relInt) {
  const auto v = static_cast<std::uint64_t>(relInt);
  return fmt::format("{}.{}.{}.{}", (v >> 48) & 0xFFFF, (v >> 32) & 0xFFFF, (v >> 16) & 0xFFFF,
                     v & 0xFFFF);
}

std::string GetVersionString() { return MakeVersionString(getVersionID()); }

}  // namespace sv
