#pragma once

#include <cstdint>
#include <string>

namespace sv {

// The running program's version as one number: major, minor, release and
// build as four 16-bit fields from the top.
std::int64_t getVersionID();
// The four 16-bit fields of a version number in decimal, joined by ".".
std::string MakeVersionString(std::int64_t relInt);
// MakeVersionString(getVersionID()).
std::string GetVersionString();

}  // namespace sv
