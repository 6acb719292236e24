#pragma once

// Drawn parts of the measurement options dialog, placed by its form, and
// what the options dialogs' fields share.

#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include "data/TSvPreset.h"

class QLineEdit;

namespace sv {

// A field whose text cannot be taken turns red (its "invalid" property
// says so to tests).
void SetRed(QLineEdit* e, bool red);

// Tabs drawn by the dialog: the tab rectangle filled, the caption centred.
class FilledTabWidget final : public QTabWidget {
 public:
  explicit FilledTabWidget(QWidget* parent = nullptr);
};

// The description of a preset: labels at the left, descriptions and values
// in bold at the right (DescriptionPanel), in the current language.
class PresetInfoPanel final : public QWidget {
 public:
  explicit PresetInfoPanel(QWidget* parent = nullptr) : QWidget(parent) {}
  void SetPreset(const TSvPreset& p);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TSvPreset preset_;
};

}  // namespace sv
