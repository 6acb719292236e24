#include "app/core/LiveStatePublisher.h"

#include <algorithm>

#include "app/core/LiveRegulations.h"
#include "remote/TWebDisplayFeed.h"
#include "texts/LangText.h"

namespace sv {

int LiveState::WorstShownState() const {
  return std::max({shownLeq, shownLeqK, shownPeak});
}

const char* LiveStateName(int state) {
  switch (state) {
    case 0:
      return "normal";
    case 1:
      return "warning";
    case 2:
      return "over";
    default:
      return "";
  }
}

int LiveStatePublisher::Subscribe(Subscriber s) {
  subscribers_.emplace_back(nextId_, std::move(s));
  return nextId_++;
}

void LiveStatePublisher::Unsubscribe(int id) {
  std::erase_if(subscribers_, [id](const auto& e) { return e.first == id; });
}

int LiveStatePublisher::AddProvider(Provider p) {
  providers_.emplace_back(nextId_, std::move(p));
  return nextId_++;
}

void LiveStatePublisher::RemoveProvider(int id) {
  std::erase_if(providers_, [id](const auto& e) { return e.first == id; });
}

void LiveStatePublisher::Publish(LiveState next) {
  next.sequence = last_.sequence + 1;
  const MainDisplayState& d = next.display;
  model_.SetAssignment(d.ids);
  const int language = CurrentLanguage();
  model_.Update(
      d.inputs, d.isFindPeak,
      [&](int id) { return DisplayValueCaption(id, d.captions, language); }, d.blanked);
  next.fields = model_;
  web_.Apply(model_);
  next.web = web_.Table();
  next.rows.clear();
  next.chainHead.clear();
  next.festival.clear();
  next.festivalDe.clear();
  for (const auto& [id, provide] : providers_) provide(next);
  {
    std::lock_guard lock(copyMutex_);
    last_ = std::move(next);
  }
  // A subscriber may subscribe or leave while it is told.
  const auto subscribers = subscribers_;
  for (const auto& [id, tell] : subscribers) tell(last_);
}

LiveState LiveStatePublisher::Copy() const {
  std::lock_guard lock(copyMutex_);
  return last_;
}

void PublishToWebFeed(const LiveState& s, TWebDisplayFeed& feed) {
  feed.Update([&](TWebDisplayState& w) {
    w.fields = s.web;
    w.calibration = s.calibration;
    w.statusMessung = s.activity;
    w.isFindPeak = s.findPeak;
    // The browsers fetch the event name again when the counter moves.
    if (w.statusInfo != s.statusInfo) w.veranstaltung = s.eventName;
    w.statusInfo = s.statusInfo;
    w.numBlocks = s.numBlocks;
    w.chainHead = s.chainHead;
    w.rules.clear();
    for (const LiveRow& r : s.rows) {
      const LiveRowTexts t = FormatLiveRow(r, s.display.inputs.decimalSeparator);
      w.rules.push_back({r.rule, r.criterion, t.value, r.unit, t.remaining, r.state + 1});
    }
    w.allowanceCaption = LiveAllowanceCaption(CurrentLanguage());
    w.festival = s.festival;
    w.festivalDe = s.festivalDe;
  });
}

ArtNetInputs ArtNetInputsOf(const LiveState& s) {
  ArtNetInputs in;
  in.measurementRunning = s.judgedAsRunning;
  in.statusPeak = s.statusPeak;
  in.statusLeq = s.judgedAsRunning ? s.statusLeq : -1;
  in.statusLeqK = s.statusLeqK;
  return in;
}

}  // namespace sv
