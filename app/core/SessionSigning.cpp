// The run's record as proof: the hash chain fed as records are stored, the
// crash backup of the events beside the record's, the chain's heads
// published once a backup holds every record they cover (so a file
// restored after a crash continues every head published before it), and
// the signatures of the files a run ends in.

#include "app/core/MeasurementSession.h"

#include <fmt/format.h>

#include "app/core/FileSigning.h"
#include "app/core/TRunRecorder.h"
#include "data/TDaten.h"
#include "engine/TWertCreate.h"
#include "signing/Encoding.h"
#include "texts/LangText.h"

namespace sv {

void MeasurementSession::WireRecorder() {
  recorder_->onValueStored = [this](const TSaveIT5& v) {
    if (chain_) chain_->AddValue(v);
  };
  recorder_->onBlockStored = [this](const TBlockDaten5& b) {
    if (chain_) chain_->AddBlock(b);
  };
}

void MeasurementSession::BeginRunChain() {
  eventBackup_.Start(folders_.basisPfad);
  // The header as the run starts: what h0 is made of is never changed
  // while it records.
  chain_ = std::make_unique<signing::LiveChain>(protDaten_->GetHeader());
  heldHeads_.clear();
  chainHead_.clear();
}

void MeasurementSession::AdvanceRunChain() {
  if (!chain_) return;
  chain_->Advance(NowLocal());
  for (const auto& h : chain_->TakeBlockHeads()) heldHeads_.push_back(h);
}

void MeasurementSession::ChainTimer() {
  if (!chain_ || !runPrepared_ || !MeasurementRunning_.load()) return;
  AdvanceRunChain();
  if (!heldHeads_.empty()) BackUpRun(true);
}

void MeasurementSession::BackUpRun(bool force) {
  AdvanceRunChain();
  const int interval = SetupData_->GetDrawInterval() > 0 ? SetupData_->GetDrawInterval() : 10;
  const TDateTime now = NowLocal();
  const bool due = force || !heldHeads_.empty() || recorder_->BackupDue(now, interval);
  const bool written = recorder_->CrashBackup(now, due ? 0 : interval,
                                              engine_->Werte().GetLeq120(),
                                              engine_->Werte().GetLeqFull());
  if (!due) return;
  const bool events = eventBackup_.Save(*protDaten_);
  // A head is published only once a backup holds its records; one that
  // failed keeps them for the next.
  if (written && events) PublishHeldHeads();
}

void MeasurementSession::FinishRunChain() {
  if (!chain_) return;
  chain_->Finish();
  for (const auto& h : chain_->TakeBlockHeads()) heldHeads_.push_back(h);
  // The end window may stay open for long: the backup holds the whole run
  // until the file is written.
  const bool written = protDaten_->SecSave(true);
  const bool events = eventBackup_.Save(*protDaten_);
  if (written && events) PublishHeldHeads();
}

void MeasurementSession::PublishHeldHeads() {
  if (heldHeads_.empty()) return;
  for (const auto& h : heldHeads_) {
    // h_i as the chain has it now: a record that came late meanwhile and
    // went before the block changed it, and what is published must be what
    // the file will give.
    const signing::Digest head = chain_ ? chain_->At(h.i) : h.head;
    chainHead_ = signing::ChainHeadLine(h.i, head);
    log_.Note(chainHead_);
    if (parts_.view) parts_.view->ChainHeadPublished(chainHead_);
    if (chainHeadListener_) chainHeadListener_(h.blockIndex, h.i, signing::ToHex(head));
  }
  heldHeads_.clear();
  if (parts_.view) parts_.view->LogChanged();
}

void MeasurementSession::SignRunFiles(const std::vector<std::filesystem::path>& files) {
  if (parts_.keyFolder.empty()) return;
  const int language = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  bool logged = false;
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::filesystem::path& file = files[k];
    FileSigning s = SignFinishedFile(file, parts_.signOrigin, parts_.keyFolder, language);
    if (!s.keyNote.empty()) lastSave_.keyNote = s.keyNote;
    if (s.ok) {
      if (file == lastSave_.file) {
        lastSave_.sidecar = s.sidecar;
        lastSave_.keyId = s.keyId;
      }
      log_.Add(s.message);
      logged = true;
      continue;
    }
    // The file is saved as always; the operator learns that it is unsigned.
    // Without the key none of the files can be: one message names them all.
    const bool rest = s.keyProblem && k + 1 < files.size();
    for (std::size_t j = k + 1; rest && j < files.size(); ++j)
      s.message += fmt::format(fmt::runtime(language == kLangGerman
                                                ? " Auch \"{}\" ist nicht signiert."
                                                : " \"{}\" is not signed either."),
                               files[j].string());
    if (lastSave_.signFailure.empty()) lastSave_.signFailure = s.message;
    SpecialEvent(s.message, true);
    parts_.op->Notify(NoticeKind::Warning, UnsignedCaption(language), s.message);
    if (rest) break;
  }
  if (logged && parts_.view) parts_.view->LogChanged();
}

}  // namespace sv
