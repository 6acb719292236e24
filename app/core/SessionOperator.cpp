/*
 * Two operators that answer a session's questions without dialogs. The scripted one keeps a record
 * of what it was asked and takes the front of the queue for that kind of question, with a fixed or
 * preselected answer when it is empty. The headless one passes texts to a sink and returns the
 * preselected button unless an answer was queued.
 */
#include "app/core/SessionOperator.h"

namespace sv {

void ScriptedSessionOperator::Notify(NoticeKind kind, const std::string& caption,
                                     const std::string& text) {
  notices.push_back({kind, caption, text, false, Answer::Ok});
}

Answer ScriptedSessionOperator::Ask(NoticeKind kind, const std::string& caption,
                                    const std::string& text, AnswerChoice, Answer preselected) {
  Answer a = preselected;
  if (!answers.empty()) {
    a = answers.front();
    answers.pop_front();
  }
  // Recorded once the answer is chosen, so the entry holds what was really returned.
  notices.push_back({kind, caption, text, true, a});
  return a;
}

std::optional<std::string> ScriptedSessionOperator::ChooseSaveFile(const SaveFileRequest& r) {
  fileRequests.push_back(r);
  if (files.empty()) return std::nullopt;
  auto f = files.front();
  files.pop_front();
  return f;
}

PreStartAnswer ScriptedSessionOperator::ShowPreStartCheck(const PreStartCheck& check) {
  preStartChecks.push_back(check);
  if (preStartAnswers.empty()) return PreStartAnswer::Cancel;
  const PreStartAnswer a = preStartAnswers.front();
  preStartAnswers.pop_front();
  return a;
}

int ScriptedSessionOperator::ShowHeadroomCheck(HeadroomCheck& check) {
  headroomChecks.push_back(check);
  // 1 differs from kHeadroomMeasureAnyway (3), so an empty queue does not let the measurement go
  // on.
  if (headroomAnswers.empty()) return 1;
  const int a = headroomAnswers.front();
  headroomAnswers.pop_front();
  return a;
}

std::optional<CalibrationOutcome> ScriptedSessionOperator::RunCalibration(bool) {
  ++calibrationRuns;
  if (calibrations.empty()) return std::nullopt;
  const CalibrationOutcome c = calibrations.front();
  calibrations.pop_front();
  return c;
}

void HeadlessOperator::Notify(NoticeKind kind, const std::string& caption,
                              const std::string& text) {
  if (sink_) sink_(kind, caption, text);
}

Answer HeadlessOperator::Ask(NoticeKind kind, const std::string& caption, const std::string& text,
                             AnswerChoice, Answer preselected) {
  // A queued answer serves one question, and that question does not reach the sink.
  if (!queued_.empty()) {
    const Answer a = queued_.front();
    queued_.pop_front();
    return a;
  }
  if (sink_) sink_(kind, caption, text);
  return preselected;
}

}  // namespace sv
