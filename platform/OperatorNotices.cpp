/*
 * Stands in for an operator by answering questions from a queue and logging notices and questions
 * in one list, in the order they came, under one mutex.
 */
#include "platform/OperatorNotices.h"

namespace sv {

void ScriptedNotices::QueueAnswer(Answer a) {
  std::lock_guard lock(mutex_);
  answers_.push_back(a);
}

void ScriptedNotices::Notify(NoticeKind kind, const std::string& caption,
                             const std::string& text) {
  std::lock_guard lock(mutex_);
  log_.push_back(Entry{kind, caption, text, false, Answer::Ok});
}

Answer ScriptedNotices::Ask(NoticeKind kind, const std::string& caption, const std::string& text,
                            AnswerChoice /*choice*/, Answer preselected) {
  std::lock_guard lock(mutex_);
  // The choice is ignored, so a queued answer is returned even if it is not among the buttons
  // offered.
  Answer a = preselected;
  if (!answers_.empty()) {
    a = answers_.front();
    answers_.pop_front();
  }
  log_.push_back(Entry{kind, caption, text, true, a});
  return a;
}

std::vector<ScriptedNotices::Entry> ScriptedNotices::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void ScriptedNotices::Clear() {
  std::lock_guard lock(mutex_);
  log_.clear();
  answers_.clear();
}

}  // namespace sv
