#include "signing/Witness.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>

namespace sv::signing {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::vector<WitnessLine>> ParseWitness(std::string_view text) {
  using R = Result<std::vector<WitnessLine>>;
  std::vector<WitnessLine> out;
  int number = 0;
  for (std::size_t pos = 0; pos <= text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::string_view original = line;
    if (line.substr(0, 6) == "Chain ") line.remove_prefix(6);
    std::int64_t i = -1;
    const auto r = std::from_chars(line.data(), line.data() + line.size(), i);
    std::string_view rest = line.substr(static_cast<std::size_t>(r.ptr - line.data()));
    if (r.ec != std::errc() || i < 0 || rest.empty() ||
        (rest.front() != ':' && rest.front() != ' ' && rest.front() != '\t'))
      return R::Fail(fmt::format("line {} (\"{}\") is not \"<i> <head>\"", number, original));
    if (rest.front() == ':') rest.remove_prefix(1);
    rest = Trim(rest);
    std::string head;
    for (const char c : rest) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) {
        head.clear();
        break;
      }
      head.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (head.size() != 16 && head.size() != 64)
      return R::Fail(
          fmt::format("line {} (\"{}\") holds no head of 16 or 64 hex digits", number, original));
    out.push_back({number, i, head});
  }
  return out;
}

}  // namespace sv::signing
