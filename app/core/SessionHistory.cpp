// The run's second-by-second history and the regulations watched live: the
// engine's second summaries are drained on the main thread at the rhythm of
// the live values (every 125 ms; the engine's queue holds 1,024 seconds),
// turned into rows once, and handed to the history's writer thread and to
// the live allowances.

#include "app/core/MeasurementSession.h"

#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "app/core/LiveRegulations.h"
#include "app/core/RunHistory.h"
#include "audio/AudioMaster.h"
#include "data/FileAccess.h"
#include "data/TDaten.h"
#include "data/TSvPresetHandler.h"
#include "engine/TCalcer.h"
#include "engine/TWertCreate.h"
#include "history/HistoryBackup.h"
#include "history/HistoryFile.h"
#include "regulations/BuiltInRules.h"
#include "regulations/RulesFile.h"
#include "texts/LangText.h"

namespace sv {
namespace {

std::int64_t UnixMs(TDateTime utc) {
  return std::llround(DateTimeToUnix(utc) * 1000.0);
}

// The program option's ids that name a built-in rule, in its order.
std::vector<regulations::Rule> WatchedBuiltInRules(const std::string& ids) {
  std::vector<regulations::Rule> out;
  for (const std::string& id : regulations::SplitRuleIds(ids)) {
    if (const regulations::Rule* r = regulations::FindBuiltInRule(id)) {
      bool twice = false;
      for (const auto& have : out) twice = twice || have.id == r->id;
      if (!twice) out.push_back(*r);
    }
  }
  return out;
}

}  // namespace

void MeasurementSession::WatchRules(std::vector<regulations::Rule> rules) {
  rulesExplicit_ = true;
  regulations_->Watch(std::move(rules));
  if (parts_.liveAsRunning && !MeasurementRunning_.load()) RestartRegulations(false);
}

void MeasurementSession::RestartRegulations(bool forRun) {
  if (!rulesExplicit_) regulations_->Watch(WatchedBuiltInRules(options_.watchedRules));
  const TDaten& d = forRun ? *protDaten_ : *SetupData_;
  std::optional<std::int64_t> end;
  if (forRun && runDurationMin_ > 0)
    end = UnixMs(parts_.clock().utc) / 1000 + static_cast<std::int64_t>(runDurationMin_) * 60;
  regulations_->Restart(d.GetKorrLEQ(), d.GetKorrPeak(), end);
}

void MeasurementSession::DrainSeconds() {
  TCalcer& calcer = engine_->Calcer();
  const bool live = regulations_->Active();
  const double cal = history_->Active() ? secondsCalDb_
                     : reFullScale_     ? 0.0
                                        : SetupData_->GetMostCurrentCalVal();
  SecondSummary s;
  while (calcer.PopSecond(s)) {
    if (!s.Complete() || (!live && !history_->Active())) continue;
    const history::HistoryRow row = HistoryRowOf(s, cal);
    history_->Take(row, true);
    if (live) regulations_->Feed(row);
  }
  if (auto failure = history_->TakeFailure()) TellHistoryProblem(*failure);
}

void MeasurementSession::BeginRunHistory() {
  // Seconds summarised before the start are not the run's.
  SecondSummary stale;
  while (engine_->Calcer().PopSecond(stale)) {
  }
  RestartRegulations(true);
  if (!parts_.writeHistory || !runPrepared_) return;
  const TDaten& d = *protDaten_;
  secondsCalDb_ = reFullScale_ ? 0.0 : d.GetMostCurrentCalVal();
  const std::int64_t startMs = UnixMs(parts_.clock().utc);
  history::HistoryRunInfo info;
  history::SetStartInThisZone(info, startMs / 1000);
  info.sampleRate = audio_->SampleRate();
  info.weighting = std::string(
      WeightingName(EffectiveWeighting(WeightingOption(options_.weighting), audio_->SampleRate())));
  info.calibrationDb = secondsCalDb_;
  info.korrLeqDb = d.GetKorrLEQ();
  info.korrPeakDb = d.GetKorrPeak();
  info.channel = audio_->sound_label();
  const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  info.preset = presets_->GetPresetText(TSvPresetHandler::kCurrentId, lang);
  info.measurementFile = std::filesystem::path(d.GetSaveName()).filename().string();
  // Beside the crash backup while the run goes on; at its end it follows
  // the file.
  history_->Begin(history::HistoryBackupPath(folders_.basisPfad), info, startMs);
  if (auto failure = history_->TakeFailure()) TellHistoryProblem(*failure);
}

void MeasurementSession::EndRunSeconds() {
  history_->SetEnd(UnixMs(parts_.clock().utc));
  DrainSeconds();
  if (!parts_.liveAsRunning) regulations_->Stop();
}

void MeasurementSession::SettleRunHistory(bool saved) {
  if (!history_->Active()) return;
  // The history goes with the file that holds the run: the saved file, else
  // the emergency copy; with neither it stays beside the crash backup, which
  // the next start secures with it.
  std::filesystem::path home;
  if (saved)
    home = lastSave_.file;
  else if (!lastSave_.emergencyCopy.empty())
    home = lastSave_.emergencyCopy;
  DrainSeconds();
  if (!home.empty()) history_->SetRunKey("measurement_file", home.filename().string());
  history_->SetRunKey("weighting", std::string(WeightingName(protDaten_->GetWeighting().kind)));
  Status st = history_->Settle(home);
  // A forced end keeps an emergency copy beside the saved file: it gets the
  // history too, so either file can be judged.
  if (st && saved && !lastSave_.emergencyCopy.empty())
    st = history_->CopyBeside(lastSave_.emergencyCopy);
  if (st && saved && options_.makeReadOnly) MakeReadOnly(history_->Path());
  if (!st)
    TellHistoryProblem(fmt::format("The run's history could not be completed: {}", st.error()));
  else if (auto failure = history_->TakeFailure())
    TellHistoryProblem(*failure);
}

void MeasurementSession::TellHistoryProblem(const std::string& text) {
  if (parts_.historyProblem) {
    parts_.historyProblem(text);
    return;
  }
  SpecialEvent(text, true);
}

}  // namespace sv
