#include "data/EventBackup.h"

#include "data/FileAccess.h"
#include "data/TDaten.h"

namespace sv {

void EventBackup::Start(const std::filesystem::path& folder) {
  folder_ = folder;
  next_ = 1;
  have_ = {0, 0};
  for (const char* name : kSmsBackupName) {
    if (auto found = FindFileNoCase(folder, name)) {
      std::error_code ec;
      std::filesystem::remove(*found, ec);
    }
  }
}

bool EventBackup::Save(const TDaten& record) {
  const int idx = next_ - 1;
  next_ = 3 - next_;
  const std::vector<TSMS> events = record.Snapshot(0, 0, 0, 0).events;
  const int n = static_cast<int>(events.size());
  if (n <= have_[idx]) return true;
  // Events are few: the file is written whole, replacing the old one at
  // once, so it never holds a record cut short.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * kSmsSize);
  for (int i = 0; i < n; ++i)
    EncodeSms(events[static_cast<std::size_t>(i)],
              std::span<std::uint8_t, kSmsSize>(
                  bytes.data() + static_cast<std::size_t>(i) * kSmsSize, kSmsSize));
  if (!WriteFileReplacing(FileNoCase(folder_, kSmsBackupName[idx]), bytes)) return false;
  have_[idx] = n;
  return true;
}

std::vector<TSMS> ReadEventBackup(const std::filesystem::path& folder) {
  std::vector<std::uint8_t> best;
  for (const char* name : kSmsBackupName) {
    const auto file = FindFileNoCase(folder, name);
    if (!file) continue;
    auto bytes = ReadWholeFile(*file, kMaxMeasurementFileSize);
    if (!bytes.ok()) continue;
    if (bytes->size() / kSmsSize > best.size() / kSmsSize) best = std::move(bytes.value());
  }
  std::vector<TSMS> out(best.size() / kSmsSize);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] =
        DecodeSms(std::span<const std::uint8_t, kSmsSize>(best.data() + i * kSmsSize, kSmsSize));
  return out;
}

}  // namespace sv
