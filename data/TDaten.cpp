#include "data/TDaten.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/FileAccess.h"
#include "platform/ProgramVersion.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// Texts are shown in the current language; before one is chosen, English.
int Lang() {
  const int l = CurrentLanguage();
  return l == kLangGerman ? kLangGerman : kLangEnglish;
}

// Replaces the first %s and nothing else, so a file name that itself contains a percent sign does
// no harm, as it could in a printf format. A pattern without %s comes back unchanged.
std::string FormatPercentS(const std::string& pattern, const std::string& arg) {
  std::string out = pattern;
  const auto pos = out.find("%s");
  if (pos != std::string::npos) out.replace(pos, 2, arg);
  return out;
}

// Needs four readable bytes, which the caller checks. The top byte is widened to unsigned first,
// because shifting a value of 128 or more by 24 would run into the sign bit of int. The bytes 09
// 00 00 00 give 9.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string InvalidLine(const char* what, int line) {
  return fmt::format("Ungültige TextID {}: {}", what, line);
}

bool InRange(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return v >= lo && v <= hi;
}

}  // namespace

std::int64_t CurrentSvVersion() {
  return getVersionID();
}

std::string FormatStoredDateTime(TDateTime t, const FormatSettings& format) {
  // 0001-01-01 .. 9999-12-31
  if (!(t >= -693593.0 && t < 2958466.0)) return fmt::format("{}", t);
  return FormatDateTime(t, format);
}

TDaten::TDaten() {
  InitValues();
}

// Takes over the settings of another measurement without its records: the arrays are emptied and
// the counts set to 0 to match. Unlike SetHeader it does not run the range checks.
TDaten::TDaten(const TsaveItHeader9& Header) : TDaten() {
  Write([&] {
    DatenLatch = Header;
    aW5.clear();
    aB5.clear();
    aSms.clear();
    DatenLatch.NumWerte = DatenLatch.NumBlock = DatenLatch.NumSMS = 0;
  });
  status_ = 1;
}

// ---------------------------------------------------------------------------
// Whole record

void TDaten::InitValuesLocked() {
  // Works on the live header, so a field without an assignment here, such as KALART, keeps what it
  // held. The caller must hold the write lock: InitValues takes it, and LoadImage calls this
  // directly under its own guard.
  TsaveItHeader9& h = DatenLatch;
  h.Version = kCurrentFileVersion;
  h.Location1.SetUtf8("");
  h.Start = 0.0;
  h.Soundkarte.SetUtf8("---");
  h.Ort.SetUtf8("---");
  h.Plz.SetUtf8("");
  h.Location2.SetUtf8("");
  h.Adresse.SetUtf8("");
  h.Veranstaltung.SetUtf8("");
  h.Veranstalter.SetUtf8("---");
  h.Verantwortlicher.SetUtf8("---");
  h.ZEITRAUM.SetUtf8("---");
  h.GEWICHTUNG = 1;
  h.LIMITLEQ = 99;
  h.LIMITPEAK = 134;
  h.STOP = 0.0;
  h.KALTEXT1.SetUtf8(GetLangText(739, Lang()));
  h.KALTEXT2.SetUtf8("");
  h.KORRTIME = 0.0;
  h.KORRPEAK = 0.0;
  h.KORRLEQ = 0.0;
  h.KORRTYP = -1;
  for (auto& s : h.KORRI) s.SetUtf8("");
  for (auto& s : h.KORRE) s.SetUtf8("");
  for (auto& s : h.KORRCALC) s.SetUtf8("");
  for (auto& s : h.limit) s.SetUtf8("");
  h.MAXVAL = 100.0;
  h.PAFIRMA.SetUtf8("---");
  h.UNTERSCHREIB.SetUtf8("");
  h.PAKONTAKT.SetUtf8("");
  for (auto& s : h.HINWEIS) s.SetUtf8("");
  for (int k = 0; k < 6; ++k) h.PA[k].SetUtf8("");
  for (auto& s : h.KORMAXPOS) s.SetUtf8("");
  for (auto& s : h.KORMESSPOS) s.SetUtf8("");
  h.WARNPEAK = 128;
  h.WARNLEQ = 94;
  h.INTERVAL = 60;
  h.MODUSID = 1;
  h.myOwnName.SetUtf8("");
  h.LEQMaxVal = 0.0;
  h.PEAKMaxVal = 0.0;
  h.LEQKMaxVal = 0.0;
  // 1892 is 0x764: the low byte is a range of 100 and the bits 0x700 switch on the Leq, LeqK and
  // peak curves. GetGraRange and GetFlags take the two parts apart.
  h.GRANGE = 1892;
  h.GTOP = 140;
  h.DAUERLEQ = 1800;
  h.DAUERLEQKURZ = 10;
  h.PEAKWERTE = 1680;
  h.NumBlock = 0;
  h.NumWerte = 0;
  h.COPYKALFROM.SetUtf8("");
  h.COPYKORFROM.SetUtf8("");
  h.COPYDATAFROM.SetUtf8("");
  h.COPYSTATE = 0;
  h.SVVERSION = CurrentSvVersion();
  h.LEQ120 = 0.0;
  h.NumSMS = 0;
  // ClearCal
  h.KALTIMEVOR = h.KALTIMENACH = h.CalTimeVMic = -1.0;
  h.kalValVor = h.kalValNach = h.CalValVMic = 0.0;
  aW5.clear();
  aB5.clear();
  aSms.clear();
}

void TDaten::InitValues() {
  Write([&] { InitValuesLocked(); });
}

// Replaces each value out of range by a fixed one and leaves the others alone, so a damaged header
// still gives usable settings. The replacements are partly different from the defaults of
// InitValuesLocked, for example 130 against 128 for WARNPEAK.
void TDaten::ValidateHeaderLocked() {
  TsaveItHeader9& h = DatenLatch;
  if (!InRange(h.WARNPEAK, 50, 160)) h.WARNPEAK = 130;
  if (!InRange(h.WARNLEQ, 60, 150)) h.WARNLEQ = 95;
  if (!InRange(h.LIMITLEQ, 60, 150)) h.LIMITLEQ = 100;
  if (!InRange(h.LIMITPEAK, 60, 150)) h.LIMITPEAK = 135;
  if (!InRange(h.GTOP, 80, 160)) h.GTOP = 120;
  // Only the low byte is checked and replaced; the three curve bits above it are kept. Example:
  // 0x732 has a range of 50, which is below 60, and becomes (7 << 8) | 100 = 0x764.
  if (!InRange(h.GRANGE & 0xff, 60, 100)) h.GRANGE = (((h.GRANGE >> 8) & 7) << 8) | 100;
  if (!InRange(h.PEAKWERTE, 2, 48000)) h.PEAKWERTE = 1680;
  // Negative lengths are allowed: -5400 passes by its absolute value, and -2 is the special value
  // that IsLeqFull tests. A length of 30 becomes 1800. The cast to 64 bits keeps the absolute
  // value defined for the smallest int.
  if (!(std::llabs(static_cast<std::int64_t>(h.DAUERLEQ)) >= 60 || h.DAUERLEQ == -2))
    h.DAUERLEQ = 1800;
  if (!InRange(h.DAUERLEQKURZ, 2, 1800)) h.DAUERLEQKURZ = 10;
  // Time and value are kept or dropped together, so a broken value never stays behind with a time
  // that looks valid. The -1 set by ClearCal is below 2.0 and becomes 0, which still means not
  // calibrated.
  if (!(std::isfinite(h.KALTIMEVOR) && h.KALTIMEVOR >= 2.0 && std::isfinite(h.kalValVor))) {
    h.KALTIMEVOR = 0.0;
    h.kalValVor = 0.0;
  }
  if (!(std::isfinite(h.KALTIMENACH) && h.KALTIMENACH >= 2.0 && std::isfinite(h.kalValNach))) {
    h.KALTIMENACH = 0.0;
    h.kalValNach = 0.0;
  }
}

void TDaten::ValidateHeader() {
  Write([&] { ValidateHeaderLocked(); });
}

bool TDaten::IsCurrentVersion() const {
  return Read([&] { return DatenLatch.Version == kCurrentFileVersion; });
}

TsaveItHeader9 TDaten::GetHeader() const {
  return Read([&] { return DatenLatch; });
}

void TDaten::SetHeader(const TsaveItHeader9& header) {
  Write([&] {
    DatenLatch = header;
    // The counts always describe this record's own arrays.
    DatenLatch.NumWerte = static_cast<std::int32_t>(aW5.size());
    DatenLatch.NumBlock = static_cast<std::int32_t>(aB5.size());
    DatenLatch.NumSMS = static_cast<std::int32_t>(aSms.size());
    ValidateHeaderLocked();
  });
}

void TDaten::SetDaten(TDaten& Daten) {
  if (&Daten == this) {
    ValidateHeader();
    return;
  }
  // GetHeader returns a copy and has released the other record's lock before SetHeader takes this
  // one's. Two threads copying in opposite directions therefore cannot block each other.
  SetHeader(Daten.GetHeader());
}

// Copies the source in one Read, so its header and arrays belong together, and fills the target
// afterwards without holding both locks. The target is filled in several steps, and a reader of it
// can see it partly filled.
void TDaten::CopyTo(TDaten& Target) const {
  if (&Target == this) return;
  TsaveItHeader9 header;
  std::vector<TSaveIT5> values;
  std::vector<TBlockDaten5> blocks;
  std::vector<TSMS> events;
  Read([&] {
    header = DatenLatch;
    values = aW5;
    blocks = aB5;
    events = aSms;
  });
  Target.Write([&] {
    Target.DatenLatch = header;
    Target.aW5.clear();
    Target.aB5.clear();
    Target.DatenLatch.NumWerte = 0;
    Target.DatenLatch.NumBlock = 0;
  });
  // The records go through AddWert and AddBlock, not a plain assignment, so their rules apply
  // again: a negative id is left out and a missing level takes the previous one. Both keep the
  // target's counts up to date, which is why these start at 0.
  for (const auto& v : values) Target.AddWert(v);
  for (const auto& b : blocks) Target.AddBlock(b);
  Target.Write([&] {
    Target.aSms = events;
    Target.DatenLatch.NumSMS = static_cast<std::int32_t>(events.size());
  });
  Target.status_ = 2;
}

// ---------------------------------------------------------------------------
// Loading and saving

Answer TDaten::AskOperator(NoticeKind kind, const std::string& caption, const std::string& text,
                           Answer preselected) {
  // Without someone to ask, the preselected answer counts. The calls in LoadImage preselect No, so
  // an unattended load neither rewrites a converted file nor accepts an unreadable one.
  if (notices_ == nullptr) return preselected;
  return notices_->Ask(kind, caption, text, AnswerChoice::YesNo, preselected);
}

// Brings a file of an older layout into the current structures. Header and records are built in
// local variables and moved into the members at the end, so a file that fails on the way leaves
// the header and the other arrays untouched; only the messages are cleared at once. Takes the
// write lock itself, so the caller must not hold it.
bool TDaten::ConvertOldVersion(int version, const std::vector<std::uint8_t>& file, bool stateOnly) {
  DataSync::WriteGuard g(sync_);
  aSms.clear();
  DatenLatch.NumSMS = 0;
  const OldLayoutSizes sizes = LayoutSizes(version);
  if (version == 9 || sizes.header == 0 || file.size() < sizes.header) return false;

  // The decoded header starts from the present one, so fields that the old layout does not fill
  // keep their present values. The separate copy is needed because some of the lines below put
  // present values back after the decoding.
  const TsaveItHeader9 prior = DatenLatch;
  TsaveItHeader9 h = prior;
  if (!DecodeOldHeader(version, file, h)) return false;
  // Has to be saved before GEWICHTUNG is replaced below, because it decides the peak weighting for
  // the versions up to 3.
  const std::int32_t oldWeighting = h.GEWICHTUNG;

  h.Version = kCurrentFileVersion;
  h.DataSize = prior.DataSize;
  h.KALART = prior.KALART;
  h.PA[6] = prior.PA[6];
  h.PA[7] = prior.PA[7];
  if (version <= 3) {
    // The old number is translated into the present constants and stored in the low four bits; the
    // Leq filter in the next four is set to A. An unknown old number keeps the peak filter that
    // was set before.
    int peak = prior.GEWICHTUNG & 0xf;
    if (oldWeighting == 0) peak = kWeightingC;
    if (oldWeighting == 1) peak = kWeightingA;
    if (oldWeighting == 2) peak = kWeightingNone;
    h.GEWICHTUNG = (prior.GEWICHTUNG & 0xff00) | (kWeightingA << 4) | peak;
  } else {
    h.GEWICHTUNG = prior.GEWICHTUNG;
  }
  if (version == 5) {
    h.Verordnung.SetUtf8(h.MODUSID == 0 ? std::string("DIN 15905-5") : GetLangText(826, Lang()));
  }
  if (version == 2) {
    for (int k = 8; k < 25; ++k) h.HINWEIS[k].SetUtf8("");
  }
  if (version <= 5) {
    const double old = h.PEAKMaxVal;
    // Files up to version 5 hold the peak as a linear amplitude, and this turns it into a level.
    // With 1000 stored, a calibration value of 50 and a correction of 2 the result is 20 * 3 + 50
    // + 2 = 112. Zero has no logarithm and stays 0.
    h.PEAKMaxVal = old > 0.0 ? 20.0 * std::log10(old) + h.kalValVor + h.KORRPEAK : 0.0;
  }
  if (version <= 3) {
    h.COPYKALFROM.SetUtf8("");
    h.COPYKORFROM.SetUtf8("");
    h.COPYDATAFROM.SetUtf8("");
    h.COPYSTATE = 0;
    h.CalTimeVMic = 0.0;
    h.CalValVMic = -200.0;
    h.LEQ120 = 0.0;
  } else {
    h.LEQ120 = prior.LEQ120;
  }
  if (version <= 4) h.SVVERSION = CurrentSvVersion();
  if (version <= 5) {
    h.NachKomma = 0;
    h.MessDauerFree = 0;
    h.LEQFull = 0.0;
  }
  if (version >= 5) {
    h.korrFlat = 0.0;
    h.RD2 = 0.0;
    h.RI2 = 0;
  }
  if (version == 5 || version == 7) h.ForceProtId = 65;
  // Must come before the size calculation below, which multiplies NumSMS by the size of an event;
  // a leftover number would make a good file look too short.
  if (version <= 7) h.NumSMS = 0;
  if (version == 8) h.ReservedFlag = 0;
  // Switches on the Leq, LeqK and peak curves, the same three bits that SetShowLeq, SetShowLeqK
  // and SetShowPeak change.
  if (version == 3) h.GRANGE |= 0x700;

  // Applies with stateOnly too, where the exact check of the counts below is skipped. Without max
  // a negative count would turn into a huge unsigned number. Example: 100 blocks give 16700, so a
  // file of 16700 bytes is refused and one of 16701 passes.
  if (version == 3 && static_cast<std::uint64_t>(std::max(h.NumBlock, 0)) * 167 >= file.size())
    return false;

  std::vector<TBlockDaten5> blocks;
  std::vector<TSaveIT5> values;
  std::vector<TSMS> events;
  if (!stateOnly) {
    if (h.NumBlock < 0 || h.NumWerte < 0 || h.NumSMS < 0) return false;
    // Every record must be in the file before anything is allocated for it.
    const std::uint64_t need = sizes.header + static_cast<std::uint64_t>(h.NumBlock) * sizes.block +
                               static_cast<std::uint64_t>(h.NumWerte) * sizes.value +
                               static_cast<std::uint64_t>(h.NumSMS) * sizes.event;
    if (need > file.size()) return false;
    std::size_t pos = sizes.header;
    const std::span<const std::uint8_t> all(file);
    blocks.resize(static_cast<std::size_t>(h.NumBlock));
    // The position runs on from the header through blocks, values and events, so the three loops
    // must stay in the order of the file.
    for (std::size_t i = 0; i < blocks.size(); ++i, pos += sizes.block) {
      if (!DecodeOldBlock(version, all.subspan(pos, sizes.block), blocks[i])) return false;
      // The files up to version 5 get their numbers here, counted from 1 in file order. AddWert
      // and AddBlock refuse negative numbers, so the records need valid ones when CopyTo passes
      // them on.
      if (version <= 5) {
        blocks[i].id = static_cast<std::int32_t>(i + 1);
        blocks[i].valDif = 0;
      }
    }
    values.resize(static_cast<std::size_t>(h.NumWerte));
    for (std::size_t i = 0; i < values.size(); ++i, pos += sizes.value) {
      if (!DecodeOldValue(version, all.subspan(pos, sizes.value), values[i])) return false;
      if (version <= 5) {
        values[i].id = static_cast<std::int32_t>(i + 1);
        values[i].valDif = 0;
      }
    }
    if (version == 8) {
      events.resize(static_cast<std::size_t>(h.NumSMS));
      for (std::size_t i = 0; i < events.size(); ++i, pos += kSmsSize)
        events[i] = DecodeSms(std::span<const std::uint8_t, kSmsSize>(file.data() + pos, kSmsSize));
    }
  } else {
    // No records are loaded, so the counts read from the file are dropped and agree with the empty
    // arrays stored below.
    h.NumBlock = 0;
    h.NumWerte = 0;
    h.NumSMS = 0;
  }
  DatenLatch = h;
  aB5 = std::move(blocks);
  aW5 = std::move(values);
  aSms = std::move(events);
  DatenLatch.NumBlock = static_cast<std::int32_t>(aB5.size());
  DatenLatch.NumWerte = static_cast<std::int32_t>(aW5.size());
  DatenLatch.NumSMS = static_cast<std::int32_t>(aSms.size());
  return true;
}

// Chooses between the current layout and the conversion by the first four bytes, and falls back to
// the default header when neither fits. Returns true also when the operator accepts an empty
// record for an unreadable file; status_ is then still 0. saveConverted is set here, but the
// saving is left to LoadFromFile, after FinishLoad.
bool TDaten::LoadImage(const std::vector<std::uint8_t>& file, const std::filesystem::path& FN,
                       bool stateOnly, bool& saveConverted) {
  bool result = false;
  ClearWerte();
  // Fewer than four bytes cannot hold a version and give -1, which is handled as an unreadable
  // file.
  const int version = file.size() >= 4 ? static_cast<std::int32_t>(Le32(file.data())) : -1;
  const OldLayoutSizes sizes = LayoutSizes(version);
  const bool tooShort = file.size() < 4 || (sizes.header != 0 && file.size() < sizes.header);
  if (version == kCurrentFileVersion && !tooShort) {
    DataSync::WriteGuard g(sync_);
    const TsaveItHeader9 h =
        DecodeHeader9(std::span<const std::uint8_t, kHeader9Size>(file.data(), kHeader9Size));
    bool ok = true;
    if (!stateOnly) {
      // Negative counts are taken as 0 here just to keep the sum meaningful and are refused in the
      // next statement. The arrays are resized after that, so a damaged count cannot ask for
      // memory beyond what the file's size justifies.
      const std::uint64_t need =
          kHeader9Size + static_cast<std::uint64_t>(std::max(h.NumBlock, 0)) * kBlockDaten5Size +
          static_cast<std::uint64_t>(std::max(h.NumWerte, 0)) * kSaveIT5Size +
          static_cast<std::uint64_t>(std::max(h.NumSMS, 0)) * kSmsSize;
      ok = h.NumBlock >= 0 && h.NumWerte >= 0 && h.NumSMS >= 0 && need <= file.size();
      if (ok) {
        DatenLatch = h;
        std::size_t pos = kHeader9Size;
        aB5.resize(static_cast<std::size_t>(h.NumBlock));
        for (auto& b : aB5) {
          b = DecodeBlockDaten5(
              std::span<const std::uint8_t, kBlockDaten5Size>(file.data() + pos, kBlockDaten5Size));
          pos += kBlockDaten5Size;
        }
        aW5.resize(static_cast<std::size_t>(h.NumWerte));
        for (auto& v : aW5) {
          v = DecodeSaveIT5(
              std::span<const std::uint8_t, kSaveIT5Size>(file.data() + pos, kSaveIT5Size));
          pos += kSaveIT5Size;
        }
        aSms.resize(static_cast<std::size_t>(h.NumSMS));
        for (auto& s : aSms) {
          s = DecodeSms(std::span<const std::uint8_t, kSmsSize>(file.data() + pos, kSmsSize));
          pos += kSmsSize;
        }
        status_ = 2;
      }
    } else {
      // The header keeps the file's counts although no record is read, so GetWerteAnzahl tells how
      // many values the file holds while GetWert has none to return.
      DatenLatch = h;
      status_ = 1;
    }
    if (ok) {
      result = true;
    } else {
      // The counts claim records the file does not hold.
      status_ = 0;
      // The Locked form is needed here because the guard of this branch already holds the write
      // lock, which InitValues would ask for again.
      InitValuesLocked();
    }
  } else {
    // This branch holds no lock of its own: ConvertOldVersion locks for its own duration, and the
    // questions below are asked after that, so other threads are not held up while the operator
    // decides.
    const bool converted = !tooShort && ConvertOldVersion(version, file, stateOnly);
    if (converted) {
      status_ = stateOnly ? 1 : 2;
      result = true;
      if (!stateOnly) {
        const std::string text = FormatPercentS(GetLangText(783, Lang()), FN.string());
        saveConverted = AskOperator(NoticeKind::Question, GetLangText(101, Lang()), text,
                                    Answer::No) == Answer::Yes;
      }
    } else {
      status_ = 0;
      InitValues();
      if (!stateOnly) {
        const Answer a = AskOperator(NoticeKind::Warning, FN.filename().string(),
                                     GetLangText(784, Lang()), Answer::No);
        if (a == Answer::Yes) {
          InitValues();
          result = true;
        }
      }
    }
  }
  return result;
}

// A header with none of the three curve bits would show no curve at all, so they are then switched
// on together. A header with at least one set keeps its choice. Runs after failed loads as well,
// when the header holds the defaults.
void TDaten::FinishLoad() {
  Write([&] {
    if ((DatenLatch.GRANGE & 0x700) == 0) DatenLatch.GRANGE |= 0x700;
    ValidateHeaderLocked();
  });
}

FileStatus TDaten::LoadFromFile(const std::filesystem::path& FN, bool stateOnly) {
  noData_ = stateOnly;
  FileStatus result;
  bool saveConverted = false;
  FileBytes read = ReadWholeFile(FN, kMaxMeasurementFileSize);
  if (!read.ok()) {
    status_ = 0;
    InitValues();
    // Larger than any measurement: not one of ours.
    result = read.kind() == FileErrorKind::TooLarge
                 ? FileStatus::Fail(FileErrorKind::Damaged, read.error())
                 : read.status;
  } else if (!LoadImage(read.value(), FN, stateOnly, saveConverted)) {
    result = FileStatus::Fail(
        FileErrorKind::Damaged,
        fmt::format("\"{}\" is no valid measurement file (unknown version or cut off)",
                    FN.string()));
  }
  FinishLoad();
  // A converted file that cannot be written back stays in its old version;
  // the record is loaded either way.
  if (result.ok() && saveConverted) (void)SaveToFile(FN);
  return result;
}

FileStatus TDaten::LoadFromBytes(const std::vector<std::uint8_t>& file, bool stateOnly) {
  noData_ = stateOnly;
  // The operator's answer about saving is not used here, as there is no file to write back to. The
  // question can still be asked, with "(memory)" in place of the file name.
  bool saveConverted = false;
  const bool loaded = LoadImage(file, "(memory)", stateOnly, saveConverted);
  FinishLoad();
  if (loaded) return FileStatus();
  return FileStatus::Fail(FileErrorKind::Damaged,
                          "The measurement held in memory is no valid measurement file");
}

// Works in two steps because the header has to be changed before it is encoded: first the counts,
// version and data size are renewed, then the bytes are produced under a read lock. A header
// loaded with stateOnly thereby gets the counts of its own arrays.
std::vector<std::uint8_t> TDaten::SaveToBytes() {
  Write([&] {
    DatenLatch.Version = kCurrentFileVersion;
    DatenLatch.NumBlock = static_cast<std::int32_t>(aB5.size());
    DatenLatch.NumWerte = static_cast<std::int32_t>(aW5.size());
    DatenLatch.NumSMS = static_cast<std::int32_t>(aSms.size());
    DatenLatch.DataSize = static_cast<std::int64_t>(aB5.size()) * kBlockDaten5Size +
                          static_cast<std::int64_t>(aW5.size()) * kSaveIT5Size + 8024;
  });
  return Read([&] {
    // Sized exactly for the parts written below and filled with zeros, so p ends on the end
    // marker. Each encoder fills a fixed number of bytes, and a new part needs its size added here
    // as well.
    std::vector<std::uint8_t> out(kHeader9Size + aB5.size() * kBlockDaten5Size +
                                  aW5.size() * kSaveIT5Size + aSms.size() * kSmsSize +
                                  kEndMarkerSize);
    std::uint8_t* p = out.data();
    EncodeHeader9(DatenLatch, std::span<std::uint8_t, kHeader9Size>(p, kHeader9Size));
    p += kHeader9Size;
    for (const auto& b : aB5) {
      EncodeBlockDaten5(b, std::span<std::uint8_t, kBlockDaten5Size>(p, kBlockDaten5Size));
      p += kBlockDaten5Size;
    }
    for (const auto& v : aW5) {
      EncodeSaveIT5(v, std::span<std::uint8_t, kSaveIT5Size>(p, kSaveIT5Size));
      p += kSaveIT5Size;
    }
    for (const auto& s : aSms) {
      EncodeSms(s, std::span<std::uint8_t, kSmsSize>(p, kSmsSize));
      p += kSmsSize;
    }
    p[0] = static_cast<std::uint8_t>(kEndMarker);
    return out;
  });
}

FileStatus TDaten::SaveToFile(const std::filesystem::path& FN) {
  try {
    const std::vector<std::uint8_t> bytes = SaveToBytes();
    return WriteFileReplacing(FN, bytes);
  } catch (const std::bad_alloc&) {
    return FileStatus::Fail(FileErrorKind::Other,
                            fmt::format("Cannot write \"{}\": out of memory", FN.string()));
  }
}

// Copies header, status, events and the wanted ranges in one Read, so they describe the same
// moment. A negative count means up to the end. firstValue and firstBlock tell where the ranges
// really begin after the cutting.
TDatenSnapshot TDaten::Snapshot(int fromValue, int valueCount, int fromBlock,
                                int blockCount) const {
  TDatenSnapshot s;
  // Cuts [from, from + count) to [0, size).
  auto range = [](int from, int count, std::size_t size) {
    const auto n = static_cast<std::int64_t>(size);
    // The start is cut before the count is added. With 8 values, start 5 and count 10 give 5 to 8,
    // which is three values; start -3 and count 5 give 0 to 5; start 20 gives an empty range at 8.
    // The 64-bit sum cannot overflow.
    const std::int64_t first = std::clamp<std::int64_t>(from, 0, n);
    const std::int64_t last = count < 0 ? n : std::clamp<std::int64_t>(first + count, first, n);
    return std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(first),
                                               static_cast<std::size_t>(last));
  };
  Read([&] {
    s.header = DatenLatch;
    s.status = status_.load();
    const auto [v0, v1] = range(fromValue, valueCount, aW5.size());
    s.firstValue = static_cast<int>(v0);
    s.values.assign(aW5.begin() + static_cast<std::ptrdiff_t>(v0),
                    aW5.begin() + static_cast<std::ptrdiff_t>(v1));
    const auto [b0, b1] = range(fromBlock, blockCount, aB5.size());
    s.firstBlock = static_cast<int>(b0);
    s.blocks.assign(aB5.begin() + static_cast<std::ptrdiff_t>(b0),
                    aB5.begin() + static_cast<std::ptrdiff_t>(b1));
    s.events = aSms;
  });
  return s;
}

// ---------------------------------------------------------------------------
// Arrays

int TDaten::AddWert(const TSaveIT5& Wert) {
  if (Wert.id < 0) return -1;
  return Write(
      [&] {
        TSaveIT5 v = Wert;
        if (!aW5.empty()) {
          // A reference into the array, used up before push_back, which can move the elements and
          // would leave it dangling.
          const TSaveIT5& prev = aW5.back();
          auto fix = [](double& level, double previous) {
            if (std::isnan(level) || level < 2.0) level = previous;
          };
          fix(v.Leq, prev.Leq);
          fix(v.LeqK, prev.LeqK);
          fix(v.Peak, prev.Peak);
        }
        aW5.push_back(v);
        DatenLatch.NumWerte = static_cast<std::int32_t>(aW5.size());
        return static_cast<int>(aW5.size()) - 1;
      },
      true);
}

// An index out of range gives a placeholder with id -1 and time -1 instead of an error.
// GetValueAtTime relies on that time not being above 0.
TSaveIT5 TDaten::GetWert(int id) const {
  return Read([&] {
    if (id >= 0 && static_cast<std::size_t>(id) < aW5.size())
      return aW5[static_cast<std::size_t>(id)];
    TSaveIT5 r;
    r.id = -1;
    r.valDif = 0;
    r.TimeStamp = -1.0;
    return r;
  });
}

int TDaten::GetWerteAnzahl() const {
  // Returns the header's count, not the array's size; the two differ after loading a current file
  // with stateOnly.
  return Read([&] { return DatenLatch.NumWerte; });
}

void TDaten::ClearWerte() {
  Write([&] {
    aW5.clear();
    DatenLatch.NumWerte = 0;
  });
}

// Stores the block as it is, without the repair that AddWert does, and returns its index or -1 for
// a negative id.
int TDaten::AddBlock(const TBlockDaten5& Daten) {
  return Write(
      [&] {
        if (Daten.id < 0) return -1;
        aB5.push_back(Daten);
        DatenLatch.NumBlock = static_cast<std::int32_t>(aB5.size());
        return static_cast<int>(aB5.size()) - 1;
      },
      true);
}

// Leaves result untouched when the id is out of range, so the caller's own content stays. The
// overload below returns a default block in that case.
void TDaten::GetBlock(int id, TBlockDaten5& result) const {
  Read([&] {
    if (id >= 0 && static_cast<std::size_t>(id) < aB5.size())
      result = aB5[static_cast<std::size_t>(id)];
  });
}

TBlockDaten5 TDaten::GetBlock(int id) const {
  TBlockDaten5 b;
  GetBlock(id, b);
  return b;
}

int TDaten::GetNumBlocks() const {
  return Read([&] { return DatenLatch.NumBlock; });
}

void TDaten::ClearBlock() {
  Write([&] {
    aB5.clear();
    DatenLatch.NumBlock = 0;
  });
}

void TDaten::AddSms(const std::string& newText) {
  TSMS s;
  // The clock is read before the lock is taken, which keeps the locked part short.
  s.zeitpunkt = Now();
  s.meldung.SetUtf8(newText);
  Write([&] {
    aSms.push_back(s);
    DatenLatch.NumSMS = static_cast<std::int32_t>(aSms.size());
  });
}

// An invalid id yields a message that names it, stamped with the present time, so a list can show
// it like a normal entry.
TSMS TDaten::GetSms(int id) const {
  return Read([&] {
    if (id >= 0 && static_cast<std::size_t>(id) < aSms.size())
      return aSms[static_cast<std::size_t>(id)];
    TSMS s;
    s.zeitpunkt = Now();
    s.meldung.SetUtf8(fmt::format("Invalid Id: {}", id));
    return s;
  });
}

void TDaten::AddSmsRecord(const TSMS& sms) {
  Write([&] {
    aSms.push_back(sms);
    DatenLatch.NumSMS = static_cast<std::int32_t>(aSms.size());
  });
}

int TDaten::GetSmsCount() const {
  return Read([&] { return DatenLatch.NumSMS; });
}

void TDaten::ClearSms() {
  Write([&] {
    aSms.clear();
    DatenLatch.NumSMS = 0;
  });
}

// Gives the time that belongs to index 0 of the values. It is counted back from the second value
// by one interval, so with INTERVAL 60 and a second value at 20:01:00 it is 20:00:00. With fewer
// than two values the start time serves instead; it is fetched outside the Read because
// GetStartTime locks for itself.
TDateTime TDaten::GetRefTime() const {
  const auto [enough, ref] = Read([&] {
    if (aW5.size() < 2) return std::pair<bool, TDateTime>(false, 0.0);
    return std::pair<bool, TDateTime>(true,
                                      aW5[1].TimeStamp - DatenLatch.INTERVAL / kSecondsPerDay);
  });
  return enough ? ref : GetStartTime();
}

// Finds the value nearest to a time by calculation, not by search, which assumes values at a
// steady interval from GetRefTime on. On a time before that, an unset interval or an index too
// large the levels are set to 0 and the result is false.
bool TDaten::GetValueAtTime(TSaveIT5& wert, TDateTime zeit) const {
  wert.TimeStamp = 0.0;
  auto clear = [&] {
    wert.Peak = wert.LeqK = wert.Leq = 0.0;
    return false;
  };
  const int interval = GetDrawInterval();
  if (!(zeit > 0.0) || interval <= 0) return clear();
  const TDateTime ref = GetRefTime();
  if (zeit < ref) return clear();
  // Rounding to milliseconds first removes the tiny error of times stored as fractions of a day.
  // Without it, 60 seconds could come out as 59.999 and be cut to 59 in the next step.
  const double ms = std::round((zeit - ref) * kMsPerDay);
  // Written as a negation so that NaN is turned away too, before the number is converted to an
  // int.
  if (!(ms < 9.0e15)) return clear();
  const double seconds = std::trunc(ms / 1000.0);
  // At 150 seconds and an interval of 60 the quotient 2.5 goes to 2, at 210 seconds 3.5 goes to 4.
  // std::round would give 3 for the first and so pick another value.
  const double index = std::nearbyint(seconds / interval);  // ties to even
  if (index < 0 || index > GetWerteAnzahl()) return clear();
  wert = GetWert(static_cast<int>(index));
  // The placeholder of GetWert has the time -1, so an index without a value is reported as false
  // here.
  return wert.TimeStamp > 0.0;
}

// ---------------------------------------------------------------------------
// Header accessors

#define SV_TEXT_ACCESSORS(Setter, Getter, field)          \
  void TDaten::Setter(const std::string& s) {             \
    Write([&] { DatenLatch.field.SetUtf8(s); });          \
  }                                                       \
  std::string TDaten::Getter() const {                    \
    return Read([&] { return DatenLatch.field.Utf8(); }); \
  }

// Each row makes a setter and a getter that lock for themselves. The names in a row need not
// agree: SetMessFirma fills Verantwortlicher, SetVorschrift fills Verordnung and SetSaveName fills
// myOwnName, so look here before using a header field directly.
SV_TEXT_ACCESSORS(SetSoundCard, GetSoundCard, Soundkarte)
SV_TEXT_ACCESSORS(SetAdresse, GetAdresse, Adresse)
SV_TEXT_ACCESSORS(SetPLZ, GetPLZ, Plz)
SV_TEXT_ACCESSORS(SetORT, GetORT, Ort)
SV_TEXT_ACCESSORS(SetVeranstaltung, GetVeranstaltung, Veranstaltung)
SV_TEXT_ACCESSORS(SetVeranstalter, GetVeranstalter, Veranstalter)
SV_TEXT_ACCESSORS(SetMessFirma, GetMessFirma, Verantwortlicher)
SV_TEXT_ACCESSORS(SetZeitraum, GetZeitraum, ZEITRAUM)
SV_TEXT_ACCESSORS(SetPATeam, GetPATeam, PAFIRMA)
SV_TEXT_ACCESSORS(SetUnterzeichner, GetUnterzeichner, UNTERSCHREIB)
SV_TEXT_ACCESSORS(SetPAKontakt, GetPAKontakt, PAKONTAKT)
SV_TEXT_ACCESSORS(SetVorschrift, GetVorschrift, Verordnung)
SV_TEXT_ACCESSORS(SetSaveName, GetSaveName, myOwnName)
SV_TEXT_ACCESSORS(SetCopyKalFrom, GetCopyKalFrom, COPYKALFROM)
SV_TEXT_ACCESSORS(SetCopyKorFrom, GetCopyKorFrom, COPYKORFROM)
SV_TEXT_ACCESSORS(SetCopyDataFrom, GetCopyDataFrom, COPYDATAFROM)
#undef SV_TEXT_ACCESSORS

void TDaten::SetLocationText(const std::string& s, int Line) {
  // A line other than 0 and 1 is ignored without notice. The getter answers such a line with an
  // error text, not an empty string, so the mistake becomes visible on the page.
  Write([&] {
    if (Line == 0) DatenLatch.Location1.SetUtf8(s);
    if (Line == 1) DatenLatch.Location2.SetUtf8(s);
  });
}
std::string TDaten::GetLocationText(int Line) const {
  return Read([&] {
    if (Line == 0) return DatenLatch.Location1.Utf8();
    if (Line == 1) return DatenLatch.Location2.Utf8();
    return fmt::format("Ungültige TextID Location: {}", Line);
  });
}

void TDaten::SetCalText(const std::string& s, int Line) {
  Write([&] {
    if (Line == 0) DatenLatch.KALTEXT1.SetUtf8(s);
    if (Line == 1) DatenLatch.KALTEXT2.SetUtf8(s);
  });
}
std::string TDaten::GetCalText(int Line) const {
  return Read([&] {
    if (Line == 0) return DatenLatch.KALTEXT1.Utf8();
    if (Line == 1) return DatenLatch.KALTEXT2.Utf8();
    return InvalidLine("Kalibrierung", Line);
  });
}

namespace {
// Line access to the numbered text fields; `overflowToLast` stores lines
// outside the range into the last field.
template <typename Arr>
void SetLine(Arr& arr, int line, const std::string& s, bool overflowToLast) {
  // With overflowToLast a line that is negative or too large replaces the last field: in an array
  // of eight, both 12 and -1 end up at index 7. The array must not be empty. GetLine does not
  // follow this rule and answers 12 with the error text.
  const int n = static_cast<int>(arr.size());
  if (line >= 0 && line < n) {
    arr[static_cast<std::size_t>(line)].SetUtf8(s);
  } else if (overflowToLast) {
    arr[static_cast<std::size_t>(n - 1)].SetUtf8(s);
  }
}
template <typename Arr>
std::string GetLine(const Arr& arr, int line, const char* what) {
  if (line >= 0 && line < static_cast<int>(arr.size()))
    return arr[static_cast<std::size_t>(line)].Utf8();
  return InvalidLine(what, line);
}
}  // namespace

void TDaten::SetLimitText(const std::string& s, int Line) {
  Write([&] { SetLine(DatenLatch.limit, Line, s, false); });
}
std::string TDaten::GetLimitText(int Line) const {
  return Read([&] { return GetLine(DatenLatch.limit, Line, "Limit"); });
}
void TDaten::SetKorrImText(const std::string& s, int Line) {
  Write([&] { SetLine(DatenLatch.KORRI, Line, s, false); });
}
std::string TDaten::GetKorrImText(int Line) const {
  return Read([&] { return GetLine(DatenLatch.KORRI, Line, "Korrektur"); });
}
void TDaten::SetKorrEText(const std::string& s, int Line) {
  Write([&] { SetLine(DatenLatch.KORRE, Line, s, false); });
}
std::string TDaten::GetKorrEText(int Line) const {
  return Read([&] { return GetLine(DatenLatch.KORRE, Line, "Ersatzort"); });
}
void TDaten::SetKorrCalcText(const std::string& s, int Line) {
  Write([&] { SetLine(DatenLatch.KORRCALC, Line, s, false); });
}
std::string TDaten::GetKorrCalcText(int Line) const {
  return Read([&] { return GetLine(DatenLatch.KORRCALC, Line, "Korr Berechnung"); });
}
void TDaten::SetHinweisText(const std::string& s, int Line) {
  // Notes and the PA lines below pass true and so keep a surplus line in the last field, where a
  // later surplus line overwrites it. The other numbered texts drop it.
  Write([&] { SetLine(DatenLatch.HINWEIS, Line, s, true); });
}
std::string TDaten::GetHinweisText(int Line) const {
  return Read([&] { return GetLine(DatenLatch.HINWEIS, Line, "Hinweise"); });
}
void TDaten::SetPAText(const std::string& s, int Line) {
  Write([&] { SetLine(DatenLatch.PA, Line, s, true); });
}
std::string TDaten::GetPAText(int Line) const {
  return Read([&] { return GetLine(DatenLatch.PA, Line, "PA"); });
}

#define SV_VALUE_ACCESSORS(Type, Setter, Getter, field, dirty) \
  void TDaten::Setter(Type v) {                                \
    Write([&] { DatenLatch.field = v; }, dirty);               \
  }                                                            \
  Type TDaten::Getter() const {                                \
    return Read([&] { return DatenLatch.field; });             \
  }

SV_VALUE_ACCESSORS(int, SetCopyMode, GetCopyMode, COPYSTATE, false)
SV_VALUE_ACCESSORS(int, SetWarnPeak, GetWarnPeak, WARNPEAK, false)
SV_VALUE_ACCESSORS(int, SetWarnLEQ, GetWarnLEQ, WARNLEQ, false)
SV_VALUE_ACCESSORS(int, SetMaxPeak, GetMaxPeak, LIMITPEAK, false)
SV_VALUE_ACCESSORS(int, SetMaxLEQ, GetMaxLEQ, LIMITLEQ, false)
SV_VALUE_ACCESSORS(int, SetGraGap, GetGraGap, GTOP, false)
SV_VALUE_ACCESSORS(int, SetPeakWerte, GetPeakWerte, PEAKWERTE, true)
SV_VALUE_ACCESSORS(int, SetDrawInterval, GetDrawInterval, INTERVAL, false)
SV_VALUE_ACCESSORS(TDateTime, SetCalTimeVor, GetCalTimeVor, KALTIMEVOR, false)
SV_VALUE_ACCESSORS(TDateTime, SetCalTimeNach, GetCalTimeNach, KALTIMENACH, false)
SV_VALUE_ACCESSORS(double, SetCalValVor, GetCalValVor, kalValVor, false)
SV_VALUE_ACCESSORS(double, SetCalValNach, GetCalValNach, kalValNach, false)
SV_VALUE_ACCESSORS(int, SetCalArt, GetCalArt, KALART, false)
SV_VALUE_ACCESSORS(TDateTime, SetVMicCalTime, GetVMicCalDate, CalTimeVMic, false)
SV_VALUE_ACCESSORS(int, SetKorrArt, GetKorrArt, KORRTYP, false)
SV_VALUE_ACCESSORS(TDateTime, SetKorrTime, GetKorrTime, KORRTIME, false)
SV_VALUE_ACCESSORS(double, SetKorrPeak, GetKorrPeak, KORRPEAK, false)
SV_VALUE_ACCESSORS(double, SetKorrFlat, GetKorrFlat, korrFlat, false)

void TDaten::SetWeighting(const WeightingInfo& w) {
  Write([&] { DatenLatch.RI2 = w.ToRecordValue(); }, false);
}

WeightingInfo TDaten::GetWeighting() const {
  return WeightingInfo::FromRecordValue(Read([&] { return DatenLatch.RI2; }));
}
SV_VALUE_ACCESSORS(double, SetRechMax, GetRechMax, MAXVAL, false)
SV_VALUE_ACCESSORS(double, SetLEQ120, GetLEQ120, LEQ120, true)
SV_VALUE_ACCESSORS(double, SetLeqFull, GetLeqFull, LEQFull, true)
SV_VALUE_ACCESSORS(std::int64_t, SetSVVersion, GetSVVersion, SVVERSION, false)
SV_VALUE_ACCESSORS(int, SetModusId, GetModusId, MODUSID, false)
#undef SV_VALUE_ACCESSORS

void TDaten::SetCFilter(int v) {
  // GEWICHTUNG packs two filters: bits 0 to 3 for the peak and bits 4 to 7 for Leq. Starting from
  // 0x21, a peak filter of 3 gives 0x23, and a Leq filter of 1 set afterwards gives 0x13. Each
  // setter must keep the other's bits.
  Write([&] { DatenLatch.GEWICHTUNG = (DatenLatch.GEWICHTUNG & 0xfff0) | (v & 0xf); });
}
int TDaten::GetCFilter() const {
  return Read([&] { return DatenLatch.GEWICHTUNG & 0xf; });
}
void TDaten::SetLeqFilter(int v) {
  Write([&] { DatenLatch.GEWICHTUNG = (DatenLatch.GEWICHTUNG & 0xff0f) | ((v & 0xf) << 4); });
}
int TDaten::GetLeqFilter() const {
  return Read([&] { return (DatenLatch.GEWICHTUNG >> 4) & 0xf; });
}

void TDaten::SetGraRange(int v) {
  // Replaces the low byte and keeps the three curve bits: 0x764 with a range of 80 becomes 0x750.
  // Values above 255 lose their upper bits, which would otherwise change the curve bits.
  Write([&] { DatenLatch.GRANGE = (((DatenLatch.GRANGE >> 8) & 7) << 8) | (v & 255); });
}
int TDaten::GetGraRange() const {
  return Read([&] { return DatenLatch.GRANGE & 255; });
}
void TDaten::SetShowLeq(bool on) {
  // Changes one bit and leaves the range and the other curves alone. Switching Leq off turns 0x764
  // into 0x664.
  Write(
      [&] { DatenLatch.GRANGE = on ? (DatenLatch.GRANGE | 0x100) : (DatenLatch.GRANGE & ~0x100); });
}
void TDaten::SetShowLeqK(bool on) {
  Write(
      [&] { DatenLatch.GRANGE = on ? (DatenLatch.GRANGE | 0x200) : (DatenLatch.GRANGE & ~0x200); });
}
void TDaten::SetShowPeak(bool on) {
  Write(
      [&] { DatenLatch.GRANGE = on ? (DatenLatch.GRANGE | 0x400) : (DatenLatch.GRANGE & ~0x400); });
}
void TDaten::GetFlags(bool& leq, bool& leqk, bool& peak) const {
  // Fetches the number once, so the three answers come from the same state even when another
  // thread changes the curves meanwhile.
  const int g = Read([&] { return DatenLatch.GRANGE; });
  leq = (g & 0x100) != 0;
  leqk = (g & 0x200) != 0;
  peak = (g & 0x400) != 0;
}
std::uint8_t TDaten::FlagsToByte(bool leq, bool leqk, bool peak) {
  // The order equals that of the bits in GRANGE, shifted down by eight. Leq and peak without LeqK
  // give 1 + 4 = 5, which corresponds to 0x500 there.
  return static_cast<std::uint8_t>((leq ? 1 : 0) + (leqk ? 2 : 0) + (peak ? 4 : 0));
}

void TDaten::SetLEQDauer(int v) {
  Write([&] { DatenLatch.DAUERLEQ = v; });
}
int TDaten::GetLEQDauer(bool) const {
  return Read([&] { return DatenLatch.DAUERLEQ; });
}
void TDaten::SetLEQKurzDauer(int v) {
  Write([&] { DatenLatch.DAUERLEQKURZ = v; });
}
int TDaten::GetLEQKurzDauer(bool) const {
  return Read([&] { return DatenLatch.DAUERLEQKURZ; });
}

void TDaten::SetStartTime(TDateTime t) {
  Write([&] { DatenLatch.Start = t; }, true);
}
TDateTime TDaten::GetStartTime() const {
  const TDateTime s = Read([&] { return DatenLatch.Start; });
  // A measurement without a start time reports the present time, so two calls can give different
  // results. Read GetHeader().Start to find out whether one is set.
  return s <= 0.0 ? Now() : s;
}
void TDaten::SetStopTime(TDateTime t) {
  Write([&] { DatenLatch.STOP = t; }, true);
}
TDateTime TDaten::GetStopTime() const {
  return Read([&] {
    // As long as no stop time is set, the time of the last value stands in for it. With no values
    // either, the stored number is returned, which is then below 0.1.
    if (DatenLatch.STOP < 0.1 && !aW5.empty()) return aW5.back().TimeStamp;
    return DatenLatch.STOP;
  });
}

void TDaten::ClearCal() {
  Write([&] {
    DatenLatch.KALTIMEVOR = DatenLatch.KALTIMENACH = DatenLatch.CalTimeVMic = -1.0;
    DatenLatch.kalValVor = DatenLatch.kalValNach = DatenLatch.CalValVMic = 0.0;
  });
}
void TDaten::SetVMicCal(double val) {
  // The time marks the value as valid; without it GetVMicCalVal would go on returning its default
  // of 130.
  const TDateTime now = Now();
  Write([&] {
    DatenLatch.CalTimeVMic = now;
    DatenLatch.CalValVMic = val;
  });
}
double TDaten::GetVMicCalVal() const {
  return Read([&] { return DatenLatch.CalTimeVMic <= 0.0 ? 130.0 : DatenLatch.CalValVMic; });
}

void TDaten::SetKorrLEQ(double v) {
  Write([&] { DatenLatch.KORRLEQ = v; });
}
double TDaten::GetKorrLEQ() const {
  // A correction that is not finite is reported as -333, a number callers can compare with, which
  // NaN does not allow.
  return Read([&] { return std::isfinite(DatenLatch.KORRLEQ) ? DatenLatch.KORRLEQ : -333.0; });
}

void TDaten::SetLEQmax(double Value, TDateTime Time) {
  // Level and time are stored in one Write, as in the two setters below, so GetMaxData never pairs
  // a new maximum with an old time.
  Write(
      [&] {
        DatenLatch.LEQMaxVal = Value;
        DatenLatch.LEQMaxTime = Time;
      },
      true);
}
void TDaten::SetPeakMax(double Value, TDateTime Time) {
  Write(
      [&] {
        DatenLatch.PEAKMaxVal = Value;
        DatenLatch.PEAKMaxTime = Time;
      },
      true);
}
void TDaten::SetLEQKmax(double Value, TDateTime Time) {
  Write(
      [&] {
        DatenLatch.LEQKMaxVal = Value;
        DatenLatch.LEQKMaxTime = Time;
      },
      true);
}
void TDaten::GetMaxData(double& LeqVal, double& PeakVal, double& LeqKVal, TDateTime& LeqTime,
                        TDateTime& PeakTime, TDateTime& LeqKTime) const {
  Read([&] {
    LeqVal = DatenLatch.LEQMaxVal;
    PeakVal = DatenLatch.PEAKMaxVal;
    LeqKVal = DatenLatch.LEQKMaxVal;
    LeqTime = DatenLatch.LEQMaxTime;
    PeakTime = DatenLatch.PEAKMaxTime;
    LeqKTime = DatenLatch.LEQKMaxTime;
  });
}

void TDaten::SetMessDauer(int v) {
  Write([&] { DatenLatch.MessDauerFree = v; });
}
bool TDaten::SetNKS(int NKS) {
  // The comparison and the assignment share one lock, so the result tells reliably whether this
  // call changed the number of decimals.
  return Write([&] {
    const bool changed = DatenLatch.NachKomma != NKS;
    DatenLatch.NachKomma = NKS;
    return changed;
  });
}
int TDaten::GetNKS() const {
  return Read([&] { return DatenLatch.NachKomma; });
}
void TDaten::SetForceProt(int s1, int s2, int s3) {
  // An argument counts only when it is exactly 1; 1, 0, 1 gives 5. The 65 that ConvertOldVersion
  // stores has bit 0 set and bits 1 and 2 clear, so just the Leq query below answers true.
  Write(
      [&] { DatenLatch.ForceProtId = (s1 == 1 ? 1 : 0) + (s2 == 1 ? 2 : 0) + (s3 == 1 ? 4 : 0); });
}
bool TDaten::ForceProtLeq() const {
  return Read([&] { return (DatenLatch.ForceProtId & 1) != 0; });
}
bool TDaten::ForceProtLeqK() const {
  return Read([&] { return (DatenLatch.ForceProtId & 2) != 0; });
}
bool TDaten::ForceProtPeak() const {
  return Read([&] { return (DatenLatch.ForceProtId & 4) != 0; });
}

// ---------------------------------------------------------------------------
// Derived values

namespace {
// Half of the last decimal shown: 0.5 without decimals, 0.05 with one and 0.005 with two. Any
// other number of decimals is treated as none.
double HalfStep(int nks) {
  if (nks == 1) return 0.05;
  if (nks == 2) return 0.005;
  return 0.5;
}
}  // namespace

// Shifts the limit to the point where a rounded display would pass it. With a limit of 99 and no
// decimals this is 99.5, so 99.4, shown as 99, is still below it; with one decimal it is 99.05.
// The three functions below do the same for their own limits.
double TDaten::GetRealLeqLimit() const {
  return Read([&] { return DatenLatch.LIMITLEQ + HalfStep(DatenLatch.NachKomma); });
}
double TDaten::GetRealPeakLimit() const {
  return Read([&] { return DatenLatch.LIMITPEAK + HalfStep(DatenLatch.NachKomma); });
}
double TDaten::GetRealLeqWarn() const {
  return Read([&] { return DatenLatch.WARNLEQ + HalfStep(DatenLatch.NachKomma); });
}
double TDaten::GetRealPeakWarn() const {
  return Read([&] { return DatenLatch.WARNPEAK + HalfStep(DatenLatch.NachKomma); });
}

TDateTime TDaten::GetCalTimeAktuell() const {
  return Read([&] { return std::max(DatenLatch.KALTIMEVOR, DatenLatch.KALTIMENACH); });
}
double TDaten::GetCalValAktuell() const {
  return Read([&] {
    // Uses the later of the two calibrations, matching GetCalTimeAktuell. On equal times, which
    // includes both being unset, the value from before the measurement counts.
    return DatenLatch.KALTIMENACH > DatenLatch.KALTIMEVOR ? DatenLatch.kalValNach
                                                          : DatenLatch.kalValVor;
  });
}
double TDaten::GetMostCurrentCalVal() const {
  return GetCalValAktuell();
}
double TDaten::GetCalDif() const {
  return Read([&] {
    const TsaveItHeader9& h = DatenLatch;
    // A difference needs both calibrations with time and value; otherwise -200 is returned, since
    // 0 would claim that they agree. A positive result means the value was lower afterwards.
    if (h.KALTIMEVOR > 0 && h.KALTIMENACH > 0 && h.kalValVor > 0 && h.kalValNach > 0)
      return h.kalValVor - h.kalValNach;
    return -200.0;
  });
}
bool TDaten::GetIsInterval() const {
  return Read([&] { return DatenLatch.DAUERLEQ > 0; });
}
bool TDaten::IsLeqFull() const {
  return Read([&] { return DatenLatch.DAUERLEQ == -2; });
}
int TDaten::GetMessDauer() const {
  return Read([&] {
    // Intervals have a positive DAUERLEQ and no duration of their own, hence 0. For the others 99
    // says that the duration is in DAUERLEQ as negative seconds: -5400 / -60 = 90 minutes. Any
    // other number is returned as stored.
    if (DatenLatch.DAUERLEQ > 0) return 0;
    if (DatenLatch.MessDauerFree == 99) return DatenLatch.DAUERLEQ / -60;
    return DatenLatch.MessDauerFree;
  });
}
int TDaten::GetDauerInMinuten() const {
  return Read([&] {
    const TsaveItHeader9& h = DatenLatch;
    // The negated test also catches times that are NaN. A measurement still running, with no stop
    // time after its start, gives -1.
    if (!(h.Start < h.STOP)) return -1;
    const double ms = std::round((h.STOP - h.Start) * kMsPerDay);
    if (!(ms < 1.0e15)) return -1;
    // The division drops the started minute, so 90 minutes and 59 seconds give 90. Rounding to
    // milliseconds before it keeps a full minute from being lost to the inexact fractions of a
    // day.
    return static_cast<int>(static_cast<std::int64_t>(ms) / 60000);
  });
}
std::string TDaten::GetLEQLabel(int langId) const {
  // The filter and the length come from two getters that lock separately, so no lock is held while
  // the label is built. The short label below differs in its length and in the flag passed as
  // false.
  return LeqWindowLabel(GetLeqFilter(), GetLEQDauer(), true, langId);
}
std::string TDaten::GetLEQKurzLabel(int langId) const {
  return LeqWindowLabel(GetLeqFilter(), GetLEQKurzDauer(), false, langId);
}
std::string TDaten::GetPeakLabel() const {
  return PeakQuantityName(GetCFilter(), GetPeakWerte());
}
std::string TDaten::GetLeqDbLabel() const {
  return LevelUnitName(GetLeqFilter());
}
std::string TDaten::GetCDBLabel() const {
  return LevelUnitName(GetCFilter());
}

}  // namespace sv
