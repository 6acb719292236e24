/*
 * Keeps one DMX channel set each for normal, warning and over, and builds the Art-Net packet that
 * carries the right one. Settings are held in three slots: index 2 is in force, while 0 and 1 are
 * backups for BackItUp and RestoreBackUp. GetSendData picks a state, copies its channels behind
 * the 18-byte header and advances the sequence number. oldMode_ remembers which state the packet
 * holds in live mode; -1 makes the next call copy the channels again.
 */
#include "remote/TDMXData.h"

#include <algorithm>
#include <cstring>

#include "platform/SettingsStore.h"

namespace sv {

TDMXData::TDMXData() {
  artNetPort_[2] = kDefaultPort;
  artNetIp_[2] = kDefaultIp;
  dmxShow_[2] = 7;
  oldMode_ = -1;
  BuildTemplate();
}

void TDMXData::SetDMXShow(bool showPeak, bool showLeq, bool showLeqK) {
  // One bit per status: peak 1, Leq 2, LeqK 4. Peak and LeqK together give 5; the default 7 shows
  // all three.
  dmxShow_[2] = (showPeak ? 1u : 0u) | (showLeq ? 2u : 0u) | (showLeqK ? 4u : 0u);
}

void TDMXData::SetNode(int newNode) {
  // Art-Net's net number has seven bits, so 128 becomes 0.
  artNetNode_[2] = static_cast<std::uint8_t>(newNode & 0x7F);
  BuildTemplate();
}

void TDMXData::SetSubUni(int newUni) {
  artNetUni_[2] = static_cast<std::uint8_t>(newUni);
  BuildTemplate();
}

// Rewrites the header from the settings in force and clears the channels, which is why oldMode_
// must become -1. The sequence also restarts at 1; GetSendData advances it before returning, so
// the next packet carries 2.
void TDMXData::BuildTemplate() {
  artNetOut_.fill(0);
  std::memcpy(artNetOut_.data(), "Art-Net", 8);  // with its terminating zero
  artNetOut_[8] = 0x00;                          // OpDmx, low byte first
  artNetOut_[9] = 0x50;
  artNetOut_[10] = 0;  // protocol version 14
  artNetOut_[11] = 14;
  artNetOut_[12] = 1;  // sequence
  artNetOut_[13] = 0;  // physical
  artNetOut_[14] = artNetUni_[2];
  artNetOut_[15] = artNetNode_[2];
  artNetOut_[16] = 2;  // 512 channels, high byte first
  artNetOut_[17] = 0;
  oldMode_ = -1;
}

void TDMXData::BackItUp(int id) {
  // Slot 2 is the one in force, not a backup; other ids are ignored.
  if (id != 0 && id != 1) return;
  outNormal_[id] = outNormal_[2];
  outWarn_[id] = outWarn_[2];
  outOver_[id] = outOver_[2];
  artNetPort_[id] = artNetPort_[2];
  artNetIp_[id] = artNetIp_[2];
  artNetUni_[id] = artNetUni_[2];
  artNetNode_[id] = artNetNode_[2];
  useDMX_[id] = useDMX_[2];
  dmxShow_[id] = dmxShow_[2];
}

void TDMXData::RestoreBackUp(int id) {
  if (id != 0 && id != 1) return;
  outNormal_[2] = outNormal_[id];
  outWarn_[2] = outWarn_[id];
  outOver_[2] = outOver_[id];
  artNetPort_[2] = artNetPort_[id];
  artNetIp_[2] = artNetIp_[id];
  useDMX_[2] = useDMX_[id];
  dmxShow_[2] = dmxShow_[id];
  // Compared before the assignments below, which would make both sides equal.
  const bool addressChanged = artNetUni_[2] != artNetUni_[id] || artNetNode_[2] != artNetNode_[id];
  artNetUni_[2] = artNetUni_[id];
  artNetNode_[2] = artNetNode_[id];
  if (addressChanged) {
    // Keep the running sequence; only the address bytes follow the setting.
    artNetOut_[14] = artNetUni_[2];
    artNetOut_[15] = artNetNode_[2];
  }
  // Restored channel sets must reach the next packet.
  oldMode_ = -1;
}

// A negative mode means the current run mode, and a value that is neither normal nor warn gives
// the over set. The reference leads into the set in force; in live mode a change made through it
// reaches the packet at the next reload.
TDMXData::Channels& TDMXData::GetData(int mode) {
  if (mode < 0) mode = runMode_;
  if (mode == 0 || mode == kModePreviewNormal) return outNormal_[2];
  if (mode == 1 || mode == kModePreviewWarn) return outWarn_[2];
  return outOver_[2];
}

const TDMXData::Packet& TDMXData::GetSendData(int peakState, int leqState, int leqKState) {
  int state = 0;
  bool reload = false;
  if (runMode_ == kModeLive) {
    const std::uint32_t show = dmxShow_[2];
    // A hidden status becomes -1 so that it cannot win the maximum below.
    if (!(show & 1u)) peakState = -1;
    if (!(show & 2u)) leqState = -1;
    if (!(show & 4u)) leqKState = -1;
    // The worst visible status wins. With a mask of 5 and statuses 1, 2 and 0, Leq is hidden and
    // the result is 1, the warning set. If all are -1, or the output is not in use, state becomes
    // 4 and the default branch sends zeros.
    state = std::max({peakState, leqState, leqKState});
    if (!useDMX_[2] || state < 0) state = 4;
    reload = state != oldMode_;
    oldMode_ = state;
  } else {
    oldMode_ = -1;
    // In a preview the low four bits pick the set. It is copied on every call, so edits show at
    // once, and oldMode_ stays -1 so that the first live packet reloads.
    state = runMode_ & 15;
    reload = true;
  }
  if (reload) {
    std::uint8_t* data = artNetOut_.data() + 18;
    switch (state) {
      case 0:
        std::copy(outNormal_[2].begin(), outNormal_[2].end(), data);
        break;
      case 1:
        std::copy(outWarn_[2].begin(), outWarn_[2].end(), data);
        break;
      case 2:
        std::copy(outOver_[2].begin(), outOver_[2].end(), data);
        break;
      default:
        std::fill(data, data + kChannels, 0);
        break;
    }
  }
  // Runs from 1 to 255 and back to 1, because a sequence of 0 tells Art-Net receivers that
  // numbering is not in use.
  artNetOut_[12] = artNetOut_[12] >= 255 ? 1 : static_cast<std::uint8_t>(artNetOut_[12] + 1);
  return artNetOut_;
}

// Saves only the settings in force, not the two backups.
void TDMXData::SaveToReg(SettingsStore* reg, const std::string& key) const {
  if (reg == nullptr) return;
  auto bin = [](const Channels& c) { return std::vector<std::uint8_t>(c.begin(), c.end()); };
  reg->WriteBinary(key, "DMX Normal", bin(outNormal_[2]));
  reg->WriteBinary(key, "DMX Warn", bin(outWarn_[2]));
  reg->WriteBinary(key, "DMX Over", bin(outOver_[2]));
  reg->WriteInteger(key, "DMX_PORT", artNetPort_[2]);
  reg->WriteString(key, "DMX_IP", artNetIp_[2]);
  reg->WriteInteger(key, "DMX_SHOW", static_cast<std::int32_t>(dmxShow_[2]));
  reg->WriteInteger(key, "DMX_NODE", artNetNode_[2]);
  reg->WriteInteger(key, "DMX_UNI", artNetUni_[2]);
  reg->WriteBool(key, "DMX_USE", useDMX_[2]);
}

// A missing channel set keeps its present contents, while the other settings are read with a
// default.
void TDMXData::LoadFromReg(const SettingsStore* reg, const std::string& key) {
  if (reg == nullptr) return;
  auto loadSet = [&](const char* name, Channels& c) {
    const auto v = reg->ReadBinary(key, name);
    // A value of another length is not a channel set; the set stays as it is.
    if (v && v->size() == kChannels) std::copy(v->begin(), v->end(), c.begin());
  };
  loadSet("DMX Normal", outNormal_[2]);
  loadSet("DMX Warn", outWarn_[2]);
  loadSet("DMX Over", outOver_[2]);
  artNetPort_[2] = static_cast<std::uint16_t>(reg->ReadInteger(key, "DMX_PORT", kDefaultPort));
  artNetIp_[2] = reg->ReadString(key, "DMX_IP", kDefaultIp);
  dmxShow_[2] = static_cast<std::uint32_t>(reg->ReadInteger(key, "DMX_SHOW", 7));
  artNetNode_[2] = static_cast<std::uint8_t>(reg->ReadInteger(key, "DMX_NODE", 0) & 0x7F);
  artNetUni_[2] = static_cast<std::uint8_t>(reg->ReadInteger(key, "DMX_UNI", 0));
  useDMX_[2] = reg->ReadBool(key, "DMX_USE", false);
  // Brings the loaded node and universe into the packet header and forces the channels to be
  // copied again.
  BuildTemplate();
}

}  // namespace sv
