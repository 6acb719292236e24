#pragma once

// One measurement: the header with every descriptive text, setting, limit,
// calibration, correction and summary value, and the three growable arrays
// of stored values, blocks and events. The measurement file (.svm) is this
// record's image. Also the crash backup of a running measurement (alternating
// header, value and block backup files) and the CSV export of the values.
//
// Thread safety: every operation takes the record's DataSync lock for its own
// access; any thread may call any operation. Texts in and out are UTF-8;
// they are stored in Windows-1252, cut to the field's capacity.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/DataSync.h"
#include "data/records/MeasurementRecords.h"
#include "platform/OperatorNotices.h"
#include "platform/Result.h"
#include "platform/TDateTime.h"

namespace sv {

// Names of the backup files in the backup folder.
inline constexpr const char* kDatenBackupName[2] = {"DatenBackup1.svb", "DatenBackup2.svb"};
inline constexpr const char* kWerteBackupName[2] = {"werteBackup1.svb", "werteBackup2.svb"};
inline constexpr const char* kBlockBackupName[2] = {"BlockBackup1.svb", "BlockBackup2.svb"};

// A level as the CSV export writes it: fixed notation, one decimal, at most
// four significant digits, `decimal` as the decimal separator.
std::string FormatCsvLevel(double v, char decimal);

// Date and time of a stored time stamp in the locale's format; a value
// outside the years 1..9999 (or not a number), as a damaged file may hold,
// is written as the plain number instead.
std::string FormatStoredDateTime(TDateTime t, const FormatSettings& format);

// SVVERSION of this program: (major << 16 | minor) << 32 | (release << 16 | build).
std::int64_t CurrentSvVersion();

class TDaten {
 public:
  // An empty record with the defaults of InitValues (status 0).
  TDaten();
  // A record holding a copy of `Header`, with empty arrays and counts
  // (status 1).
  explicit TDaten(const TsaveItHeader9& Header);
  TDaten(const TDaten&) = delete;
  TDaten& operator=(const TDaten&) = delete;

  // Where the record's questions to the operator go (converting an old file,
  // resetting an invalid one, overwriting a CSV file). Without one, every
  // question gets its preselected answer (No). Not owned.
  void SetNotices(OperatorNotices* notices) { notices_ = notices; }

  // ---- Whole-record operations
  void InitValues();
  // Loads a measurement file (any supported version). Never throws; see
  // the file-format rules for the result and the record's state on failure.
  bool LoadFromFile(const std::filesystem::path& FN, bool stateOnly);
  // Loads the image of a measurement file held in memory, as LoadFromFile
  // does (questions included), without ever saving it.
  bool LoadFromBytes(const std::vector<std::uint8_t>& file, bool stateOnly);
  // Writes the measurement file: a temporary file in the same folder is
  // written, flushed to disk and renamed over `FN`, so an older complete
  // file survives any failure. False when the file cannot be written (also
  // when `FN` exists and is read-only).
  bool SaveToFile(const std::filesystem::path& FN);
  // The bytes SaveToFile writes (sets Version, counts and DataSize first).
  std::vector<std::uint8_t> SaveToBytes();
  bool IsCurrentVersion();
  bool Loaded() const { return status_.load() == 2; }
  int status() const { return status_.load(); }
  bool noData() const { return noData_; }
  TsaveItHeader9 GetHeader();
  void SetDaten(TDaten& Daten);
  void SetHeader(const TsaveItHeader9& header);  // copies and validates
  void CopyTo(TDaten& Target);
  void ValidateHeader();

  // ---- Crash backup of a running measurement
  // Prepares the backup folder for a new run; false when a header backup
  // could not be written (the run can go on, but is not crash-safe).
  bool StartMessung(const std::filesystem::path& BackUpPfad);
  bool SecSave(bool saveBlock);
  // Saves the record to GetSaveName() unless that file is already
  // read-only, then makes the file read-only. False when it could not be
  // written.
  bool EndMessung();
  const std::filesystem::path& BUP() const { return BUP_; }
  bool IsDirty() const { return saveDaten_.load(); }

  // ---- CSV export of the stored values. Result: true when written, false
  // when not written (no values, or the operator declined to overwrite);
  // a failure names the file.
  Result<bool> SaveAsCSV(const std::filesystem::path& Datei, char Trenner, char DezimalPunkt,
                         bool UseHeader, bool wLeq, bool wLeqK, bool wPeak,
                         const FormatSettings& format = FormatSettings::System());

  // ---- Arrays
  int AddWert(const TSaveIT5& Wert);
  TSaveIT5 GetWert(int id);
  int GetWerteAnzahl();
  void ClearWerte();
  int AddBlock(const TBlockDaten5& Daten);
  void GetBlock(int id, TBlockDaten5& result);
  TBlockDaten5 GetBlock(int id);  // out of range: a default block
  int GetNumBlocks();
  void ClearBlock();
  void AddSms(const std::string& newText);
  TSMS GetSms(int id);
  int GetSmsCount();
  void ClearSms();
  bool GetValueAtTime(TSaveIT5& wert, TDateTime zeit);
  TDateTime GetRefTime();

  // ---- Header accessors
  void SetSoundCard(const std::string& s);
  std::string GetSoundCard();
  void SetLocationText(const std::string& s, int Line);
  std::string GetLocationText(int Line);
  void SetAdresse(const std::string& s);
  std::string GetAdresse();
  void SetPLZ(const std::string& s);
  std::string GetPLZ();
  void SetORT(const std::string& s);
  std::string GetORT();
  void SetVeranstaltung(const std::string& s);
  std::string GetVeranstaltung();
  void SetVeranstalter(const std::string& s);
  std::string GetVeranstalter();
  void SetMessFirma(const std::string& s);
  std::string GetMessFirma();
  void SetZeitraum(const std::string& s);
  std::string GetZeitraum();
  void SetPATeam(const std::string& s);
  std::string GetPATeam();
  void SetUnterzeichner(const std::string& s);
  std::string GetUnterzeichner();
  void SetPAKontakt(const std::string& s);
  std::string GetPAKontakt();
  void SetVorschrift(const std::string& s);
  std::string GetVorschrift();
  void SetCalText(const std::string& s, int Line);
  std::string GetCalText(int Line);
  void SetLimitText(const std::string& s, int Line);
  std::string GetLimitText(int Line);
  void SetKorrImText(const std::string& s, int Line);
  std::string GetKorrImText(int Line);
  void SetKorrEText(const std::string& s, int Line);
  std::string GetKorrEText(int Line);
  void SetKorrCalcText(const std::string& s, int Line);
  std::string GetKorrCalcText(int Line);
  void SetHinweisText(const std::string& s, int Line);
  std::string GetHinweisText(int Line);
  void SetPAText(const std::string& s, int Line);
  std::string GetPAText(int Line);
  void SetSaveName(const std::string& s);
  std::string GetSaveName();
  void SetCopyKalFrom(const std::string& s);
  std::string GetCopyKalFrom();
  void SetCopyKorFrom(const std::string& s);
  std::string GetCopyKorFrom();
  void SetCopyDataFrom(const std::string& s);
  std::string GetCopyDataFrom();
  void SetCopyMode(int v);
  int GetCopyMode();
  void SetWarnPeak(int v);
  int GetWarnPeak();
  void SetWarnLEQ(int v);
  int GetWarnLEQ();
  void SetMaxPeak(int v);
  int GetMaxPeak();
  void SetMaxLEQ(int v);
  int GetMaxLEQ();
  void SetCFilter(int v);
  int GetCFilter();
  void SetLeqFilter(int v);
  int GetLeqFilter();
  void SetGraGap(int v);
  int GetGraGap();
  void SetGraRange(int v);
  int GetGraRange();
  void SetShowLeq(bool on);
  void SetShowLeqK(bool on);
  void SetShowPeak(bool on);
  void GetFlags(bool& leq, bool& leqk, bool& peak);
  static std::uint8_t FlagsToByte(bool leq, bool leqk, bool peak);
  void SetLEQDauer(int v);
  int GetLEQDauer(bool preset = false);
  void SetLEQKurzDauer(int v);
  int GetLEQKurzDauer(bool preset = false);
  void SetPeakWerte(int v);
  int GetPeakWerte();
  void SetDrawInterval(int v);
  int GetDrawInterval();
  void SetStartTime(TDateTime t);
  TDateTime GetStartTime();
  void SetStopTime(TDateTime t);
  TDateTime GetStopTime();
  void SetCalTimeVor(TDateTime t);
  TDateTime GetCalTimeVor();
  void SetCalTimeNach(TDateTime t);
  TDateTime GetCalTimeNach();
  void SetCalValVor(double v);
  double GetCalValVor();
  void SetCalValNach(double v);
  double GetCalValNach();
  void SetCalArt(int v);
  int GetCalArt();
  void ClearCal();
  void SetVMicCal(double val);
  void SetVMicCalTime(TDateTime t);
  TDateTime GetVMicCalDate();
  double GetVMicCalVal();
  void SetKorrArt(int v);
  int GetKorrArt();
  void SetKorrTime(TDateTime t);
  TDateTime GetKorrTime();
  void SetKorrPeak(double v);
  double GetKorrPeak();
  void SetKorrLEQ(double v);
  double GetKorrLEQ();
  void SetKorrFlat(double v);
  double GetKorrFlat();
  void SetRechMax(double v);
  double GetRechMax();
  void SetLEQmax(double Value, TDateTime Time);
  void SetPeakMax(double Value, TDateTime Time);
  void SetLEQKmax(double Value, TDateTime Time);
  void GetMaxData(double& LeqVal, double& PeakVal, double& LeqKVal, TDateTime& LeqTime,
                  TDateTime& PeakTime, TDateTime& LeqKTime);
  void SetLEQ120(double v);
  double GetLEQ120();
  void SetLeqFull(double v);
  double GetLeqFull();
  void SetMessDauer(int v);
  bool SetNKS(int NKS);
  int GetNKS();
  void SetSVVersion(std::int64_t v);
  std::int64_t GetSVVersion();
  void SetForceProt(int s1, int s2, int s3);
  bool ForceProtLeq();
  bool ForceProtLeqK();
  bool ForceProtPeak();
  void SetModusId(int v);
  int GetModusId();

  // ---- Derived values
  double GetRealLeqLimit();
  double GetRealPeakLimit();
  double GetRealLeqWarn();
  double GetRealPeakWarn();
  TDateTime GetCalTimeAktuell();
  double GetCalValAktuell();
  double GetMostCurrentCalVal();
  double GetCalDif();
  bool GetIsInterval();
  bool IsLeqFull();
  int GetMessDauer();
  int GetDauerInMinuten();
  std::string GetLEQLabel(int langId);
  std::string GetLEQKurzLabel(int langId);
  std::string GetPeakLabel();
  std::string GetLeqDbLabel();
  std::string GetCDBLabel();

 private:
  // Runs `f` on the header and arrays under the read lock.
  template <typename F>
  auto Read(F f) {
    DataSync::ReadGuard g(sync_);
    return f();
  }
  // Runs `f` under the write lock; `dirty` marks the header as changed since
  // the last header backup.
  template <typename F>
  auto Write(F f, bool dirty = false) {
    DataSync::WriteGuard g(sync_);
    if (dirty) saveDaten_ = true;
    return f();
  }
  void InitValuesLocked();
  void ValidateHeaderLocked();
  bool LoadImage(const std::vector<std::uint8_t>& file, const std::filesystem::path& FN,
                 bool stateOnly, bool& saveConverted);
  void FinishLoad();
  bool ConvertOldVersion(int version, const std::vector<std::uint8_t>& file, bool stateOnly);
  Answer AskOperator(NoticeKind kind, const std::string& caption, const std::string& text,
                     Answer preselected);

  TsaveItHeader9 DatenLatch;
  std::vector<TSaveIT5> aW5;
  std::vector<TBlockDaten5> aB5;
  std::vector<TSMS> aSms;

  std::filesystem::path BUP_;
  std::atomic<int> status_{0};
  int blockSaveID = 1;
  int werteSaveID = 1;
  int datenSaveId = 1;
  std::array<int, 2> firstWertToSave{0, 0};
  int lastSavedBlock = -1;
  std::atomic<bool> saveDaten_{false};
  bool noData_ = false;
  DataSync sync_;
  OperatorNotices* notices_ = nullptr;
};

}  // namespace sv
