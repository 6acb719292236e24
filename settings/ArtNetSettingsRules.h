#pragma once

// The rules of the Art-Net page of the program options and of the DMX
// channel set dialog: which typed address and port are taken, what the
// fields' pop-ups offer, and the channel matrix's keys, paging and texts.

#include <optional>
#include <string>
#include <vector>

namespace sv {

// An address is taken only when it splits at "." into exactly four whole
// numbers from 0 to 255 (digits only).
bool IsArtNetIp(const std::string& text);
// A port is taken when the field holds an integer (an optional sign, then
// digits); the value as it is stored (the low 16 bits).
std::optional<int> ParseArtNetPort(const std::string& text);

inline constexpr const char* kArtNetDefaultIp = "192.168.0.91";
inline constexpr int kArtNetDefaultPort = 6454;

// What a field's pop-up offers: "Default Value" always, and "Last used" +
// " " + the value found at opening when that differs from both the default
// and the field's current text.
struct FieldPopup {
  std::string defaultText;
  std::optional<std::string> lastUsed;  // the value, without the caption
};
FieldPopup ArtNetFieldPopup(const std::string& defaultText, const std::string& openedText,
                            const std::string& currentText);

// The channel set dialog: 512 channels (index 0-511), 80 shown as 10 x 8
// cells from a page start that is a multiple of 10 (0 ... 440).
inline constexpr int kDmxChannels = 512;
inline constexpr int kDmxColumns = 10;
inline constexpr int kDmxRows = 8;
inline constexpr int kDmxLastPageStart = 440;

struct DmxCursor {
  int selected = 0;  // channel index
  int value = 0;     // its value, 0-255
  bool operator==(const DmxCursor&) const = default;
};
enum class DmxKey { Left, Right, Up, Down, C, F };
// A key with its modifiers: Left/Right select the previous/next channel
// (Shift: the previous/next multiple of 10, Ctrl: of 100); Up/Down change the
// value by 1 (Shift 10, Ctrl 100); C sets 0, F 255. Clamped to the channels
// and to 0-255.
DmxCursor DmxKeyPress(DmxCursor c, DmxKey key, bool shift, bool ctrl);
// The page start that shows `selected`, moved from `pageStart` in steps of 10.
int DmxPageStartFor(int selected, int pageStart);
// The channel under cell (column, row) of the page, or -1 past the last one.
int DmxChannelAt(int pageStart, int column, int row);
// "001" ... "512", and a value with at least three digits.
std::string DmxThreeDigits(int n);
// The track bar shows 255 at the top: position = 255 - value.
inline int DmxBarPosition(int value) {
  return 255 - value;
}
inline int DmxValueFromBar(int position) {
  return 255 - position;
}
// The context menu's values: 0 %, 25 %, 50 %, 75 %, 100 %.
const std::vector<int>& DmxPresetValues();

}  // namespace sv
