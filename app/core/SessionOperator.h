#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/OperatorNotices.h"
#include "platform/TDateTime.h"

namespace sv {

namespace calibration {
class TKalibrierung;
class TaKorr;
}  // namespace calibration

// The file dialog of a run's start and of a failed save.
struct SaveFileRequest {
  std::string title;   // "Save the report at"
  std::string filter;  // the text table's filter row
  std::string defaultExtension = "svm";
  std::filesystem::path folder;  // the user's measurement folder
  bool overwritePrompt = false;
};

// What the pre-start check window shows.
struct PreStartCheck {
  int fileCheck = 0;  // 0 fine, 1 less than 300 MB free, 2 cannot be created
  std::string saveName;
  std::string eventName;
  std::string locationLine;
  std::vector<std::string> configurationLines;
  std::vector<std::string> errorLines;
  int warningMode = 0;  // 0 fine, 1 calibration too old, 2 no calibration
  bool measureVisible = true;
  std::string measureCaption;
  bool calibrateVisible = false;
};

enum class PreStartAnswer { Cancel = 1, Measure = 2, Calibrate = 3, Options = 4, ProtocolData = 5 };

// The headroom window: its heading and text, and the three limiter texts
// the operator may edit (stored back into the set-up record).
struct HeadroomCheck {
  std::string heading;
  std::string text;
  std::array<std::string, 3> limiterTexts;
};
inline constexpr int kHeadroomMeasureAnyway = 3;

// A calibration's result as the session stores it.
struct CalibrationOutcome {
  double value = 0;  // dB
  TDateTime time = 0;
};

// Everything a measurement session shows to or asks of the operator. The
// program's window implements it with dialogs, the headless monitor answers
// without asking, tests script it.
class SessionOperator : public OperatorNotices {
 public:
  // nullopt: cancelled.
  virtual std::optional<std::string> ChooseSaveFile(const SaveFileRequest& request) = 0;
  virtual PreStartAnswer ShowPreStartCheck(const PreStartCheck& check) = 0;
  // kHeadroomMeasureAnyway measures anyway; `check.limiterTexts` may be edited.
  virtual int ShowHeadroomCheck(HeadroomCheck& check) = 0;
  // The correction-factor assistant; afterwards the set-up record says
  // whether factors exist.
  virtual void RunCorrectionAssistant() {}
  // A calibration result given instead of the wizard (`after`: after a
  // run); nullopt lets the session run the wizard (ShowCalibration).
  virtual std::optional<CalibrationOutcome> RunCalibration(bool after) {
    (void)after;
    return std::nullopt;
  }
  // Shows the calibration wizard until it has closed (its Outcome); the
  // window runs its 250-ms timer. Without a window it stays open, which the
  // session takes as cancelled.
  virtual void ShowCalibration(calibration::TKalibrierung& wizard) { (void)wizard; }
  // Shows the correction-factor wizard until it has closed; without a
  // window it stays open, which the session takes as cancelled.
  virtual void ShowCorrection(calibration::TaKorr& wizard) { (void)wizard; }
  virtual void OpenMeasurementParameters() {}
  virtual void OpenProtocolData() {}
  // The end of a run, before its record is saved: an open hints editor
  // ends and its text goes into the set-up and the run record; with a
  // changed text the operator is asked first, except after stop mode 2 (a
  // lost device), which keeps it.
  virtual void EndHintsEditor(int stopMode) { (void)stopMode; }
};

// Answers in order from queues and records what was asked; a question with
// an empty queue gets the preselected button, a file dialog "cancel", the
// pre-start window "cancel", the headroom window "abandon".
class ScriptedSessionOperator final : public SessionOperator {
 public:
  void Notify(NoticeKind kind, const std::string& caption, const std::string& text) override;
  Answer Ask(NoticeKind kind, const std::string& caption, const std::string& text,
             AnswerChoice choice, Answer preselected) override;
  std::optional<std::string> ChooseSaveFile(const SaveFileRequest& request) override;
  PreStartAnswer ShowPreStartCheck(const PreStartCheck& check) override;
  int ShowHeadroomCheck(HeadroomCheck& check) override;
  void RunCorrectionAssistant() override { ++correctionAssistantRuns; }
  void ShowCorrection(calibration::TaKorr&) override { ++correctionAssistantRuns; }
  std::optional<CalibrationOutcome> RunCalibration(bool after) override;
  void EndHintsEditor(int stopMode) override {
    hintsEditorEnds.push_back(stopMode);
    if (onEndHints) onEndHints(stopMode);
  }

  std::deque<Answer> answers;
  std::deque<std::optional<std::string>> files;
  std::deque<PreStartAnswer> preStartAnswers;
  std::deque<int> headroomAnswers;
  std::deque<CalibrationOutcome> calibrations;

  std::vector<ScriptedNotices::Entry> notices;
  std::vector<SaveFileRequest> fileRequests;
  std::vector<PreStartCheck> preStartChecks;
  std::vector<HeadroomCheck> headroomChecks;
  int correctionAssistantRuns = 0;
  int calibrationRuns = 0;
  std::vector<int> hintsEditorEnds;  // the stop modes EndHintsEditor was called with
  std::function<void(int)> onEndHints;
};

// The operator of a session without a screen (the venue box): every
// message goes to a sink (stderr), every question is answered by its
// preselected button, no dialog is shown (the file comes from the
// settings), the pre-start window is skipped by the auto start.
class HeadlessOperator final : public SessionOperator {
 public:
  using Sink = void (*)(NoticeKind kind, const std::string& caption, const std::string& text);
  explicit HeadlessOperator(Sink sink) : sink_(sink) {}
  // The next question gets this answer instead of its preselected button
  // (the tool's own stop confirms the "Security Check").
  void QueueAnswer(Answer a) { queued_.push_back(a); }
  void Notify(NoticeKind kind, const std::string& caption, const std::string& text) override;
  Answer Ask(NoticeKind kind, const std::string& caption, const std::string& text,
             AnswerChoice choice, Answer preselected) override;
  std::optional<std::string> ChooseSaveFile(const SaveFileRequest&) override {
    return std::nullopt;
  }
  PreStartAnswer ShowPreStartCheck(const PreStartCheck&) override {
    return PreStartAnswer::Measure;
  }
  int ShowHeadroomCheck(HeadroomCheck&) override { return kHeadroomMeasureAnyway; }

 private:
  Sink sink_;
  std::deque<Answer> queued_;
};

}  // namespace sv
