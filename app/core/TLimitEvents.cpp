#include "app/core/TLimitEvents.h"

#include "data/TDaten.h"
#include "texts/LangText.h"

namespace sv {
namespace {

constexpr int kRowExceed = 896;
constexpr int kRowFallBelow = 897;
constexpr int kOver = 2;

}  // namespace

std::string EventLine(const SpecialEventEntry& e, const FormatSettings& fs) {
  return FormatLongTime(e.time, fs) + ": " + e.text;
}

TLimitEvents::TLimitEvents(Clock now) : now_(now ? std::move(now) : Clock([] { return Now(); })) {}

void TLimitEvents::BeginRun(TDaten* runRecord, std::string leqLabel, std::string peakLabel,
                            bool fixedRaster, bool recordAudio) {
  record_ = runRecord;
  leqLabel_ = std::move(leqLabel);
  peakLabel_ = std::move(peakLabel);
  fixedRaster_ = fixedRaster;
  recordAudio_ = recordAudio;
  // With -1 as the old state, a first report of kOver counts as an excess, while a first lower
  // state raises no event.
  statusLeq_ = statusPeak_ = statusLeqK_ = -1;
  running_ = true;
}

void TLimitEvents::EndRun() {
  // The record pointer stays set; running_ alone keeps SpecialEvent from writing to it.
  running_ = false;
}

void TLimitEvents::SetLabels(std::string leqLabel, std::string peakLabel) {
  leqLabel_ = std::move(leqLabel);
  peakLabel_ = std::move(peakLabel);
}

void TLimitEvents::SpecialEvent(const std::string& text, bool showIcon) {
  try {
    const TDateTime now = now_();
    if (running_ && record_) {
      TSMS sms;
      sms.zeitpunkt = now;
      sms.meldung.SetUtf8(text);
      record_->AddSmsRecord(sms);
      if (onRecorded) onRecorded(sms);
    }
    if (onEvent) onEvent(SpecialEventEntry{now, text, showIcon});
  } catch (...) {
  }
}

void TLimitEvents::OnLeqState(int state) {
  if (state == statusLeq_) return;
  const int old = statusLeq_;
  statusLeq_ = state;
  if (old == kOver) {
    if (onRecorder) onRecorder(false);
    // With a fixed raster the fall below is not announced, though the recorder is still signalled.
    if (!fixedRaster_ && running_) {
      SpecialEvent(GetLangText(kRowFallBelow) + " " + leqLabel_, false);
    }
  } else if (state == kOver) {
    if (running_) {
      SpecialEvent(GetLangText(kRowExceed) + " " + leqLabel_, true);
      if (recordAudio_ && onRecorder) onRecorder(true);
    }
  }
}

void TLimitEvents::OnPeakState(int state) {
  if (state == statusPeak_) return;
  const int old = statusPeak_;
  statusPeak_ = state;
  if (old == kOver && state < kOver) {
    if (onRecorder) onRecorder(false);
    SpecialEvent(GetLangText(kRowFallBelow) + " " + peakLabel_, false);
  } else if (state == kOver) {
    SpecialEvent(GetLangText(kRowExceed) + " " + peakLabel_, true);
    if (running_ && recordAudio_ && onRecorder) onRecorder(true);
  }
}

void TLimitEvents::OnLeqKState(int state) {
  // Kept for statusLeqK() only; no event follows.
  statusLeqK_ = state;
}

}  // namespace sv
