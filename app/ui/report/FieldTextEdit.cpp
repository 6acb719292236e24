#include "app/ui/report/FieldTextEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <algorithm>

#include "data/ReportTexts.h"
#include "data/TextFieldCheck.h"
#include "texts/LangText.h"

namespace sv {

namespace {
int Lang() {
  return CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
}
}  // namespace

FieldTextValidator::FieldTextValidator(int maxChars, QObject* parent)
    : QValidator(parent), maxChars_(maxChars) {}

QValidator::State FieldTextValidator::validate(QString& input, int&) const {
  const auto max = static_cast<std::size_t>(maxChars_);
  const FieldTextCheck c = CheckFieldText(input.toStdString(), max);
  if (c.problem == FieldTextCheck::Problem::None) return Acceptable;
  emit refused(QString::fromStdString(FieldTextHint(c, max, Lang())));
  return Invalid;
}

void LimitFieldText(QLineEdit* edit, int maxChars, QLabel* hintLabel) {
  auto* v = new FieldTextValidator(maxChars, edit);
  edit->setValidator(v);
  if (hintLabel == nullptr) return;
  QObject::connect(v, &FieldTextValidator::refused, hintLabel, &QLabel::setText);
  QObject::connect(edit, &QLineEdit::textEdited, hintLabel, [hintLabel] { hintLabel->clear(); });
}

std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  std::vector<std::string> out;
  for (const QString& l : lines) out.push_back(l.toStdString());
  return out;
}

void ShowMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
  QStringList l;
  for (const std::string& s : lines) l << QString::fromStdString(s);
  memo->setPlainText(l.join(QLatin1Char('\n')));
}

QString KeepMemoWithinLimits(QPlainTextEdit* memo, std::size_t maxLines, std::size_t maxChars,
                             bool* tooMany) {
  const MemoLimit m = LimitMemoLines(MemoLines(memo), maxLines, maxChars, Lang());
  if (tooMany != nullptr) *tooMany = m.tooManyLines;
  if (m.changed) {
    const QSignalBlocker block(memo);
    const int pos = memo->textCursor().position();
    ShowMemoLines(memo, m.lines);
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(std::min(pos, static_cast<int>(memo->toPlainText().size())));
    memo->setTextCursor(cursor);
  }
  return QString::fromStdString(m.hint);
}

}  // namespace sv
