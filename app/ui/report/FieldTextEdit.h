#pragma once

#include <QString>
#include <QValidator>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace sv {

// Refuses, as the operator types, what a header field cannot store: a
// character outside Windows-1252 or more characters than the field holds
// (data/TextFieldCheck.h). The reason goes out as `refused` so the dialog
// can show it.
class FieldTextValidator : public QValidator {
  Q_OBJECT

 public:
  FieldTextValidator(int maxChars, QObject* parent);
  State validate(QString& input, int& pos) const override;

 signals:
  void refused(const QString& hint) const;

 private:
  int maxChars_;
};

// Limits `edit` to `maxChars` storable characters; refusals show in
// `hintLabel`, which the next accepted edit clears.
void LimitFieldText(QLineEdit* edit, int maxChars, QLabel* hintLabel);

// A memo's lines (a final line break adds no line) and back.
std::vector<std::string> MemoLines(const QPlainTextEdit* memo);
void ShowMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines);

// Keeps `memo` within `maxLines` lines of `maxChars` storable characters
// (data/ReportTexts.h), the cursor where it was. Returns the hint for a
// refused character or an empty text; `tooMany` tells whether lines were
// dropped.
QString KeepMemoWithinLimits(QPlainTextEdit* memo, std::size_t maxLines, std::size_t maxChars,
                             bool* tooMany = nullptr);

}  // namespace sv
