#include "settings/IOSelectRules.h"

#include <algorithm>
#include <cctype>

namespace sv {
namespace {

std::string Row(const TextLookup& text, int row) {
  return text ? text(row) : std::string();
}

IOListEntry NoDevice(const TextLookup& text) {
  IOListEntry e;
  e.text = Row(text, kRowDeviceNotConnected);
  e.number = -1;
  return e;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string GoneSuffix(const TextLookup& text) {
  return " (" + Row(text, kRowDeviceNotConnected) + ")";
}

}  // namespace

const IOListEntry* IOList::Selected() const {
  if (selected < 0 || selected >= static_cast<int>(entries.size())) return nullptr;
  return &entries[static_cast<std::size_t>(selected)];
}

bool IOList::HasNumberedChoice() const {
  const IOListEntry* e = Selected();
  return e && e->number >= 0 && !e->gone;
}

bool IOList::HasIdChoice() const {
  const IOListEntry* e = Selected();
  return e && !e->id.empty() && !e->gone;
}

bool IOList::SelectNumber(int number) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].number == number) {
      selected = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

bool IOList::SelectId(const std::string& id) {
  // The last match wins, as the endpoint layer's look-up has it.
  int found = -1;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!id.empty() && SameNoCase(entries[i].id, id)) found = static_cast<int>(i);
  if (found < 0) return false;
  selected = found;
  return true;
}

IOList MakeWaveList(const std::vector<AudioDeviceInfo>& accepted, int preselect,
                    const TextLookup& text, const std::string& defaultId) {
  IOList l;
  if (accepted.empty()) {
    l.entries.push_back(NoDevice(text));
    l.selected = 0;
    l.enabled = false;
    return l;
  }
  for (const AudioDeviceInfo& d : accepted) {
    IOListEntry e;
    e.text = d.name;
    e.number = d.number;
    e.id = d.id;
    l.entries.push_back(std::move(e));
  }
  l.selected = 0;
  if (!l.SelectNumber(preselect)) l.SelectId(defaultId);
  return l;
}

IOList MakeAsioChannelList(const std::vector<std::string>& names, int preselect,
                           const TextLookup& text) {
  IOList l;
  if (names.empty()) {
    l.entries.push_back(NoDevice(text));
    l.selected = 0;
    l.enabled = false;
    return l;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    IOListEntry e;
    e.text = names[i];
    e.number = static_cast<int>(i);
    l.entries.push_back(std::move(e));
  }
  l.selected = 0;
  l.SelectNumber(preselect);
  return l;
}

IOList MakeWasList(const std::vector<TDeviceInfo>& endpoints, bool capture, bool twoMics,
                   const std::string& stored, const std::string& defaultId) {
  IOList l;
  for (const TDeviceInfo& d : endpoints) {
    if (capture && twoMics && d.IsMono) continue;
    IOListEntry e;
    e.text = d.DeviceName;
    e.id = d.DeviceId;
    e.number = static_cast<int>(l.entries.size());
    e.mono = d.IsMono;
    l.entries.push_back(std::move(e));
  }
  if (!l.entries.empty()) {
    l.selected = 0;
    if (!l.SelectId(stored)) l.SelectId(defaultId);
  }
  l.enabled = l.entries.size() > 1;
  return l;
}

std::vector<std::string> AssignmentItems(bool twoMics, const TextLookup& text) {
  if (twoMics) return {Row(text, 42), Row(text, 43)};
  return {Row(text, 44), Row(text, 45)};
}

bool MarkGone(IOList& list, const std::vector<std::string>& present, const TextLookup& text) {
  const std::string suffix = GoneSuffix(text);
  bool changed = false;
  for (IOListEntry& e : list.entries) {
    if (e.id.empty()) continue;
    const bool there = std::find(present.begin(), present.end(), e.id) != present.end();
    if (there == !e.gone) continue;
    e.gone = !there;
    if (e.gone) {
      e.text += suffix;
    } else if (e.text.size() >= suffix.size() &&
               e.text.compare(e.text.size() - suffix.size(), suffix.size(), suffix) == 0) {
      e.text.erase(e.text.size() - suffix.size());
    }
    changed = true;
  }
  return changed;
}

bool MergeNamedDevices(IOList& list, const std::vector<std::string>& present,
                       const TextLookup& text) {
  bool changed = MarkGone(list, present, text);
  // Only the row-491 entry: the first device that appears replaces it.
  const bool wasEmpty = std::none_of(list.entries.begin(), list.entries.end(),
                                     [](const IOListEntry& e) { return !e.id.empty(); });
  bool placeholderGone = !wasEmpty;
  for (const std::string& name : present) {
    const bool listed = std::any_of(list.entries.begin(), list.entries.end(),
                                    [&](const IOListEntry& e) { return e.id == name; });
    if (listed) continue;
    if (!placeholderGone) {
      list.entries.clear();
      placeholderGone = true;
    }
    IOListEntry e;
    e.text = name;
    e.id = name;
    e.number = static_cast<int>(list.entries.size());
    list.entries.push_back(std::move(e));
    changed = true;
  }
  if (wasEmpty && changed && !list.entries.empty()) {
    list.selected = 0;
    list.enabled = true;
  }
  return changed;
}

std::string WasCapabilityLine(const TDeviceInfo& d, const TextLookup& text) {
  const char* bits = d.can16 ? "16" : d.can24 ? "24" : d.can32 ? "32" : "0";
  std::string rates;
  if (d.can48) rates = "48k";
  if (d.can441) rates += rates.empty() ? "44,1k" : "/44,1k";
  std::string line = Row(text, 894) + ": " + bits + " " + Row(text, 895) + ", " + Row(text, 893) +
                     ": " + rates + " " + Row(text, 713);
  if (d.IsMono) line += ", mono";
  if (d.canExclusive) line += ", exclusive";
  return line;
}

IOSelectView EvaluateIOSelect(const IOSelectState& s) {
  IOSelectView v;
  v.wasModeOffered = s.wasInitialised;
  v.waveGroupVisible = s.mode == kModeWave;
  v.asioGroupVisible = s.mode == kModeAsio;
  v.wasGroupVisible = s.mode == kModeWasapi && s.wasInitialised;
  v.highResEnabled = s.soundExt;
  v.asioInputCaptionRow = s.twoMics ? 336 : 342;
  v.asioSecondInputVisible = s.twoMics;
  v.wasAssignmentVisible = !(s.wasInSelected && s.wasInMono);
  switch (s.mode) {
    case kModeWave:
      v.okVisible = s.validWave;
      break;
    case kModeAsio:
      v.okVisible = s.asioIn >= 0 && s.asioOut >= 0 &&
                    (!s.twoMics || (s.asioInV >= 0 && s.asioInV != s.asioIn));
      break;
    case kModeWasapi:
      v.okVisible = s.wasInitialised && s.wasInSelected;
      break;
    default:
      v.okVisible = false;
  }
  return v;
}

std::optional<IOSelectNotice> ApplyIOSelectOk(const IOSelectChoice& c, bool twoMics,
                                              AudioSettings& s, const TextLookup& text) {
  std::optional<IOSelectNotice> notice;
  s.IOMode = c.mode;
  s.HighRes = c.HighRes;
  s.isExt = c.SoundEXT;
  s.wasExclusive = c.wasExclusive;
  s.waveID = c.waveIn >= 0 ? c.waveIn : 0;
  s.waveOutID = c.waveOut >= 0 ? c.waveOut : -1;
  if (c.mode == kModeAsio) {
    const bool complete =
        !c.asioDevice.empty() && c.asioIn >= 0 && c.asioOut >= 0 && (!twoMics || c.asioInV >= 0);
    if (complete) {
      s.ASIODeviceName = c.asioDevice;
      s.ASIOInputID = c.asioIn;
      s.ASIOInputIDV = twoMics ? c.asioInV : s.ASIOInputIDV;
      s.ASIOOutputID = c.asioOut;
    } else {
      s.ASIODeviceName.clear();
      s.ASIOInputID = -1;
      s.ASIOInputIDV = -1;
      s.ASIOOutputID = -1;
      s.IOMode = kModeWave;
      s.waveID = 0;
      notice = IOSelectNotice{NoticeKind::Information, c.asioDevice,
                              Row(text, 46) + "\r\n\r\n" + Row(text, 47)};
    }
  }
  s.Kanal = c.kanal;
  s.WasKanal = c.wasKanal;
  if (s.IOMode == kModeWasapi) {
    if (c.wasIn.empty()) {
      s.wasIn.clear();
      s.wasOut.clear();
      s.IOMode = -1;
    } else {
      s.wasIn = c.wasIn;
      s.wasOut = c.wasOut;
    }
  }
  return notice;
}

std::optional<IOSelectNotice> ApplyIOSelectCancel(std::size_t waveInputCount, AudioSettings& s,
                                                  const TextLookup& text) {
  if (waveInputCount == 0) return IOSelectNotice{NoticeKind::Warning, Row(text, 49), Row(text, 48)};
  if (!IsValidWaveId(s.waveID, waveInputCount)) s.waveID = 0;
  return std::nullopt;
}

}  // namespace sv
