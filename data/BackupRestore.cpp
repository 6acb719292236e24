#include "data/BackupRestore.h"

#include <fmt/format.h>

#include "data/EventBackup.h"
#include "data/FileAccess.h"
#include "data/TDaten.h"
#include "texts/LangText.h"

namespace sv {
namespace {

constexpr const char* kCrlf = "\r\n";

// Last-write time of a backup file (any case of its name), or `missing`.
TDateTime BackupTime(const std::filesystem::path& folder, const char* name, TDateTime missing,
                     std::filesystem::path* found = nullptr) {
  const auto file = FindFileNoCase(folder, name);
  if (!file) return missing;
  // Set before the time is read, so a file whose time cannot be read still yields its path
  // together with `missing`.
  if (found) *found = *file;
  const auto t = LastWriteTimeLocal(*file);
  return t ? *t : missing;
}

// Whole records of `size` bytes in a backup file (any case of its name).
std::uintmax_t WholeRecords(const std::filesystem::path& folder, const char* name,
                            std::size_t size) {
  const auto file = FindFileNoCase(folder, name);
  if (!file) return 0;
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(*file, ec);
  // The division drops a record that was cut short: with records of 10 bytes, a file of 95 bytes
  // counts as 9. A size that cannot be read counts as 0, so the other file is preferred.
  return ec ? 0 : bytes / size;
}

// Which of the two alternating backup files (1 or 2) to restore from. Both
// hold a prefix of the same records, each up to its own last write; a writer
// killed while writing one leaves it shorter than the other, however new.
// So the file with more whole records wins, and only between equal ones the
// later write time (`secondByTime`) decides.
int ChooseBackupFile(const std::filesystem::path& folder, const char* const names[2],
                     std::size_t recordSize, bool secondByTime) {
  const std::uintmax_t n1 = WholeRecords(folder, names[0], recordSize);
  const std::uintmax_t n2 = WholeRecords(folder, names[1], recordSize);
  // 500 whole records beat 480 even when the shorter file was written later; the time matters only
  // at, say, 500 against 500.
  if (n1 != n2) return n1 > n2 ? 1 : 2;
  return secondByTime ? 2 : 1;
}

// Replaces the first %s only. The inserted text is not searched again, so a path that itself
// contains %s stays as it is.
std::string WithArg(std::string pattern, const std::string& arg) {
  const auto pos = pattern.find("%s");
  if (pos != std::string::npos) pattern.replace(pos, 2, arg);
  return pattern;
}

}  // namespace

// Collects the panel text and the facts RestoreBackup needs. Each early return leaves okVisible
// false, so no restore is offered and infoText holds the reason instead of the description.
BackupFolderInfo ExamineBackupFolder(const std::filesystem::path& folder,
                                     const FormatSettings& format, int language) {
  BackupFolderInfo info;
  std::filesystem::path file1;
  std::filesystem::path file2;
  const TDateTime t1 = BackupTime(folder, kDatenBackupName[0], -1.0, &file1);
  const TDateTime t2 = BackupTime(folder, kDatenBackupName[1], -1.0, &file2);
  // The first file is taken when it is the only one or strictly newer; equal times go to the
  // second. When neither exists, file1 is empty as well, so `chosen` is empty and the next check
  // ends the examination.
  const bool useFirst = file2.empty() || (t1 > 0 && t1 > t2);
  const std::filesystem::path chosen = useFirst ? file1 : file2;
  if (chosen.empty()) {
    info.infoText = GetLangText(817, language);
    return info;
  }
  // The cap of 16 header sizes keeps a large foreign file of this name from being read into
  // memory. Bytes after the first header are ignored, and a file shorter than one header is
  // refused before the fixed-size span is built over it.
  auto bytes = ReadWholeFile(chosen, kHeader9Size * 16);
  if (!bytes.ok() || bytes->size() < kHeader9Size) {
    info.infoText = GetLangText(867, language);
    return info;
  }
  info.header =
      DecodeHeader9(std::span<const std::uint8_t, kHeader9Size>(bytes->data(), kHeader9Size));
  if (info.header.Version != kCurrentFileVersion) {
    info.infoText = GetLangText(867, language);
    return info;
  }
  info.headerFile = chosen;
  info.restoreDir = folder;
  std::string text;
  const std::string event = info.header.Veranstaltung.Utf8();
  if (!event.empty()) text += event + kCrlf + kCrlf;
  const std::string loc1 = info.header.Location1.Utf8();
  const std::string loc2 = info.header.Location2.Utf8();
  if (!loc1.empty()) text += loc1 + kCrlf;
  if (!loc2.empty()) text += loc2 + kCrlf;
  text +=
      GetLangText(723, language) + ":" + FormatStoredDateTime(info.header.Start, format) + kCrlf;

  info.timeW1 = BackupTime(folder, kWerteBackupName[0], 0.0);
  info.timeW2 = BackupTime(folder, kWerteBackupName[1], 0.0);
  // Without a value file the decoded header stays in `info`, but clearing restoreDir makes
  // RestoreBackup refuse it.
  if (info.timeW1 <= 0 && info.timeW2 <= 0) {
    info.infoText = GetLangText(816, language);
    info.restoreDir.clear();
    return info;
  }
  // This time is only for display. RestoreBackup compares record counts first, so the file it
  // reads can be the one with the earlier time.
  const TDateTime later = info.timeW1 > 0 && info.timeW1 > info.timeW2 ? info.timeW1 : info.timeW2;
  text += GetLangText(815, language) + FormatStoredDateTime(later, format);
  info.infoText = text;
  info.okVisible = true;
  // For a measurement without an interval both block times stay 0, which makes RestoreBackup skip
  // the block files.
  if (info.header.INTERVAL > 0) {
    info.timeb1 = BackupTime(folder, kBlockBackupName[0], 0.0);
    info.timeb2 = BackupTime(folder, kBlockBackupName[1], 0.0);
  }
  return info;
}

Status RestoreBackup(const BackupFolderInfo& info, const std::filesystem::path& target,
                     OperatorNotices* notices, int language) {
  if (info.restoreDir.empty() || !info.okVisible)
    return Status::Fail("The folder holds no backup that can be restored.");
  TDaten rec(info.header);
  if (!rec.IsCurrentVersion())
    return Status::Fail(
        "The header backup was written by an older version and cannot be restored.");

  if (!(info.timeW1 > 0) && !(info.timeW2 > 0))
    return Status::Fail("The folder holds no value backup.");
  const int werteNo = ChooseBackupFile(info.restoreDir, kWerteBackupName, kSaveIT5Size,
                                       !(info.timeW2 < info.timeW1));
  const std::filesystem::path werteFile =
      FileNoCase(info.restoreDir, kWerteBackupName[werteNo - 1]);
  auto werte = ReadWholeFile(werteFile, kMaxMeasurementFileSize);
  if (!werte.ok()) return Status::Fail(werte.error());

  // Values, whole records only; the maxima as they were read.
  const std::size_t count = werte->size() / kSaveIT5Size;
  TSaveIT5 maxLeq{}, maxLeqK{}, maxPeak{};
  TSaveIT5 last{};
  for (std::size_t i = 0; i < count; ++i) {
    const TSaveIT5 v = DecodeSaveIT5(std::span<const std::uint8_t, kSaveIT5Size>(
        werte->data() + i * kSaveIT5Size, kSaveIT5Size));
    rec.AddWert(v);
    if (i == 0 || v.Leq > maxLeq.Leq) maxLeq = v;
    if (i == 0 || v.LeqK > maxLeqK.LeqK) maxLeqK = v;
    if (i == 0 || v.Peak > maxPeak.Peak) maxPeak = v;
    last = v;
  }
  if (count > 0) {
    rec.SetStopTime(last.TimeStamp);
    rec.SetLEQmax(maxLeq.Leq, maxLeq.TimeStamp);
    rec.SetLEQKmax(maxLeqK.LeqK, maxLeqK.TimeStamp);
    rec.SetPeakMax(maxPeak.Peak, maxPeak.TimeStamp);
  } else {
    rec.SetStopTime(0.0);
  }

  std::filesystem::path lastFile = werteFile;
  TDateTime tailStart = 0.0;
  TDateTime tailEnd = 0.0;
  std::size_t tailFirst = 0;
  const std::size_t valueCount = static_cast<std::size_t>(std::max(rec.GetWerteAnzahl(), 0));
  if (info.header.DAUERLEQ > 0) {
    rec.ClearBlock();
    int blocksRead = 0;
    TBlockDaten5 lastBlock{};
    if (info.timeb1 != 0 || info.timeb2 != 0) {
      const int blockNo = ChooseBackupFile(info.restoreDir, kBlockBackupName, kBlockDaten5Size,
                                           info.timeb1 <= info.timeb2);
      if (auto blockFile = FindFileNoCase(info.restoreDir, kBlockBackupName[blockNo - 1])) {
        lastFile = *blockFile;
        auto blocks = ReadWholeFile(*blockFile, kMaxMeasurementFileSize);
        if (!blocks.ok()) return Status::Fail(blocks.error());
        const std::size_t n = blocks->size() / kBlockDaten5Size;
        for (std::size_t i = 0; i < n; ++i) {
          lastBlock = DecodeBlockDaten5(std::span<const std::uint8_t, kBlockDaten5Size>(
              blocks->data() + i * kBlockDaten5Size, kBlockDaten5Size));
          rec.AddBlock(lastBlock);
          ++blocksRead;
        }
      }
    }
    tailStart = blocksRead > 0 && lastBlock.ende > 0 ? lastBlock.ende : rec.GetStartTime();
    tailEnd = rec.GetStopTime();
    if (blocksRead > 0) {
      tailFirst = valueCount;
      for (std::size_t i = 0; i < valueCount; ++i) {
        if (!(rec.GetWert(static_cast<int>(i)).TimeStamp < tailStart)) {
          tailFirst = i;
          break;
        }
      }
    }
  }

  // The values after the last complete block become one more block.
  TSaveIT5 tailPeak{}, tailLeq{};
  double tailLeqK = 0.0;
  std::int64_t clipSum = 0;
  for (std::size_t i = tailFirst; i < valueCount; ++i) {
    const TSaveIT5 v = rec.GetWert(static_cast<int>(i));
    if (i == tailFirst || v.Peak > tailPeak.Peak) tailPeak = v;
    if (i == tailFirst || v.Leq > tailLeq.Leq) tailLeq = v;
    if (i == tailFirst || v.LeqK > tailLeqK) tailLeqK = v.LeqK;
    clipSum += v.ClipCount;
  }
  if (info.header.INTERVAL > 0) {
    TBlockDaten5 b{};
    b.id = rec.GetNumBlocks();
    b.valDif = 0;
    b.dBCMax = tailPeak.Peak;
    b.maxTime = tailPeak.TimeStamp;
    b.leq = tailLeq.Leq;
    b.start = tailStart;
    b.ende = tailEnd;
    b.LeqHighTime = tailLeq.TimeStamp;
    b.clipCount =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(clipSum, INT32_MIN, INT32_MAX));
    rec.AddBlock(b);
  }

  // The run's events, when they were backed up, keep their place before the
  // restore's own.
  for (const TSMS& e : ReadEventBackup(info.restoreDir)) rec.AddSmsRecord(e);
  rec.AddSms(GetLangText(866, language) + " " + lastFile.string());
  rec.SetSaveName(target.string());
  if (const FileStatus saved = rec.SaveToFile(target); !saved)
    return Status::Fail(fmt::format("Cannot write the restored measurement to \"{}\" ({}): {}",
                                    target.string(), FileErrorKindName(saved.kind()),
                                    saved.error()));
  if (notices)
    notices->Notify(NoticeKind::Information, GetLangText(812, language),
                    WithArg(GetLangText(811, language), target.string()));
  return Status();
}

Result<std::optional<std::filesystem::path>> DetectCrashAndSecureBackups(
    const std::filesystem::path& dataDir, const std::filesystem::path& userDir,
    SettingsStore& settings, const std::string& settingsKey, TDateTime today) {
  using R = Result<std::optional<std::filesystem::path>>;
  const bool header =
      FindFileNoCase(dataDir, kDatenBackupName[0]) || FindFileNoCase(dataDir, kDatenBackupName[1]);
  const bool values =
      FindFileNoCase(dataDir, kWerteBackupName[0]) || FindFileNoCase(dataDir, kWerteBackupName[1]);
  const bool running = !settings.ValueExists(settingsKey, "Messung") ||
                       settings.ReadInteger(settingsKey, "Messung", 0) > 0;
  if (!header || !values || !running) return std::optional<std::filesystem::path>();

  const DateParts d = DecodeDate(today);
  std::filesystem::path folder;
  std::error_code ec;
  for (int n = 1; n <= 9999; ++n) {
    const auto candidate =
        userDir / fmt::format("Backup_{:04d}_{:02d}_{:02d}_{:04d}", d.year, d.month, d.day, n);
    if (std::filesystem::exists(candidate, ec)) continue;
    if (!std::filesystem::create_directories(candidate, ec))
      return R::Fail(fmt::format("Cannot create the backup folder \"{}\": {}", candidate.string(),
                                 ec.message()));
    folder = candidate;
    break;
  }
  if (folder.empty())
    return R::Fail(fmt::format("No free backup folder name left in \"{}\".", userDir.string()));

  for (const char* const* names :
       {kDatenBackupName, kWerteBackupName, kBlockBackupName, kSmsBackupName}) {
    for (int i = 0; i < 2; ++i) {
      const auto file = FindFileNoCase(dataDir, names[i]);
      if (!file) continue;
      const auto to = folder / file->filename();
      std::filesystem::rename(*file, to, ec);
      if (ec) {
        // Another file system: copy, then remove the original.
        ec.clear();
        std::filesystem::copy_file(*file, to, std::filesystem::copy_options::overwrite_existing,
                                   ec);
        if (ec)
          return R::Fail(fmt::format("Cannot move \"{}\" into \"{}\": {}", file->string(),
                                     folder.string(), ec.message()));
        std::filesystem::remove(*file, ec);
      }
    }
  }
  settings.WriteInteger(settingsKey, "Messung", 0);
  return std::optional<std::filesystem::path>(folder);
}

}  // namespace sv
