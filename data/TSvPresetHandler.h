#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/PresetFile.h"
#include "data/TSvPreset.h"
#include "platform/Result.h"

namespace sv {

class OperatorNotices;
class SettingsStore;

// Keeps the built-in preset, the file presets, the current preset (rules the
// next measurement) and the user preset (edited in the measurement options),
// reads and writes preset files and keeps current and user preset in the
// settings. Main thread only.
//
// Preset ids: -3 built-in, -2 user, -1 current, 0 .. GetPresetCount()-1 the
// file presets in list order. Invalid ids never fail: getters return the
// documented texts (or the built-in preset), setters do nothing.
class TSvPresetHandler {
 public:
  static constexpr int kBuiltInId = -3;
  static constexpr int kUserId = -2;
  static constexpr int kCurrentId = -1;

  // `seachDir` holds the shipped sealed files (".svl"), `userFileDir` the user
  // files (".sup"). Problems with files are told to `notices` when given;
  // `passPhrase` opens the sealed files. Runs ScanForData.
  TSvPresetHandler(std::filesystem::path seachDir, std::filesystem::path userFileDir,
                   OperatorNotices* notices = nullptr, std::string passPhrase = {});

  // Rebuilds the file presets: the ".svl" files of the shipped folder first,
  // then the ".sup" files of the user folder, each group ordered by name
  // without regard to case. With no files the list holds one copy of the
  // built-in preset and the result is false. A file that cannot be used keeps
  // the built-in values (its `fn` stays) and is reported.
  bool ScanForData();
  int GetPresetCount() const;

  // A copy of the preset; an invalid id gives the built-in preset.
  TSvPreset GetPreset(int presetId) const;
  // Replaces the user (-2) or current (-1) preset or a list entry; other ids,
  // the built-in preset among them, are ignored.
  void SetPreset(int presetId, const TSvPreset& newData);
  // Current preset := copy of the preset `presetId`; invalid ids are ignored.
  void SetCurrent(int presetId);
  bool IsUserPreset(int presetId) const;
  // InfoD for language 1, InfoE for language 2; "Invalid Language Id: <id>"
  // for other languages, "Invalid Preset Id: <id>" for invalid presets.
  std::string GetPresetText(int presetId, int laId) const;
  // The regulation; "Invalid Preset Id: <id>" for invalid presets.
  std::string GetVorschrift(int presetId) const;
  // Summary line 1 (long-term Leq), 2 (short-term Leq) or 3 (peak), in the
  // current language; other entries give "".
  static std::string GetInfo(const TSvPreset& preset, int entryId);
  // GetInfo of a preset; "---" for invalid ids.
  std::string GetInfoById(int presetId, int entryId) const;

  // Reads an existing ".sup" or ".svl" file into the user preset; other
  // extensions leave it unchanged, a missing file does nothing.
  void LoadUserPreset(const std::string& fn);
  // Writes the preset as a user file (always marked as user preset, numbers
  // in the locale's general format). Invalid ids write nothing. A failure is
  // reported and returned.
  Status SavePresetToFile(const std::string& fn, int presetId);
  std::string GetPresetDir() const;

  // Read or write current and user preset as values of the settings key
  // `repa`. A missing key gives the built-in preset for both, the user
  // preset named "User preset: " in both languages.
  void GetPresetIntern(const SettingsStore& store, const std::string& repa);
  void SavePresetIntern(SettingsStore& store, const std::string& repa) const;

  void SetPassPhrase(std::string passPhrase);

 private:
  bool IsListId(int presetId) const;
  const TSvPreset* Find(int presetId) const;
  // Reads `file` into `entry`; a missing file gives the built-in values, a
  // file of another kind leaves the entry as it is.
  void ReadInto(TSvPreset& entry, const std::filesystem::path& file);
  void Report(const std::filesystem::path& file, const PresetError& error) const;

  std::vector<TSvPreset> aPreset;
  std::filesystem::path dirLa;
  std::filesystem::path dirLaU;
  TSvPreset currentPreset;
  TSvPreset userPreset;
  TSvPreset dinPreset;
  OperatorNotices* notices_;
  std::string passPhrase_;
};

}  // namespace sv
