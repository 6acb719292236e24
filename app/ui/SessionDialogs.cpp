#include "app/ui/SessionDialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "texts/LangText.h"

namespace sv {

// Only the pair "\r\n" is replaced; a line break that is already a single "\n" stays as it is.
QString UiText(const std::string& s) {
  QString q = QString::fromStdString(s);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return q;
}

QString RowText(int row) {
  return UiText(GetLangText(row));
}

QString QtFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    out << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
  return out.join(QStringLiteral(";;"));
}

namespace {
// Puts one entry on each line, giving a single caption for a multi-line button.
QString Join(const std::vector<std::string>& lines) {
  QStringList l;
  for (const auto& s : lines) l << UiText(s);
  return l.join('\n');
}

// A block of lines the operator may click.
QPushButton* LineBlock(const QString& text, QWidget* parent) {
  // A flat button keeps the look of plain text while the whole block reacts to a click.
  auto* b = new QPushButton(text, parent);
  b->setFlat(true);
  b->setStyleSheet(QStringLiteral("text-align: left; padding: 4px;"));
  return b;
}
}  // namespace

PreStartCheckDialog::PreStartCheckDialog(const PreStartCheck& check, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("TiKal"));
  setWindowTitle(RowText(101));
  auto* layout = new QVBoxLayout(this);
  auto* file = new QLabel(UiText(check.saveName), this);
  file->setObjectName(QStringLiteral("lbFile"));
  layout->addWidget(file);
  // Without an event name the row is left out, so no empty line appears.
  if (!check.eventName.empty()) layout->addWidget(new QLabel(UiText(check.eventName), this));
  auto* location = LineBlock(UiText(check.locationLine), this);
  location->setObjectName(QStringLiteral("pbLocation"));
  connect(location, &QPushButton::clicked, this, [this] { Answer(PreStartAnswer::ProtocolData); });
  layout->addWidget(location);
  auto* config = LineBlock(Join(check.configurationLines), this);
  config->setObjectName(QStringLiteral("pbConfiguration"));
  connect(config, &QPushButton::clicked, this, [this] { Answer(PreStartAnswer::Options); });
  layout->addWidget(config);
  // With no error lines the block is not created, and pbCalibrate is the one way left to the
  // calibration.
  if (!check.errorLines.empty()) {
    auto* errors = LineBlock(Join(check.errorLines), this);
    errors->setObjectName(QStringLiteral("pbErrors"));
    // The colour is appended because setStyleSheet replaces the old sheet, which would lose
    // LineBlock's alignment and padding. Mode 2 shows red, other modes amber.
    errors->setStyleSheet(errors->styleSheet() + (check.warningMode == 2
                                                      ? QStringLiteral("color: red;")
                                                      : QStringLiteral("color: #c08000;")));
    connect(errors, &QPushButton::clicked, this, [this] { Answer(PreStartAnswer::Calibrate); });
    layout->addWidget(errors);
  }
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(RowText(403), this);
  cancel->setObjectName(QStringLiteral("pbCancel"));
  connect(cancel, &QPushButton::clicked, this, [this] { Answer(PreStartAnswer::Cancel); });
  auto* calibrate = new QPushButton(RowText(946), this);
  calibrate->setObjectName(QStringLiteral("pbCalibrate"));
  // The button exists even when hidden, so it can still be found by its object name.
  calibrate->setVisible(check.calibrateVisible);
  connect(calibrate, &QPushButton::clicked, this, [this] { Answer(PreStartAnswer::Calibrate); });
  // An empty caption in the check falls back to text row 316.
  auto* measure = new QPushButton(
      UiText(check.measureCaption.empty() ? GetLangText(316) : check.measureCaption), this);
  measure->setObjectName(QStringLiteral("pbMeasure"));
  measure->setVisible(check.measureVisible);
  // Made the default only when shown, so that Enter is not tied to a hidden button.
  measure->setDefault(check.measureVisible);
  connect(measure, &QPushButton::clicked, this, [this] { Answer(PreStartAnswer::Measure); });
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(calibrate);
  buttons->addWidget(measure);
  layout->addLayout(buttons);
}

// The answer is stored before done() closes the dialog, as the caller reads it afterwards. Closing
// by Escape or the window frame does not come through here and leaves the initial Cancel.
void PreStartCheckDialog::Answer(PreStartAnswer a) {
  answer_ = a;
  done(static_cast<int>(a));
}

// `check` is held by reference and written to on a button click, so it must outlive the dialog.
HeadroomCheckDialog::HeadroomCheckDialog(HeadroomCheck& check, QWidget* parent)
    : QDialog(parent), check_(check) {
  setObjectName(QStringLiteral("THeadroom"));
  setWindowTitle(RowText(101));
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(UiText(check.heading), this);
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  layout->addWidget(heading);
  auto* text = new QLabel(UiText(check.text), this);
  text->setWordWrap(true);
  layout->addWidget(text);
  for (int i = 0; i < 3; ++i) {
    // Each field starts with the text already in the check, so entries from an earlier showing
    // reappear if the caller passes the same object.
    lines_[i] = new QLineEdit(UiText(check.limiterTexts[static_cast<std::size_t>(i)]), this);
    lines_[i]->setObjectName(QStringLiteral("edLimiter%1").arg(i));
    layout->addWidget(lines_[i]);
  }
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(RowText(403), this);
  cancel->setObjectName(QStringLiteral("pbCancel"));
  auto* measure = new QPushButton(RowText(270), this);
  measure->setObjectName(QStringLiteral("pbMeasure"));
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(measure);
  layout->addLayout(buttons);
  // Both buttons run this before closing, so the typed lines survive a Cancel as well. Escape or
  // the window frame bypasses it: the check then stays unchanged and result_ stays 0.
  auto keep = [this] {
    for (int i = 0; i < 3; ++i)
      check_.limiterTexts[static_cast<std::size_t>(i)] = lines_[i]->text().toStdString();
  };
  connect(cancel, &QPushButton::clicked, this, [this, keep] {
    keep();
    result_ = 0;
    reject();
  });
  connect(measure, &QPushButton::clicked, this, [this, keep] {
    keep();
    result_ = kHeadroomMeasureAnyway;
    accept();
  });
}

}  // namespace sv
