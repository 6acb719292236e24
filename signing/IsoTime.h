#pragma once

// Local times with their offset from UTC, ISO 8601: "2026-05-16T21:40:05+02:00".

#include <optional>
#include <string>
#include <string_view>

#include "platform/TDateTime.h"

namespace sv::signing {

// `local` (to the whole second, rounded) with the offset the time-zone rules
// give for it; empty for a time outside the years 1..9999 or not a number.
std::string FormatIsoLocal(TDateTime local);
// The UTC instant of such a text (seconds precision); nullopt for any other
// text.
std::optional<TDateTime> ParseIsoUtc(std::string_view text);
// A span of seconds as "2 h 05 min 10 s", "4 min 03 s", "12 s"; days when
// longer than one.
std::string FormatSpan(double seconds);

}  // namespace sv::signing
