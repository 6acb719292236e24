/*
 * Puts a sample type code into the operator's message, or appends it when the text has no %s.
 */
#include "engine/IntakeWarnings.h"

namespace sv {

std::string FormatUnsupportedAsioType(std::string_view text791, std::int32_t vType) {
  std::string out(text791);
  const std::string code = std::to_string(vType);
  const auto pos = out.find("%s");
  if (pos == std::string::npos) return out + " " + code;
  out.replace(pos, 2, code);
  return out;
}

}  // namespace sv
