#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sv {

class SettingsStore;

// Art-Net traffic-light settings and the ArtDmx packet. Every setting is
// held three times: entry 2 is in force, entries 0 and 1 are backups for the
// options dialog and the channel set dialog.
class TDMXData {
 public:
  static constexpr std::size_t kChannels = 512;
  static constexpr std::size_t kPacketSize = 530;
  using Channels = std::array<std::uint8_t, kChannels>;
  using Packet = std::array<std::uint8_t, kPacketSize>;

  // Run modes: live output, and previews of the set being edited.
  static constexpr int kModeLive = 128;
  static constexpr int kModePreviewNormal = 16;
  static constexpr int kModePreviewWarn = 17;
  static constexpr int kModePreviewOver = 18;

  static constexpr std::uint16_t kDefaultPort = 6454;
  static constexpr const char* kDefaultIp = "192.168.0.91";

  TDMXData();

  std::string GetIp() const { return artNetIp_[2]; }
  void SetIp(const std::string& ip) { artNetIp_[2] = ip; }
  std::uint16_t GetPort() const { return artNetPort_[2]; }
  void SetPort(std::uint16_t port) { artNetPort_[2] = port; }
  bool GetUseIt() const { return useDMX_[2]; }
  void SetUseIt(bool use) { useDMX_[2] = use; }
  std::uint32_t GetDMXShow() const { return dmxShow_[2]; }
  void SetDMXShow(bool showPeak, bool showLeq, bool showLeqK);
  std::uint8_t GetNode() const { return artNetNode_[2]; }
  // Stored masked with 0x7F; rebuilds the packet template.
  void SetNode(int newNode);
  std::uint8_t GetSubUni() const { return artNetUni_[2]; }
  // Rebuilds the packet template.
  void SetSubUni(int newUni);

  // Copies every setting of entry 2 into backup `backUpId` (0 or 1), or back.
  // Other ids do nothing.
  void BackItUp(int backUpId);
  void RestoreBackUp(int backUpId);

  void Setmode(int mode) { runMode_ = mode; }
  int GetMode() const { return runMode_; }
  // The channel set in force for `mode` (negative: the run mode), by
  // reference: 0/16 normal, 1/17 warning, anything else over-limit.
  Channels& GetData(int mode);

  // The packet to send now for the given statuses (-1 none, 0 normal,
  // 1 warning, 2 over). Advances the sequence number.
  const Packet& GetSendData(int peakState, int leqState, int leqKState);

  // Makes the next packet reload its channel data.
  void Reset() { oldMode_ = -1; }

  void SaveToReg(SettingsStore* reg, const std::string& key) const;
  void LoadFromReg(const SettingsStore* reg, const std::string& key);

  int oldMode() const { return oldMode_; }
  const Packet& artNetOut() const { return artNetOut_; }

 private:
  void BuildTemplate();

  std::array<Channels, 3> outNormal_{};
  std::array<Channels, 3> outWarn_{};
  std::array<Channels, 3> outOver_{};
  std::array<std::uint16_t, 3> artNetPort_{};
  std::array<std::string, 3> artNetIp_{};
  std::array<std::uint8_t, 3> artNetUni_{};
  std::array<std::uint8_t, 3> artNetNode_{};
  std::array<bool, 3> useDMX_{};
  std::array<std::uint32_t, 3> dmxShow_{};
  Packet artNetOut_{};
  int runMode_ = 0;
  int oldMode_ = -1;
};

}  // namespace sv
