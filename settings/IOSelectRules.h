#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioBackend.h"
#include "audio/AudioSettings.h"
#include "audio/TWasAudio.h"
#include "platform/OperatorNotices.h"

namespace sv {

// The rules of the audio device dialog, apart from its widgets: what each
// list holds, which controls are shown and enabled, and what OK and Cancel
// change in the audio settings.

// Text-table rows the dialog uses.
inline constexpr int kRowDeviceNotConnected = 491;

// One entry of a device or channel list.
struct IOListEntry {
  std::string text;
  int number = -1;    // wave device number or ASIO channel number; -1 = no device
  std::string id;     // PCM name, driver name or endpoint identifier
  bool gone = false;  // the device vanished while the dialog was open
  bool mono = false;  // a mono capture endpoint
};

struct IOList {
  std::vector<IOListEntry> entries;
  int selected = -1;  // index into entries; -1 = nothing selected
  bool enabled = true;

  const IOListEntry* Selected() const;
  // A selected entry that names a device that is still there.
  bool HasNumberedChoice() const;  // number >= 0 (wave devices, ASIO channels)
  bool HasIdChoice() const;        // non-empty id (core-audio endpoints)
  // Selects the entry of that number / id; false (selection unchanged) when none has it.
  bool SelectNumber(int number);
  bool SelectId(const std::string& id);
};

// The wave input or output list from the devices that accepted the format
// (their numbers are those of the whole device list). Without any: one entry
// row 491 with number -1, disabled. Preselects `preselect` if listed, else
// the system's default device (`defaultId`, its PCM name) if listed, else
// the first.
IOList MakeWaveList(const std::vector<AudioDeviceInfo>& accepted, int preselect,
                    const TextLookup& text, const std::string& defaultId = {});

// An ASIO channel list: the channel names in channel order (number = index).
// Without any channel: one entry row 491 with number -1, disabled.
// Preselects channel `preselect` if it exists, else the first.
IOList MakeAsioChannelList(const std::vector<std::string>& names, int preselect,
                           const TextLookup& text);

// A core-audio endpoint list: capture (`capture`) or render endpoints by
// friendly name; with two microphones a capture list offers only stereo
// endpoints. Preselects `stored` (case-insensitive), else `defaultId`, else
// the first. Enabled only when it offers more than one entry.
IOList MakeWasList(const std::vector<TDeviceInfo>& endpoints, bool capture, bool twoMics,
                   const std::string& stored, const std::string& defaultId);

// The items of an assignment list: rows 42/43 with two microphones, rows
// 44/45 with one. The first item means `Kanal` / `WasKanal` = true.
std::vector<std::string> AssignmentItems(bool twoMics, const TextLookup& text);
inline int AssignmentIndex(bool kanal) {
  return kanal ? 0 : 1;
}
inline bool KanalOfIndex(int index) {
  return index == 0;
}

// Marks every numbered or named entry whose id is not in `present` as gone
// (its text gets the row-491 note) and one that came back as present again.
// Entries without an id are left alone. True when anything changed.
bool MarkGone(IOList& list, const std::vector<std::string>& present, const TextLookup& text);

// A list of named devices (ASIO drivers) looked at again: those gone are
// marked as MarkGone does, those that appeared since are added at the end
// (named as their id); the row-491 entry of an empty list gives way to the
// first that appears, which is then selected and the list enabled. True
// when anything changed.
bool MergeNamedDevices(IOList& list, const std::vector<std::string>& present,
                       const TextLookup& text);

// The capability line of a capture endpoint: rows 894, 895, 893 and 713,
// the smallest accepted bit depth, the rates, then ", mono" and
// ", exclusive" where they apply.
std::string WasCapabilityLine(const TDeviceInfo& d, const TextLookup& text);

// What the controls show at a moment.
struct IOSelectState {
  int mode = kModeWave;
  bool twoMics = false;
  bool wasInitialised = false;
  bool soundExt = true;
  bool validWave = false;  // a usable wave input is selected
  int asioIn = -1;         // selected channel numbers, -1 = none or gone
  int asioInV = -1;
  int asioOut = -1;
  bool wasInSelected = false;  // a capture endpoint is selected (and present)
  bool wasInMono = false;
};

struct IOSelectView {
  bool wasModeOffered = false;  // mode item 2 exists
  bool waveGroupVisible = false;
  bool asioGroupVisible = false;
  bool wasGroupVisible = false;
  bool highResEnabled = false;
  int asioInputCaptionRow = 342;  // 336 with two microphones
  bool asioSecondInputVisible = false;
  bool wasAssignmentVisible = true;
  bool okVisible = false;
};

IOSelectView EvaluateIOSelect(const IOSelectState& s);

// What the controls hold when OK is pressed.
struct IOSelectChoice {
  int mode = kModeWave;
  bool HighRes = true;
  bool SoundEXT = true;
  bool wasExclusive = true;
  int waveIn = -1;   // selected wave input number, -1 when none
  int waveOut = -1;  // selected wave output number, -1 when none
  std::string asioDevice;
  int asioIn = -1;
  int asioInV = -1;
  int asioOut = -1;
  bool kanal = false;
  bool wasKanal = false;
  std::string wasIn;  // selected endpoint identifiers, empty when none
  std::string wasOut;
};

// A message the dialog's creator shows after OK or Cancel.
struct IOSelectNotice {
  NoticeKind kind = NoticeKind::Information;
  std::string caption;
  std::string text;
};

// OK: copies the choice into the settings. An ASIO choice with a missing
// part (device, channel, the second input with two microphones, output)
// clears the ASIO choice and falls back to wave device 0, with the
// information (caption = the device name, rows 46 and 47). An empty
// core-audio capture choice clears `wasIn` and `wasOut` and sets `IOMode`
// to -1.
std::optional<IOSelectNotice> ApplyIOSelectOk(const IOSelectChoice& c, bool twoMics,
                                              AudioSettings& s, const TextLookup& text);

// Cancel: a stored wave device that is no longer valid becomes device 0;
// without any wave-input device the warning rows 49/48 is returned.
std::optional<IOSelectNotice> ApplyIOSelectCancel(std::size_t waveInputCount, AudioSettings& s,
                                                  const TextLookup& text);

}  // namespace sv
