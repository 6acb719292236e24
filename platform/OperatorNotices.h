#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace sv {

// What the program tells or asks the operator. The application shows message
// boxes, the command-line tool prints and answers from its flags, tests
// script the answers. Library code never shows a window itself.
enum class NoticeKind { Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No };
enum class AnswerChoice { Ok, OkCancel, YesNo, YesNoCancel };

class OperatorNotices {
 public:
  virtual ~OperatorNotices() = default;
  // A message the operator acknowledges.
  virtual void Notify(NoticeKind kind, const std::string& caption, const std::string& text) = 0;
  // A question; `preselected` is the button a plain Enter would choose.
  virtual Answer Ask(NoticeKind kind, const std::string& caption, const std::string& text,
                     AnswerChoice choice, Answer preselected) = 0;
};

// Answers every question the same way and keeps what it was told; for the
// command-line tool (with its flags) and for tests.
class ScriptedNotices final : public OperatorNotices {
 public:
  struct Entry {
    NoticeKind kind;
    std::string caption;
    std::string text;
    bool question = false;
    Answer answer = Answer::Ok;
  };

  // Questions take the queued answers in order; when the queue is empty
  // they get the preselected button.
  void QueueAnswer(Answer a);
  void Notify(NoticeKind kind, const std::string& caption, const std::string& text) override;
  Answer Ask(NoticeKind kind, const std::string& caption, const std::string& text,
             AnswerChoice choice, Answer preselected) override;

  std::vector<Entry> Log() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<Answer> answers_;
  std::vector<Entry> log_;
};

}  // namespace sv
