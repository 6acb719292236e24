#pragma once

// A witness file: heads a third party noted while a run went, one a line,
// "<i> <head>" (the whole 64 hex digits or the first 16), or the published
// line itself, "Chain <i>: <head>". Empty lines and lines starting with '#'
// are skipped.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace sv::signing {

struct WitnessLine {
  int line = 0;        // its line number in the file
  std::int64_t i = 0;  // records chained
  std::string head;    // lowercase hex, 16 or 64 digits
};

Result<std::vector<WitnessLine>> ParseWitness(std::string_view text);

}  // namespace sv::signing
