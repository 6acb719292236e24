// libFuzzer target for the measurement-file loader. The first input byte
// picks how the rest is used: as a whole file, or as a patch over a valid
// current file whose version field is then set to one of the supported or
// unsupported versions, so that every conversion path sees near-valid input.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/TDaten.h"

namespace {

std::vector<std::uint8_t> BaseFile() {
  sv::TDaten d;
  d.SetVeranstaltung("fuzz");
  for (int i = 1; i <= 4; ++i) {
    sv::TSaveIT5 v;
    v.id = i;
    v.TimeStamp = 45000.0 + i / 1440.0;
    v.Leq = 90;
    v.LeqK = 91;
    v.Peak = 120;
    d.AddWert(v);
  }
  for (int i = 1; i <= 2; ++i) {
    sv::TBlockDaten5 b;
    b.id = i;
    b.leq = 95.5;
    d.AddBlock(b);
  }
  d.AddSms("event");
  return d.SaveToBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> base = BaseFile();
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  ++data;
  --size;
  std::vector<std::uint8_t> file;
  if (mode % 4 == 0) {
    file.assign(data, data + size);
  } else {
    file = base;
    static const int versions[] = {9, 2, 3, 4, 5, 7, 8, 6};
    const int version = versions[(mode >> 2) % 8];
    file[0] = static_cast<std::uint8_t>(version);
    // Next 2 bytes: where the patch goes; next 2: where the file ends.
    std::size_t at = 0, len = file.size();
    if (size >= 4) {
      at = (static_cast<std::size_t>(data[0]) | (data[1] << 8)) % file.size();
      len = (static_cast<std::size_t>(data[2]) | (data[3] << 8)) * 2;
      data += 4;
      size -= 4;
    }
    for (std::size_t i = 0; i < size && at + i < file.size(); ++i) file[at + i] = data[i];
    if (mode & 0x80) file.resize(std::min(len, file.size() + 4096), 0);
  }
  sv::TDaten d;
  sv::ScriptedNotices notices;
  notices.QueueAnswer((mode & 0x40) ? sv::Answer::Yes : sv::Answer::No);
  d.SetNotices(&notices);
  const bool ok = d.LoadFromBytes(file, (mode & 0x20) != 0).ok();
  if (ok) {
    // Whatever loaded must save, and the saved image must load again.
    const std::vector<std::uint8_t> saved = d.SaveToBytes();
    sv::TDaten again;
    if (!again.LoadFromBytes(saved, false)) __builtin_trap();
    for (int i = 0; i < d.GetWerteAnzahl() && i < 8; ++i) (void)d.GetWert(i);
    (void)d.GetStopTime();
    (void)d.GetLEQLabel(2);
    (void)d.GetPeakLabel();
  }
  return 0;
}
