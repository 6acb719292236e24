#include "settings/ArtNetSettingsRules.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace sv {

namespace {
bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

bool IsArtNetIp(const std::string& text) {
  int parts = 0;
  std::size_t from = 0;
  while (true) {
    const std::size_t dot = text.find('.', from);
    const std::string part =
        text.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    if (!AllDigits(part) || part.size() > 3) return false;
    int v = 0;
    std::from_chars(part.data(), part.data() + part.size(), v);
    if (v > 255) return false;
    ++parts;
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  return parts == 4;
}

std::optional<int> ParseArtNetPort(const std::string& text) {
  std::string t = text;
  std::size_t start = 0;
  const bool negative = !t.empty() && t[0] == '-';
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) start = 1;
  const std::string digits = t.substr(start);
  if (!AllDigits(digits)) return std::nullopt;
  long long v = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (r.ec != std::errc()) return std::nullopt;
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v)));
}

FieldPopup ArtNetFieldPopup(const std::string& defaultText, const std::string& openedText,
                            const std::string& currentText) {
  FieldPopup p{defaultText, std::nullopt};
  if (openedText != defaultText && openedText != currentText) p.lastUsed = openedText;
  return p;
}

DmxCursor DmxKeyPress(DmxCursor c, DmxKey key, bool shift, bool ctrl) {
  const int step = ctrl ? 100 : shift ? 10 : 1;
  switch (key) {
    case DmxKey::Left:
      if (step == 1)
        c.selected -= 1;
      else
        c.selected = c.selected % step == 0 ? c.selected - step : c.selected / step * step;
      break;
    case DmxKey::Right:
      c.selected = step == 1 ? c.selected + 1 : (c.selected / step + 1) * step;
      break;
    case DmxKey::Up:
      c.value += step;
      break;
    case DmxKey::Down:
      c.value -= step;
      break;
    case DmxKey::C:
      c.value = 0;
      break;
    case DmxKey::F:
      c.value = 255;
      break;
  }
  c.selected = std::clamp(c.selected, 0, kDmxChannels - 1);
  c.value = std::clamp(c.value, 0, 255);
  return c;
}

int DmxPageStartFor(int selected, int pageStart) {
  const int shown = kDmxColumns * kDmxRows;
  while (selected < pageStart) pageStart -= kDmxColumns;
  while (selected >= pageStart + shown) pageStart += kDmxColumns;
  return std::clamp(pageStart, 0, kDmxLastPageStart);
}

int DmxChannelAt(int pageStart, int column, int row) {
  if (column < 0 || column >= kDmxColumns || row < 0 || row >= kDmxRows) return -1;
  const int ch = pageStart + row * kDmxColumns + column;
  return ch < kDmxChannels ? ch : -1;
}

std::string DmxThreeDigits(int n) {
  std::string s = std::to_string(n);
  if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
  return s;
}

const std::vector<int>& DmxPresetValues() {
  static const std::vector<int> v = {0, 64, 128, 192, 255};
  return v;
}

}  // namespace sv
