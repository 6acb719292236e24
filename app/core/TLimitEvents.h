#pragma once

#include <functional>
#include <string>

#include "data/records/MeasurementRecords.h"
#include "platform/TDateTime.h"

namespace sv {

class TDaten;

// One special event as the event list shows it.
struct SpecialEventEntry {
  TDateTime time = 0;  // local
  std::string text;
  bool showIcon = false;
};

// The event list's line of an event: the time (long time format), ": " and
// the text.
std::string EventLine(const SpecialEventEntry& e, const FormatSettings& fs);

// Turns the level engine's limit-state reports (command codes 55, 56, 57)
// into the special events of a run: "Exceed" or "Fall below" and the
// quantity label, stored in the run record while a run is in progress and
// handed to the event list. The main window and the offline analysis both
// drive it. Main thread only.
class TLimitEvents {
 public:
  using Clock = std::function<TDateTime()>;
  // `now` stamps the events (the wall clock unless a simulated one is given).
  explicit TLimitEvents(Clock now = Clock());

  // Receives every event (event list, tray icon).
  std::function<void(const SpecialEventEntry&)> onEvent;
  // Each event as the run record holds it once stored (the run's hash
  // chain is fed from here).
  std::function<void(const TSMS&)> onRecorded;
  // The event recorder: `start` true starts or re-triggers it (an excess
  // during a run with recording on), false only re-triggers a running one.
  std::function<void(bool start)> onRecorder;

  // Start of a run: the record that receives the events, the labels taken
  // now (the Leq window label with mode, the peak quantity name), whether
  // the run has a fixed raster, whether limit violations are recorded as
  // audio. All three states become unknown.
  void BeginRun(TDaten* runRecord, std::string leqLabel, std::string peakLabel, bool fixedRaster,
                bool recordAudio);
  void EndRun();
  bool Running() const { return running_; }
  // Recording of limit violations switched on or off, also during a run:
  // the next excess follows the switch.
  void SetRecordAudio(bool on) { recordAudio_ = on; }

  // Labels outside a run (peak events are raised also while idle).
  void SetLabels(std::string leqLabel, std::string peakLabel);

  void OnLeqState(int state);   // code 57
  void OnPeakState(int state);  // code 55
  void OnLeqKState(int state);  // code 56

  // During a run the text goes into the run record, stamped with the
  // clock the events are stamped with; every event goes to onEvent. Errors
  // inside are swallowed.
  void SpecialEvent(const std::string& text, bool showIcon);

  int statusLeq() const { return statusLeq_; }
  int statusPeak() const { return statusPeak_; }
  int statusLeqK() const { return statusLeqK_; }

 private:
  Clock now_;
  TDaten* record_ = nullptr;
  bool running_ = false;
  bool fixedRaster_ = true;
  bool recordAudio_ = false;
  std::string leqLabel_, peakLabel_;
  int statusLeq_ = -1, statusPeak_ = -1, statusLeqK_ = -1;
};

}  // namespace sv
