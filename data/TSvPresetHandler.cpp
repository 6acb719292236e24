/*
 * Manages measurement presets: a list read from two directories, and single built-in, user and
 * current presets. Callers address them all by id, which Find turns into a pointer; ids from 0
 * upwards are positions in the list. Preset files pass through ReadInto, which falls back to the
 * built-in values when a file is missing or cannot be parsed. The user and current presets are
 * also kept in the settings store, where ReadStored and WriteStored must agree on the value names.
 * The constructor scans the directories, so the list holds at least one entry from the start.
 */
#include "data/TSvPresetHandler.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "data/PresetCipher.h"
#include "platform/OperatorNotices.h"
#include "platform/SettingsStore.h"
#include "texts/LangText.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Regular files of `dir` with extension `ext` (without regard to case),
// ordered by name without regard to case.
std::vector<fs::path> FilesWithExtension(const fs::path& dir, const std::string& ext) {
  // `ext` must be given in lower case with its dot, since only the file's extension is converted.
  // An empty or missing directory yields an empty list.
  std::vector<fs::path> files;
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir, ec)) return files;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // Each entry has its own error code, so one unreadable entry is skipped, while an error in the
    // iteration itself ends the loop and keeps what was found so far.
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    if (Lower(it->path().extension().string()) == ext) files.push_back(it->path());
  }
  // Directory order is unspecified, and list ids are positions, so sorting keeps the ids stable
  // between scans of the same files. Names that differ only in case are ordered by their exact
  // spelling, for example "A.svl" before "a.svl".
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    const std::string la = Lower(a.filename().string()), lb = Lower(b.filename().string());
    return la != lb ? la < lb : a.filename().string() < b.filename().string();
  });
  return files;
}

int NoticeLanguage() {
  return CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
}

// Names of the settings values of one stored preset: the current preset
// uses "CM1Mode", "CVor", "KalNach", the user preset "UM1Mode", "UVor",
// "UKalNach".
struct StoredNames {
  std::string quantity;        // "C" / "U": prefix of the quantity and text values
  std::string flags;           // "" / "U": prefix of the procedural values
  std::string endDirectWrite;  // the two spellings name the same value
};

const StoredNames kCurrentNames{"C", "", "endDirect"};
const StoredNames kUserNames{"U", "U", "UEndDirect"};

struct TextDefaults {
  std::string vor, infoD, infoE;
};

// Fills p from the values under key; a missing value gets its default. fn and isUser are not
// stored and keep what p had before.
void ReadStored(const SettingsStore& s, const std::string& key, const StoredNames& n,
                const TextDefaults& texts, TSvPreset& p) {
  // The members are references into p, so the loop below assigns the preset's own fields.
  struct Q {
    int& id;
    int& pa;
    double& ge;
    double& ro;
    int& st;
  };
  struct D {
    int id, pa;
    double ge, ro;
    int st;
  };
  Q qs[] = {{p.idM1, p.paM1, p.geM1, p.roM1, p.stM1},
            {p.idM2, p.paM2, p.geM2, p.roM2, p.stM2},
            {p.idM3, p.paM3, p.geM3, p.roM3, p.stM3}};
  // The stored values default to the built-in preset (not to the defaults of
  // preset files).
  const TSvPreset din = DinPreset();
  const D ds[] = {{din.idM1, din.paM1, din.geM1, din.roM1, din.stM1},
                  {din.idM2, din.paM2, din.geM2, din.roM2, din.stM2},
                  {din.idM3, din.paM3, din.geM3, din.roM3, din.stM3}};
  for (int i = 0; i < 3; ++i) {
    // For i = 1 and the prefix "C" this gives "CM2", and the names read are "CM2Mode", "CM2Pa" and
    // so on.
    const std::string m = fmt::format("{}M{}", n.quantity, i + 1);
    qs[i].id = s.ReadInteger(key, m + "Mode", ds[i].id);
    qs[i].pa = s.ReadInteger(key, m + "Pa", ds[i].pa);
    qs[i].ge = s.ReadFloat(key, m + "Ge", ds[i].ge);
    qs[i].ro = s.ReadFloat(key, m + "Ro", ds[i].ro);
    qs[i].st = s.ReadInteger(key, m + "S", ds[i].st);
  }
  p.vor = s.ReadString(key, n.quantity + "Vor", texts.vor);
  p.InfoD = s.ReadString(key, n.quantity + "infoD", texts.infoD);
  p.InfoE = s.ReadString(key, n.quantity + "infoE", texts.infoE);
  p.kalNach = s.ReadBool(key, n.flags + "KalNach", true);
  // Needs kalNach from the line before: endDirect is forced to false while calibration after the
  // measurement is required, whatever the store says.
  p.endDirect = !p.kalNach && s.ReadBool(key, n.flags + "EndDirect", false);
  p.kalAb = s.ReadBool(key, n.flags + "KalAb", true);
  p.naKoS = s.ReadInteger(key, n.flags + "NaKoS", 0);
  p.checkH = s.ReadBool(key, n.flags + "CheckH", true);
}

// Counterpart of ReadStored. A value name changed in only one of the two would silently come back
// as its default.
void WriteStored(SettingsStore& s, const std::string& key, const StoredNames& n,
                 const TSvPreset& p) {
  struct Q {
    int id, pa;
    double ge, ro;
    int st;
  };
  const Q qs[] = {{p.idM1, p.paM1, p.geM1, p.roM1, p.stM1},
                  {p.idM2, p.paM2, p.geM2, p.roM2, p.stM2},
                  {p.idM3, p.paM3, p.geM3, p.roM3, p.stM3}};
  for (int i = 0; i < 3; ++i) {
    const std::string m = fmt::format("{}M{}", n.quantity, i + 1);
    s.WriteInteger(key, m + "Mode", qs[i].id);
    s.WriteInteger(key, m + "Pa", qs[i].pa);
    s.WriteFloat(key, m + "Ge", qs[i].ge);
    s.WriteFloat(key, m + "Ro", qs[i].ro);
    s.WriteInteger(key, m + "S", qs[i].st);
  }
  s.WriteString(key, n.quantity + "Vor", p.vor);
  s.WriteString(key, n.quantity + "infoD", p.InfoD);
  s.WriteString(key, n.quantity + "infoE", p.InfoE);
  s.WriteBool(key, n.flags + "KalNach", p.kalNach);
  // A preset with both endDirect and kalNach set is stored with endDirect false, while p itself
  // stays unchanged.
  s.WriteBool(key, n.endDirectWrite, EffectiveEndDirect(p));
  s.WriteBool(key, n.flags + "KalAb", p.kalAb);
  s.WriteInteger(key, n.flags + "NaKoS", p.naKoS);
  s.WriteBool(key, n.flags + "CheckH", p.checkH);
}

}  // namespace

TSvPresetHandler::TSvPresetHandler(fs::path seachDir, fs::path userFileDir,
                                   OperatorNotices* notices, std::string passPhrase)
    : dirLa(std::move(seachDir)),
      dirLaU(std::move(userFileDir)),
      dinPreset(DinPreset()),
      notices_(notices),
      passPhrase_(passPhrase.empty() ? DefaultPresetPassPhrase() : std::move(passPhrase)) {
  currentPreset = dinPreset;
  userPreset = dinPreset;
  // Must come last, because reading the files uses the pass phrase, the built-in preset and the
  // notices set above.
  ScanForData();
}

void TSvPresetHandler::SetPassPhrase(std::string passPhrase) {
  // An empty phrase selects the default. Presets already in the list are not read again until the
  // next ScanForData.
  passPhrase_ = passPhrase.empty() ? DefaultPresetPassPhrase() : std::move(passPhrase);
}

// Rebuilds the list with the .svl files first and the .sup files after them: two .svl files and
// one .sup file get the ids 0, 1 and 2. Ids and pointers from before the call may no longer match.
bool TSvPresetHandler::ScanForData() {
  aPreset.clear();
  for (const auto& f : FilesWithExtension(dirLa, ".svl")) {
    TSvPreset entry;
    entry.fn = f.string();
    aPreset.push_back(std::move(entry));
  }
  for (const auto& f : FilesWithExtension(dirLaU, ".sup")) {
    TSvPreset entry;
    entry.fn = f.string();
    aPreset.push_back(std::move(entry));
  }
  if (aPreset.empty()) {
    // Without any file the built-in preset becomes entry 0, so the list is never empty; false
    // tells the caller that nothing was found.
    aPreset.push_back(dinPreset);
    return false;
  }
  // The path parameter is a temporary built from entry.fn, so it stays valid while ReadInto
  // replaces the entry.
  for (auto& entry : aPreset) ReadInto(entry, entry.fn);
  return true;
}

int TSvPresetHandler::GetPresetCount() const {
  return static_cast<int>(aPreset.size());
}

bool TSvPresetHandler::IsListId(int presetId) const {
  return presetId >= 0 && presetId < GetPresetCount();
}

// Returns null for an unknown id, and each caller decides on its own fallback. A pointer to a list
// entry holds only until the list is rebuilt.
const TSvPreset* TSvPresetHandler::Find(int presetId) const {
  switch (presetId) {
    case kBuiltInId:
      return &dinPreset;
    case kUserId:
      return &userPreset;
    case kCurrentId:
      return &currentPreset;
    default:
      return IsListId(presetId) ? &aPreset[static_cast<std::size_t>(presetId)] : nullptr;
  }
}

TSvPreset TSvPresetHandler::GetPreset(int presetId) const {
  const TSvPreset* p = Find(presetId);
  // An unknown id yields the built-in preset, so the caller gets usable rules in any case.
  return p ? *p : dinPreset;
}

// Changes memory only. The built-in preset has no branch of its own, and unknown ids are ignored.
void TSvPresetHandler::SetPreset(int presetId, const TSvPreset& newData) {
  if (presetId == kUserId) {
    userPreset = newData;
  } else if (presetId == kCurrentId) {
    currentPreset = newData;
  } else if (IsListId(presetId)) {
    aPreset[static_cast<std::size_t>(presetId)] = newData;
  }
}

void TSvPresetHandler::SetCurrent(int presetId) {
  // Copies the preset, so later changes to the list entry do not reach the current one. An unknown
  // id leaves the current preset as it is.
  if (const TSvPreset* p = Find(presetId)) currentPreset = *p;
}

bool TSvPresetHandler::IsUserPreset(int presetId) const {
  const TSvPreset* p = Find(presetId);
  return p && p->isUser;
}

std::string TSvPresetHandler::GetPresetText(int presetId, int laId) const {
  const TSvPreset* p = Find(presetId);
  // Errors come back as display text, so callers cannot tell them from a real description by type.
  if (!p) return fmt::format("Invalid Preset Id: {}", presetId);
  if (laId == kLangGerman) return p->InfoD;
  if (laId == kLangEnglish) return p->InfoE;
  return fmt::format("Invalid Language Id: {}", laId);
}

std::string TSvPresetHandler::GetVorschrift(int presetId) const {
  const TSvPreset* p = Find(presetId);
  return p ? p->vor : fmt::format("Invalid Preset Id: {}", presetId);
}

std::string TSvPresetHandler::GetInfo(const TSvPreset& preset, int entryId) {
  switch (entryId) {
    case 1: {
      std::string s = LeqQuantityName(preset.idM1);
      if (preset.paM1 == -2) return s + " " + GetLangText(823);
      // Widened to 64 bits because the absolute value of the smallest int does not fit an int.
      // Whole minutes are shown: 1800 gives "30min " with text 121, -300 gives "5min " with text
      // 122, and 90 is cut to 1.
      const std::int64_t minutes = std::llabs(static_cast<std::int64_t>(preset.paM1)) / 60;
      return s + fmt::format("{}min ", minutes) + GetLangText(preset.paM1 <= 0 ? 122 : 121);
    }
    case 2:
      return LeqQuantityName(preset.idM2) +
             fmt::format("{}s", std::llabs(static_cast<std::int64_t>(preset.paM2)));
    case 3:
      return PeakQuantityName(preset.idM3, preset.paM3);
    default:
      return {};
  }
}

std::string TSvPresetHandler::GetInfoById(int presetId, int entryId) const {
  const TSvPreset* p = Find(presetId);
  return p ? GetInfo(*p, entryId) : std::string("---");
}

// Fills entry from the file while keeping entry.fn. A missing file gives the built-in values
// without a notice, a file of another kind leaves the entry untouched, and a failed read gives the
// built-in values and reports the error if there is one.
void TSvPresetHandler::ReadInto(TSvPreset& entry, const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    std::string fn = entry.fn;
    entry = dinPreset;
    entry.fn = std::move(fn);
    return;
  }
  if (PresetFileKindOf(file) == PresetFileKind::Other) return;
  PresetParse read = ReadPresetFile(file, passPhrase_);
  // Set aside because both branches below overwrite the whole struct, including fn.
  std::string fn = entry.fn;
  if (read.preset) {
    entry = std::move(*read.preset);
  } else {
    entry = dinPreset;
    if (read.error) Report(file, *read.error);
  }
  entry.fn = std::move(fn);
}

void TSvPresetHandler::Report(const fs::path& file, const PresetError& error) const {
  if (!notices_) return;
  const int lang = NoticeLanguage();
  const std::string reason = DescribePresetError(error, lang);
  const std::string text =
      lang == kLangGerman
          ? fmt::format(
                "Vorgabedatei \"{}\":\r\n{}.\r\n\r\nFür diesen Eintrag gelten die "
                "eingebauten Werte nach DIN 15905-5. Ersetzen Sie die Datei durch eine "
                "intakte Kopie oder entfernen Sie sie.",
                file.string(), reason)
          : fmt::format(
                "Preset file \"{}\":\r\n{}.\r\n\r\nThis entry uses the built-in values "
                "of DIN 15905-5. Replace the file with an intact copy or remove it.",
                file.string(), reason);
  notices_->Notify(NoticeKind::Warning, GetLangText(404, lang), text);
}

void TSvPresetHandler::LoadUserPreset(const std::string& fn) {
  std::error_code ec;
  // Checked here because ReadInto would reset the user preset to the built-in values if the file
  // were missing. A file that exists but cannot be parsed still does so.
  if (!fs::exists(fn, ec)) return;
  ReadInto(userPreset, fn);
}

Status TSvPresetHandler::SavePresetToFile(const std::string& fn, int presetId) {
  const TSvPreset* p = Find(presetId);
  if (!p) return Status::Fail(fmt::format("Invalid Preset Id: {}", presetId));
  // The user mark goes only into the file; the preset in memory keeps its own flag.
  TSvPreset copy = *p;
  copy.isUser = true;
  const std::string text = PresetToIniText(copy, SystemDecimalSeparator());
  if (auto err = WritePresetFile(fn, text)) {
    const int lang = NoticeLanguage();
    std::string message = GetLangText(917, lang);
    const auto at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, fn);
    message += "\r\n" + DescribePresetError(*err, lang);
    // The failure is both shown and returned, so a caller that displays the Status as well would
    // report it twice.
    if (notices_) notices_->Notify(NoticeKind::Error, GetLangText(847, lang), message);
    return Status::Fail(message);
  }
  return {};
}

std::string TSvPresetHandler::GetPresetDir() const {
  return dirLaU.string();
}

void TSvPresetHandler::GetPresetIntern(const SettingsStore& store, const std::string& repa) {
  // Without the key both presets start from the built-in values, and only the user preset gets its
  // own descriptions.
  if (!store.KeyExists(repa)) {
    currentPreset = dinPreset;
    userPreset = dinPreset;
    userPreset.InfoD = GetLangText(846, kLangGerman);
    userPreset.InfoE = GetLangText(846, kLangEnglish);
    return;
  }
  // These texts apply only when the key exists but a text value is missing. The regulation then
  // reads "DIN15905-5", while a missing key leaves the built-in "DIN 15905-5".
  ReadStored(store, repa, kCurrentNames,
             {"DIN15905-5", "DIN15905-5 (11/2007)", "DIN15905-5 (German Code)"}, currentPreset);
  ReadStored(store, repa, kUserNames,
             {GetLangText(826, NoticeLanguage()), GetLangText(826, kLangGerman),
              GetLangText(826, kLangEnglish)},
             userPreset);
  // Has to be set here because ReadStored does not touch the flag.
  userPreset.isUser = true;
}

void TSvPresetHandler::SavePresetIntern(SettingsStore& store, const std::string& repa) const {
  // Both presets share one key, and the prefixes keep them apart, as in "CM1Pa" and "UM1Pa".
  WriteStored(store, repa, kCurrentNames, currentPreset);
  WriteStored(store, repa, kUserNames, userPreset);
}

}  // namespace sv
