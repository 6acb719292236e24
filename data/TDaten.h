#pragma once

// One measurement: the header with every descriptive text, setting, limit,
// calibration, correction and summary value, and the three growable arrays
// of stored values, blocks and events. The measurement file (.svm) is this
// record's image. Also the crash backup of a running measurement (alternating
// header, value and block backup files) and the CSV export of the values.
//
// Thread safety: every operation takes the record's DataSync lock for its own
// access; any thread may call any operation. Readers that need several
// values to agree (a painted graph, a printed protocol) take one Snapshot. Texts in and out are
// UTF-8; they are stored in Windows-1252, cut to the field's capacity.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/DataSync.h"
#include "data/FileAccess.h"
#include "data/records/MeasurementRecords.h"
#include "data/records/WeightingInfo.h"
#include "platform/OperatorNotices.h"
#include "platform/Result.h"
#include "platform/TDateTime.h"

namespace sv {

// Names of the backup files in the backup folder.
inline constexpr const char* kDatenBackupName[2] = {"DatenBackup1.svb", "DatenBackup2.svb"};
inline constexpr const char* kWerteBackupName[2] = {"werteBackup1.svb", "werteBackup2.svb"};
inline constexpr const char* kBlockBackupName[2] = {"BlockBackup1.svb", "BlockBackup2.svb"};
// The events of a running measurement (data/EventBackup.h).
inline constexpr const char* kSmsBackupName[2] = {"SmsBackup1.svb", "SmsBackup2.svb"};

// A level as the CSV export writes it: fixed notation, one decimal, at most
// four significant digits, `decimal` as the decimal separator.
std::string FormatCsvLevel(double v, char decimal);

// Date and time of a stored time stamp in the locale's format; a value
// outside the years 1..9999 (or not a number), as a damaged file may hold,
// is written as the plain number instead.
std::string FormatStoredDateTime(TDateTime t, const FormatSettings& format);

// SVVERSION of this program: (major << 16 | minor) << 32 | (release << 16 | build).
std::int64_t CurrentSvVersion();

// A consistent copy of part of a record, taken under one read lock: the
// header (its counts describe the whole record), a range of values and of
// blocks, and every event.
struct TDatenSnapshot {
  TsaveItHeader9 header;
  int status = 0;
  int firstValue = 0;  // index in the record of values[0]
  std::vector<TSaveIT5> values;
  int firstBlock = 0;  // index in the record of blocks[0]
  std::vector<TBlockDaten5> blocks;
  std::vector<TSMS> events;
};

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
  // the file-format rules for the record's state on failure. A failure says
  // why: NotFound, NoPermission, Damaged (the content failed the format
  // checks and the operator did not reset the record) or TooLarge, with a
  // message naming the file. A damaged file that the operator chose to reset
  // is a success.
  FileStatus LoadFromFile(const std::filesystem::path& FN, bool stateOnly);
  // Loads the image of a measurement file held in memory, as LoadFromFile
  // does (questions included), without ever saving it.
  FileStatus LoadFromBytes(const std::vector<std::uint8_t>& file, bool stateOnly);
  // Writes the measurement file: a temporary file in the same folder is
  // written, flushed to disk and renamed over `FN`, so an older complete
  // file survives any failure. A failure says why (DiskFull, NoPermission,
  // also when `FN` exists and is read-only, NotFound for a missing folder)
  // and names the file.
  FileStatus SaveToFile(const std::filesystem::path& FN);
  // The bytes SaveToFile writes (sets Version, counts and DataSize first).
  std::vector<std::uint8_t> SaveToBytes();
  bool IsCurrentVersion() const;
  bool Loaded() const { return status_.load() == 2; }
  int status() const { return status_.load(); }
  bool noData() const { return noData_; }
  TsaveItHeader9 GetHeader() const;
  void SetDaten(TDaten& Daten);
  void SetHeader(const TsaveItHeader9& header);  // copies and validates
  void CopyTo(TDaten& Target) const;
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

  // The header, values [fromValue, fromValue + valueCount) and blocks
  // [fromBlock, fromBlock + blockCount) under one read lock, each range cut
  // to what the record holds; a negative count means to the end.
  TDatenSnapshot Snapshot(int fromValue = 0, int valueCount = -1, int fromBlock = 0,
                          int blockCount = -1) const;

  // ---- Arrays
  int AddWert(const TSaveIT5& Wert);
  TSaveIT5 GetWert(int id) const;
  int GetWerteAnzahl() const;
  void ClearWerte();
  int AddBlock(const TBlockDaten5& Daten);
  void GetBlock(int id, TBlockDaten5& result) const;
  TBlockDaten5 GetBlock(int id) const;  // out of range: a default block
  int GetNumBlocks() const;
  void ClearBlock();
  void AddSms(const std::string& newText);
  // Appends an event as it was stored (its own time), as a restore does.
  void AddSmsRecord(const TSMS& sms);
  TSMS GetSms(int id) const;
  int GetSmsCount() const;
  void ClearSms();
  bool GetValueAtTime(TSaveIT5& wert, TDateTime zeit) const;
  TDateTime GetRefTime() const;

  // ---- Header accessors
  void SetSoundCard(const std::string& s);
  std::string GetSoundCard() const;
  void SetLocationText(const std::string& s, int Line);
  std::string GetLocationText(int Line) const;
  void SetAdresse(const std::string& s);
  std::string GetAdresse() const;
  void SetPLZ(const std::string& s);
  std::string GetPLZ() const;
  void SetORT(const std::string& s);
  std::string GetORT() const;
  void SetVeranstaltung(const std::string& s);
  std::string GetVeranstaltung() const;
  void SetVeranstalter(const std::string& s);
  std::string GetVeranstalter() const;
  void SetMessFirma(const std::string& s);
  std::string GetMessFirma() const;
  void SetZeitraum(const std::string& s);
  std::string GetZeitraum() const;
  void SetPATeam(const std::string& s);
  std::string GetPATeam() const;
  void SetUnterzeichner(const std::string& s);
  std::string GetUnterzeichner() const;
  void SetPAKontakt(const std::string& s);
  std::string GetPAKontakt() const;
  void SetVorschrift(const std::string& s);
  std::string GetVorschrift() const;
  void SetCalText(const std::string& s, int Line);
  std::string GetCalText(int Line) const;
  void SetLimitText(const std::string& s, int Line);
  std::string GetLimitText(int Line) const;
  void SetKorrImText(const std::string& s, int Line);
  std::string GetKorrImText(int Line) const;
  void SetKorrEText(const std::string& s, int Line);
  std::string GetKorrEText(int Line) const;
  void SetKorrCalcText(const std::string& s, int Line);
  std::string GetKorrCalcText(int Line) const;
  void SetHinweisText(const std::string& s, int Line);
  std::string GetHinweisText(int Line) const;
  void SetPAText(const std::string& s, int Line);
  std::string GetPAText(int Line) const;
  void SetSaveName(const std::string& s);
  std::string GetSaveName() const;
  void SetCopyKalFrom(const std::string& s);
  std::string GetCopyKalFrom() const;
  void SetCopyKorFrom(const std::string& s);
  std::string GetCopyKorFrom() const;
  void SetCopyDataFrom(const std::string& s);
  std::string GetCopyDataFrom() const;
  void SetCopyMode(int v);
  int GetCopyMode() const;
  void SetWarnPeak(int v);
  int GetWarnPeak() const;
  void SetWarnLEQ(int v);
  int GetWarnLEQ() const;
  void SetMaxPeak(int v);
  int GetMaxPeak() const;
  void SetMaxLEQ(int v);
  int GetMaxLEQ() const;
  void SetCFilter(int v);
  int GetCFilter() const;
  void SetLeqFilter(int v);
  int GetLeqFilter() const;
  void SetGraGap(int v);
  int GetGraGap() const;
  void SetGraRange(int v);
  int GetGraRange() const;
  void SetShowLeq(bool on);
  void SetShowLeqK(bool on);
  void SetShowPeak(bool on);
  void GetFlags(bool& leq, bool& leqk, bool& peak) const;
  static std::uint8_t FlagsToByte(bool leq, bool leqk, bool peak);
  void SetLEQDauer(int v);
  int GetLEQDauer(bool preset = false) const;
  void SetLEQKurzDauer(int v);
  int GetLEQKurzDauer(bool preset = false) const;
  void SetPeakWerte(int v);
  int GetPeakWerte() const;
  void SetDrawInterval(int v);
  int GetDrawInterval() const;
  void SetStartTime(TDateTime t);
  TDateTime GetStartTime() const;
  void SetStopTime(TDateTime t);
  TDateTime GetStopTime() const;
  void SetCalTimeVor(TDateTime t);
  TDateTime GetCalTimeVor() const;
  void SetCalTimeNach(TDateTime t);
  TDateTime GetCalTimeNach() const;
  void SetCalValVor(double v);
  double GetCalValVor() const;
  void SetCalValNach(double v);
  double GetCalValNach() const;
  void SetCalArt(int v);
  int GetCalArt() const;
  void ClearCal();
  void SetVMicCal(double val);
  void SetVMicCalTime(TDateTime t);
  TDateTime GetVMicCalDate() const;
  double GetVMicCalVal() const;
  void SetKorrArt(int v);
  int GetKorrArt() const;
  void SetKorrTime(TDateTime t);
  TDateTime GetKorrTime() const;
  void SetKorrPeak(double v);
  double GetKorrPeak() const;
  void SetKorrLEQ(double v);
  double GetKorrLEQ() const;
  void SetKorrFlat(double v);
  double GetKorrFlat() const;
  // The frequency weighting the run measured with, kept in the reserved
  // header integer `RI2` (0, as in every file written before, is the fixed
  // filters).
  void SetWeighting(const WeightingInfo& w);
  WeightingInfo GetWeighting() const;
  void SetRechMax(double v);
  double GetRechMax() const;
  void SetLEQmax(double Value, TDateTime Time);
  void SetPeakMax(double Value, TDateTime Time);
  void SetLEQKmax(double Value, TDateTime Time);
  void GetMaxData(double& LeqVal, double& PeakVal, double& LeqKVal, TDateTime& LeqTime,
                  TDateTime& PeakTime, TDateTime& LeqKTime) const;
  void SetLEQ120(double v);
  double GetLEQ120() const;
  void SetLeqFull(double v);
  double GetLeqFull() const;
  void SetMessDauer(int v);
  bool SetNKS(int NKS);
  int GetNKS() const;
  void SetSVVersion(std::int64_t v);
  std::int64_t GetSVVersion() const;
  void SetForceProt(int s1, int s2, int s3);
  bool ForceProtLeq() const;
  bool ForceProtLeqK() const;
  bool ForceProtPeak() const;
  void SetModusId(int v);
  int GetModusId() const;

  // ---- Derived values
  double GetRealLeqLimit() const;
  double GetRealPeakLimit() const;
  double GetRealLeqWarn() const;
  double GetRealPeakWarn() const;
  TDateTime GetCalTimeAktuell() const;
  double GetCalValAktuell() const;
  double GetMostCurrentCalVal() const;
  double GetCalDif() const;
  bool GetIsInterval() const;
  bool IsLeqFull() const;
  int GetMessDauer() const;
  int GetDauerInMinuten() const;
  std::string GetLEQLabel(int langId) const;
  std::string GetLEQKurzLabel(int langId) const;
  std::string GetPeakLabel() const;
  std::string GetLeqDbLabel() const;
  std::string GetCDBLabel() const;

 private:
  // Runs `f` on the header and arrays under the read lock.
  template <typename F>
  auto Read(F f) const {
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
  mutable DataSync sync_;
  OperatorNotices* notices_ = nullptr;
};

}  // namespace sv
