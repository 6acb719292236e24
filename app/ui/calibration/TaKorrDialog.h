#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QWidget;

namespace sv {

namespace calibration {
class TaKorr;
}

// "Korrekturwerte für die Aufstellung": the correction-factor wizard's
// window. Shows the wizard's pages, forwards the buttons and runs its
// 100-ms timer; every rule is in the wizard.
class TaKorrDialog final : public QDialog {
  Q_OBJECT

 public:
  TaKorrDialog(calibration::TaKorr& wizard, bool dualMode, QWidget* parent);

 private:
  void Refresh();
  void TakeEntries();
  void LoadPlaces();

  calibration::TaKorr& k_;
  QLabel* title_ = nullptr;
  QLabel* body_ = nullptr;
  QWidget* wayBox_ = nullptr;
  std::array<QRadioButton*, 5> way_{};
  QWidget* configBox_ = nullptr;
  QComboBox* duration_ = nullptr;
  QCheckBox* reuse_ = nullptr;
  QCheckBox* useTg_ = nullptr;
  QWidget* placeBox_ = nullptr;
  std::array<QLineEdit*, 4> place_{};
  QWidget* noiseBox_ = nullptr;
  QSpinBox* noise_ = nullptr;
  QWidget* calcBox_ = nullptr;
  std::array<QLineEdit*, 4> calc_{};
  std::array<QLineEdit*, 3> factor_{};
  QWidget* fileBox_ = nullptr;
  QLineEdit* file_ = nullptr;
  QLabel* filePanel_ = nullptr;
  QLabel* live_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* repeat_ = nullptr;
  QPushButton* next_ = nullptr;
  QTimer* timer_ = nullptr;
  int shownIndex_ = -1;
  int levelTarget_ = -60;
};

// The place-description editor: four lines of up to 80 characters of the
// loudest point (`mode` 1) or of the measuring position (2). OK is offered
// once the first line has more than five characters.
class TEditKorr final : public QDialog {
  Q_OBJECT

 public:
  TEditKorr(int mode, const std::array<std::string, 4>& lines, QWidget* parent);
  std::array<std::string, 4> Lines() const;

 private:
  std::array<QLineEdit*, 4> lines_{};
  QPushButton* ok_ = nullptr;
};

}  // namespace sv
