#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "report/PrintChoices.h"

namespace Ui {
class TfPrint;
}

class QCheckBox;
class QKeyEvent;

namespace sv {

class TDaten;

// What to print and in which language. The creator gives the record; the
// choices (report/PrintChoices.h) are read back on OK.
class TfPrint : public QDialog {
  Q_OBJECT

 public:
  TfPrint(const TDaten& record, const QString& fileName, QWidget* parent = nullptr);
  ~TfPrint() override;

  const PrintChoices& Choices() const { return choices_; }
  // Offers the page of the regulations' verdicts (the file has a history
  // beside it); not offered by default.
  void OfferRules(bool offered);
  // The captions in the current language.
  void ApplyLanguage();

 signals:
  // Ctrl+D (1) or Ctrl+E (2): the program's language; the owner switches it
  // and calls ApplyLanguage.
  void languageRequested(int language);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Show();

  std::unique_ptr<Ui::TfPrint> ui_;
  PrintChoices choices_;
  bool forced_[3] = {};
  QString names_[3];             // the quantities' labels
  int minutes_ = 0;              // the measurement's length, for the whole-measurement box
  QCheckBox* boxes_[3][3] = {};  // log, values, graph x Leq, short-term Leq, peak
  bool showing_ = false;
  QCheckBox* rules_ = nullptr;  // the regulations' verdict page
};

}  // namespace sv
