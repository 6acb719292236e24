#include "app/ui/settings/FestivalOptionsBox.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/ui/settings/OptionsWidgets.h"
#include "texts/LangText.h"

namespace sv {

namespace {

QString Text(FestivalPageText t) {
  return QString::fromStdString(FestivalText(t, CurrentLanguage()));
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

FestivalOptionsBox::FestivalOptionsBox(QWidget* parent) : QGroupBox(parent) {
  auto* grid = new QGridLayout(this);
  on_ = new QCheckBox(this);
  on_->setObjectName(QStringLiteral("cbFestivalOn"));
  grid->addWidget(on_, 0, 0, 1, 3);
  broker_ = AddRow("edFestivalBroker", &lbBroker_);
  password_ = AddRow("edFestivalPassword", &lbPassword_);
  password_->setEchoMode(QLineEdit::Password);
  passwordFile_ = AddRow("edFestivalPasswordFile", &lbPasswordFile_, &browsePassword_);
  caFile_ = AddRow("edFestivalCaFile", &lbCaFile_, &browseCa_);
  meterId_ = AddRow("edFestivalMeterId", &lbMeterId_);
  meterName_ = AddRow("edFestivalMeterName", &lbMeterName_);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("lbFestivalNote"));
  note_->setWordWrap(true);
  grid->addWidget(note_, grid->rowCount(), 0, 1, 3);

  chooseFile = [this](const QString& current) {
    return QFileDialog::getOpenFileName(this, QString(), current);
  };
  connect(on_, &QCheckBox::toggled, this, [this] { ShowState(); });
  for (QLineEdit* e : {broker_, passwordFile_, meterId_})
    connect(e, &QLineEdit::textChanged, this, [this] { ShowState(); });
  const std::pair<QPushButton*, QLineEdit*> files[] = {{browsePassword_, passwordFile_},
                                                       {browseCa_, caFile_}};
  for (auto [button, field] : files)
    connect(button, &QPushButton::clicked, this, [this, field = field] {
      const QString f = chooseFile(field->text());
      if (!f.isEmpty()) field->setText(f);
    });
  ApplyLanguage();
  ShowState();
}

QLineEdit* FestivalOptionsBox::AddRow(const char* name, QLabel** label, QPushButton** browse) {
  auto* grid = static_cast<QGridLayout*>(layout());
  const int row = grid->rowCount();
  *label = new QLabel(this);
  auto* field = new QLineEdit(this);
  field->setObjectName(QString::fromLatin1(name));
  (*label)->setBuddy(field);
  grid->addWidget(*label, row, 0);
  grid->addWidget(field, row, 1, 1, browse ? 1 : 2);
  if (browse) {
    *browse = new QPushButton(this);
    (*browse)->setObjectName(QString::fromLatin1(name).replace(0, 2, QStringLiteral("pb")));
    grid->addWidget(*browse, row, 2);
  }
  return field;
}

void FestivalOptionsBox::ApplyLanguage() {
  setTitle(Text(FestivalPageText::Group));
  on_->setText(Text(FestivalPageText::On));
  lbBroker_->setText(Text(FestivalPageText::Broker));
  broker_->setPlaceholderText(Text(FestivalPageText::BrokerHint));
  lbPassword_->setText(Text(FestivalPageText::Password));
  lbPasswordFile_->setText(Text(FestivalPageText::PasswordFile));
  lbCaFile_->setText(Text(FestivalPageText::CaFile));
  browsePassword_->setText(Text(FestivalPageText::Browse));
  browseCa_->setText(Text(FestivalPageText::Browse));
  lbMeterId_->setText(Text(FestivalPageText::MeterId));
  meterId_->setPlaceholderText(Text(FestivalPageText::MeterIdHint));
  lbMeterName_->setText(Text(FestivalPageText::MeterName));
  meterName_->setPlaceholderText(Text(FestivalPageText::MeterNameHint));
  note_->setText(Text(FestivalPageText::PasswordWhere));
  ShowState();
}

void FestivalOptionsBox::ShowState() {
  const bool on = on_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{
           broker_, password_, passwordFile_, caFile_, meterId_, meterName_, browsePassword_,
           browseCa_, lbBroker_, lbPassword_, lbPasswordFile_, lbCaFile_, lbMeterId_, lbMeterName_,
           note_})
    w->setEnabled(on);
  SetRed(broker_, !FestivalBrokerValid(broker_->text().trimmed().toStdString()));
  SetRed(meterId_, !FestivalMeterIdValid(meterId_->text().trimmed().toStdString()));
  password_->setPlaceholderText(
      passwordFile_->text().isEmpty() ? QString() : Text(FestivalPageText::PasswordKept));
}

void FestivalOptionsBox::SetValues(const FestivalOptionsValues& v) {
  const FestivalChoice& c = v.choice;
  on_->setChecked(c.on);
  broker_->setText(Q(c.broker));
  password_->setText(Q(v.password));
  passwordFile_->setText(Q(c.passwordFile));
  caFile_->setText(Q(c.caFile));
  meterId_->setText(Q(c.meterId));
  meterName_->setText(Q(c.meterName));
  ShowState();
}

FestivalOptionsValues FestivalOptionsBox::Values() const {
  FestivalOptionsValues v;
  FestivalChoice& c = v.choice;
  c.on = on_->isChecked();
  c.broker = broker_->text().trimmed().toStdString();
  v.password = password_->text().toStdString();
  c.passwordFile = passwordFile_->text().trimmed().toStdString();
  c.caFile = caFile_->text().trimmed().toStdString();
  c.meterId = meterId_->text().trimmed().toStdString();
  c.meterName = meterName_->text().trimmed().toStdString();
  return v;
}

}  // namespace sv
