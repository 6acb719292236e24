#include <arpa/inet.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <nlohmann/json.hpp>

#include "app/ui/SvDrawing.h"
#include "app/ui/settings/FestivalOptionsBox.h"
#include "app/ui/settings/TsvpOptionen.h"
#include "audio/AudioMaster.h"
#include "data/TDaten.h"
#include "remote/TDMXData.h"
#include "remote/TIpHandling.h"
#include "tests/festival/FestivalTestSupport.h"
#include "tests/settings_ui/SettingsDialogRig.h"

namespace sv {
namespace {

template <typename T>
T* Child(QWidget& d, const char* name) {
  T* c = d.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Values that differ from the defaults in every field the dialog edits.
ProgramOptionsValues Unusual() {
  ProgramOptionsValues v;
  v.oben = 13;
  v.mitte = 15;
  v.untenL = 0;
  v.untenR = 11;
  v.showInfo = false;
  v.files = {false, true, true, true};
  v.verzeichnis = "/data/runs";
  v.dateiname = "/data/runs/fixed.SVM";
  v.makeReadOnly = false;
  v.drawInterval = 60;
  v.ipPort = 8080;
  v.ipStates = {true, false};
  v.festival.choice = {true,          "mqtts://meter@10.0.0.5:8883", "/etc/sv2019/mqtt.pw",
                       "/etc/ca.pem", "main-stage",                  "Main Stage"};
  v.festival.password = "typed secret";
  v.blinkmode = 4;
  v.aeMode = 3;
  v.aeLimit = -1;
  v.rlz = 0;
  v.showProgress = false;
  v.recRecordP = true;
  v.recVor = 3;
  v.recNach = 7;
  v.recMax = 90;
  v.umrandung = false;
  v.slowPc = true;
  v.usePics = false;
  v.useMyDocuments = true;
  v.checkStart = false;
  v.checkSetup = false;
  v.overWritePrompt = false;
  v.druckLeq = 0x102030;
  v.druckLeqK = 0x405060;
  v.druckPeak = 0x708090;
  v.druckGitter = 0xA0B0C0;
  v.blockWinExit = true;
  v.enableVglKal = true;
  v.watchedRules = "din-15905-5,who-2022";
  return v;
}

class ProgramOptionsDialog : public ::testing::Test {
 protected:
  ProgramOptionsDialog()
      : ips_(TANetInfo{{"127.0.0.1", "lo: loopback"}, {"10.1.2.3", "eth0: wired"}}) {
    SetCurrentLanguage(kLangEnglish);
  }
  TIpHandling ips_;
  TDMXData dmx_;
};

TEST_F(ProgramOptionsDialog, EveryControlGivesBackWhatItWasFilledWith) {
  TsvpOptionen d(&dmx_, &ips_);
  const ProgramOptionsValues v = Unusual();
  d.SetValues(v);
  EXPECT_EQ(d.Values(), v);
  EXPECT_TRUE(d.IsIpActive(0));
  EXPECT_FALSE(d.IsIpActive(1));
  EXPECT_FALSE(d.IsIpActive(2));
  const ProgramOptionsValues plain;
  d.SetValues(plain);
  ProgramOptionsValues back = d.Values();
  back.ipStates.clear();
  EXPECT_EQ(back, plain);
}

// The festival view's group on the communication page: off greys it out, a
// broker or id that cannot work turns red, the password is never shown in
// the clear and a password file says that it holds the password.
TEST_F(ProgramOptionsDialog, FestivalFieldsShowTheirChecks) {
  TsvpOptionen d(&dmx_, &ips_);
  d.Select_Window(kPageIp);
  ProgramOptionsValues v;
  d.SetValues(v);
  QLineEdit* broker = Child<QLineEdit>(d, "edFestivalBroker");
  QLineEdit* id = Child<QLineEdit>(d, "edFestivalMeterId");
  QLineEdit* password = Child<QLineEdit>(d, "edFestivalPassword");
  EXPECT_FALSE(broker->isEnabled());
  Child<QCheckBox>(d, "cbFestivalOn")->setChecked(true);
  EXPECT_TRUE(broker->isEnabled());
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Child<QGroupBox>(d, "gbFestival")->title(), QStringLiteral("Festival view (MQTT broker)"));
  struct Case {
    const char* url;
    bool red;
  } urls[] = {{"", false},
              {"mqtt://meter@127.0.0.1:1883", false},
              {"mqtts://broker.local", false},
              {"http://broker:1883", true},
              {"mqtt://broker:99999", true}};
  for (const Case& c : urls) {
    broker->setText(QString::fromLatin1(c.url));
    EXPECT_EQ(broker->property("invalid").toBool(), c.red) << c.url;
  }
  id->setText(QStringLiteral("stage a"));
  EXPECT_TRUE(id->property("invalid").toBool());
  id->setText(QStringLiteral("stage-a"));
  EXPECT_FALSE(id->property("invalid").toBool());
  EXPECT_TRUE(password->placeholderText().isEmpty());
  Child<QLineEdit>(d, "edFestivalPasswordFile")->setText(QStringLiteral("/etc/sv2019/mqtt.pw"));
  EXPECT_EQ(password->placeholderText(), QStringLiteral("(from the password file)"));
  // The file button fills the field.
  d.findChild<FestivalOptionsBox*>()->chooseFile = [](const QString&) {
    return QStringLiteral("/etc/ssl/festival-ca.pem");
  };
  QTest::mouseClick(Child<QPushButton>(d, "pbFestivalCaFile"), Qt::LeftButton);
  EXPECT_EQ(d.Values().festival.choice.caFile, "/etc/ssl/festival-ca.pem");
  SetCurrentLanguage(kLangGerman);
  TsvpOptionen german(&dmx_, &ips_);
  EXPECT_EQ(Child<QGroupBox>(german, "gbFestival")->title(),
            QStringLiteral("Festivalansicht (MQTT-Broker)"));
  SetCurrentLanguage(kLangEnglish);
}

TEST_F(ProgramOptionsDialog, FileNameBoxesAndAutoStart) {
  TsvpOptionen d(&dmx_, &ips_);
  ProgramOptionsValues v;
  v.files = {true, false, true, true};
  d.SetValues(v);
  QCheckBox* automatic = Child<QCheckBox>(d, "cbAutoFilename");
  QCheckBox* fixed = Child<QCheckBox>(d, "cbUseFileName");
  QCheckBox* autoStart = Child<QCheckBox>(d, "cbAutoStart");
  struct Step {
    QCheckBox* click;
    bool automatic, fixed, autoStart, autoStartEnabled;
  } steps[] = {
      {fixed, false, true, true, true},       // fixed unchecks automatic
      {fixed, false, false, false, false},    // neither: auto start off and disabled
      {automatic, true, false, false, true},  // enabled again, still off
  };
  for (const Step& s : steps) {
    QTest::mouseClick(s.click, Qt::LeftButton, {}, QPoint(5, s.click->height() / 2));
    EXPECT_EQ(automatic->isChecked(), s.automatic);
    EXPECT_EQ(fixed->isChecked(), s.fixed);
    EXPECT_EQ(autoStart->isChecked(), s.autoStart);
    EXPECT_EQ(autoStart->isEnabled(), s.autoStartEnabled);
  }
  // Neither box when filled: auto start is off and disabled from the start.
  v.files = {false, false, true, true};
  d.SetValues(v);
  EXPECT_FALSE(autoStart->isChecked());
  EXPECT_FALSE(autoStart->isEnabled());
}

// The frequency weighting's list on the meter page: both items, the
// value shown and read back, the note that 96 kHz is always IEC.
TEST_F(ProgramOptionsDialog, WeightingListShowsAndReturnsTheChoice) {
  TsvpOptionen d(&dmx_, &ips_);
  QComboBox* box = Child<QComboBox>(d, "cbWeighting");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->count(), 2);
  ProgramOptionsValues v;
  v.weighting = FrequencyWeighting::Iec;
  d.SetValues(v);
  EXPECT_EQ(box->currentIndex(), 1);
  EXPECT_EQ(d.Values().weighting, FrequencyWeighting::Iec);
  box->setCurrentIndex(0);
  EXPECT_EQ(d.Values().weighting, FrequencyWeighting::Fixed);
  EXPECT_NE(Child<QLabel>(d, "lbWeightingNote")->text().indexOf(QStringLiteral("96 kHz")), -1);
}

// "Regulations watched": a page of its own with every built-in rule to
// check; the ids checked are read back in the list's order, an id the
// program does not know is not kept.
TEST_F(ProgramOptionsDialog, RegulationsWatchedPage) {
  TsvpOptionen d(&dmx_, &ips_);
  QTabWidget* pages = Child<QTabWidget>(d, "pcOptionen");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->tabText(kPageRules), QStringLiteral("Regulations watched"));
  d.Select_Window(kPageRules);
  EXPECT_EQ(d.GetSelectedWindowID(), kPageRules);
  QListWidget* list = d.RulesList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 11);
  ProgramOptionsValues v;
  d.SetValues(v);
  EXPECT_EQ(d.Values().watchedRules, "");
  v.watchedRules = "who-2022, no-such-rule ,at-wien";
  d.SetValues(v);
  EXPECT_EQ(d.Values().watchedRules, "at-wien,who-2022");
  list->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(d.Values().watchedRules, "din-15905-5,at-wien,who-2022");
  SetCurrentLanguage(kLangGerman);
  TsvpOptionen german(&dmx_, &ips_);
  SetCurrentLanguage(kLangEnglish);
  EXPECT_EQ(Child<QTabWidget>(german, "pcOptionen")->tabText(kPageRules),
            QStringLiteral("Überwachte Regelwerke"));
}

TEST_F(ProgramOptionsDialog, LabelsPagesAndRecordingBars) {
  TsvpOptionen d(&dmx_, &ips_);
  ProgramOptionsValues v;
  v.verzeichnis = "/" + std::string(70, 'd');
  v.recRecordP = false;
  v.rlz = 1.5;
  d.SetValues(v);
  EXPECT_EQ(Child<QLabel>(d, "lbDir")->text().toStdString(), "Folder: ..." + std::string(64, 'd'));
  EXPECT_EQ(Child<QComboBox>(d, "cbRLZ")->currentIndex(), 2);
  EXPECT_EQ(d.Values().rlz, 1.0);
  for (const char* bar : {"tbRecVor", "tbRecNach", "tbRecMax"})
    EXPECT_FALSE(Child<QSlider>(d, bar)->isEnabled()) << bar;
  Child<QCheckBox>(d, "cbRecPeak")->setChecked(true);
  for (const char* bar : {"tbRecVor", "tbRecNach", "tbRecMax"})
    EXPECT_TRUE(Child<QSlider>(d, bar)->isEnabled()) << bar;
  Child<QSlider>(d, "tbRecNach")->setValue(6);
  EXPECT_EQ(Child<QLabel>(d, "tbRecNachLabel")->text().toStdString(), "6s " + GetLangText(884));

  const std::pair<int, int> pages[] = {{4, 4}, {6, 6}, {7, 7}, {8, 0}, {-1, 0}};
  for (auto [asked, shown] : pages) {
    d.Select_Window(asked);
    EXPECT_EQ(d.GetSelectedWindowID(), shown) << asked;
  }

  // Enter confirms, also from a field; Escape cancels.
  d.Select_Window(kPageDmx);
  QTest::keyClick(Child<QLineEdit>(d, "edDMXIP"), Qt::Key_Return);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  d.setResult(QDialog::Accepted);
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_EQ(d.result(), QDialog::Rejected);

  // A print colour is chosen with a click on its shape and kept as a
  // Windows colour value (red in the low byte).
  d.chooseColour = [](const QColor&) { return QColor(0x11, 0x22, 0x33); };
  d.Select_Window(kPageSonstiges);
  QTest::mouseClick(Child<QWidget>(d, "sGitter"), Qt::LeftButton);
  EXPECT_EQ(d.Values().druckGitter, 0x332211);
  d.chooseColour = [](const QColor&) { return QColor(); };  // cancelled
  QTest::mouseClick(Child<QWidget>(d, "sGitter"), Qt::LeftButton);
  EXPECT_EQ(d.Values().druckGitter, 0x332211);

  // The folder choice starts at the root when the folder is missing.
  QString startedAt;
  d.chooseFolder = [&](const QString&, const QString& start) {
    startedAt = start;
    return QStringLiteral("/tmp");
  };
  d.Select_Window(kPageSave);
  QTest::mouseClick(Child<QWidget>(d, "pbSelDir"), Qt::LeftButton);
  EXPECT_EQ(startedAt, QStringLiteral("/"));
  EXPECT_EQ(d.Values().verzeichnis, "/tmp");
}

TEST_F(ProgramOptionsDialog, ArtNetFieldsWriteAtOnceAndRefuseBadInput) {
  dmx_.SetIp("10.0.0.7");
  TsvpOptionen d(&dmx_, &ips_);
  QLineEdit* ip = Child<QLineEdit>(d, "edDMXIP");
  QLineEdit* port = Child<QLineEdit>(d, "edDMXPort");
  EXPECT_EQ(ip->text(), QStringLiteral("10.0.0.7"));
  struct Case {
    const char* text;
    bool red;
    const char* stored;
  } ips[] = {{"10.0.0.8", false, "10.0.0.8"},
             {"10.0.0", true, "10.0.0.8"},
             {"10.0.0.300", true, "10.0.0.8"},
             {"192.168.1.20", false, "192.168.1.20"}};
  for (const Case& c : ips) {
    ip->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(ip->property("invalid").toBool(), c.red) << c.text;
    EXPECT_EQ(dmx_.GetIp(), c.stored) << c.text;
  }
  port->setText(QStringLiteral("7000"));
  EXPECT_EQ(dmx_.GetPort(), 7000);
  port->setText(QStringLiteral("70a"));
  EXPECT_TRUE(port->property("invalid").toBool());
  EXPECT_EQ(dmx_.GetPort(), 7000);
  Child<QSpinBox>(d, "seDMXNode")->setValue(5);
  Child<QSpinBox>(d, "seDMXUni")->setValue(3);
  Child<QCheckBox>(d, "cbDMXUsePeak")->setChecked(false);
  Child<QCheckBox>(d, "cbUseDMX")->setChecked(true);
  EXPECT_EQ(dmx_.GetNode(), 5);
  EXPECT_EQ(dmx_.GetSubUni(), 3);
  EXPECT_EQ(dmx_.GetDMXShow(), 6u);
  EXPECT_TRUE(dmx_.GetUseIt());
  d.ResetArtNet();
  EXPECT_EQ(dmx_.GetIp(), "192.168.0.91");
  EXPECT_EQ(dmx_.GetPort(), 6454);
  EXPECT_EQ(dmx_.GetNode(), 0);
  EXPECT_EQ(dmx_.GetDMXShow(), 7u);

  // Without Art-Net data the page is disabled.
  TsvpOptionen none(nullptr, &ips_);
  EXPECT_FALSE(Child<QWidget>(none, "tsDMX")->isEnabled());
}

// --- Through the program ---------------------------------------------------

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// The status line of a GET of "/" on address:port, or "" when nothing
// answers.
std::string HttpStatusLine(int port, const char* address = "127.0.0.1") {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, address, &a.sin_addr);
  std::string line;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string req = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    char buf[256];
    if (::poll(&p, 1, 5000) == 1) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0) line.assign(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return line.substr(0, line.find("\r\n"));
}

class ProgramOptionsInProgram : public test::ProgramRig {
 protected:
  void StartOnLoopback(int port, TANetInfo net = {{"127.0.0.1", "lo: loopback"}}) {
    store_->WriteInteger(kSettingsKey, "IpPort", port);
    store_->WriteInteger(kSettingsKey, "UseIps", 1);
    store_->Flush();
    std::filesystem::create_directories(dir_ / "prog/htmlDocs");
    std::ofstream(dir_ / "prog/htmlDocs/index.html") << "<html>level</html>";
    net_ = std::move(net);
    StartWith();
  }
  void StartWith() {
    w = std::make_unique<test::RigWindow>();
    TSvProMaster::StartParts p;
    p.store = store_.get();
    p.folders = &folders_;
    p.engineThreads = false;
    p.netInfo = net_;
    ASSERT_TRUE(w->Start(p));
    w->Session()->SaveOptions();
    store_->Flush();
  }
  // Opens the options from the menu, runs `act` on the dialog and confirms
  // (or cancels) it.
  void Options(const std::function<void(TsvpOptionen&)>& act, bool ok = true) {
    bool ran = false;
    test::WhenModal<TsvpOptionen>(
        [&](TsvpOptionen& d) {
          act(d);
          QTest::mouseClick(Child<TPaintButton>(d, ok ? "pbOK" : "pbCancel"), Qt::LeftButton);
        },
        &ran);
    w->Action(MenuItem::Options)->trigger();
    ASSERT_TRUE(ran);
  }
  std::optional<TANetInfo> net_;
};

TEST_F(ProgramOptionsInProgram, WebPortMovesWithoutARestartAndAPortInUseKeepsTheOldServer) {
  const int first = FreePort();
  StartOnLoopback(first);
  ASSERT_TRUE(w->Remote()->WebActive());
  EXPECT_EQ(HttpStatusLine(first), "HTTP/1.1 200 OK");

  const int second = FreePort();
  Options([&](TsvpOptionen& d) { Child<QSpinBox>(d, "sePort")->setValue(second); });
  EXPECT_EQ(HttpStatusLine(second), "HTTP/1.1 200 OK");
  EXPECT_EQ(HttpStatusLine(first), "");
  EXPECT_EQ(w->Session()->Settings().ipPort, second);

  // Another program holds the third port.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
  const int taken = ntohs(a.sin_port);
  w->notices.clear();
  Options([&](TsvpOptionen& d) { Child<QSpinBox>(d, "sePort")->setValue(taken); });
  ASSERT_EQ(w->notices.size(), 1u);
  EXPECT_NE(w->notices[0].find("Port " + std::to_string(taken) + " is in use by another program"),
            std::string::npos)
      << w->notices[0];
  EXPECT_EQ(HttpStatusLine(second), "HTTP/1.1 200 OK");
  EXPECT_EQ(w->Session()->Settings().ipPort, second);
  EXPECT_TRUE(w->Remote()->Ips().GetIpState(0));
  ::close(holder);

  // Switching the address off stops the server.
  Options([&](TsvpOptionen& d) {
    auto* list = Child<QWidget>(d, "pbIp");
    d.Select_Window(kPageIp);
    // The switch's "off" half lies left of its centre.
    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(10, list->logicalDpiX() * 14 / 96));
  });
  EXPECT_FALSE(w->Remote()->WebActive());
  EXPECT_EQ(HttpStatusLine(second), "");
  EXPECT_EQ(store_->ReadInteger(kSettingsKey, "UseIps", -1), 0);
}

TEST_F(ProgramOptionsInProgram, AnAddressAddedOnTheSamePortRebindsTheServer) {
  const int port = FreePort();
  StartOnLoopback(port, {{"127.0.0.1", "lo: loopback"}, {"127.0.0.2", "lo: second"}});
  EXPECT_EQ(HttpStatusLine(port, "127.0.0.2"), "");
  Options([&](TsvpOptionen& d) {
    auto* list = Child<QWidget>(d, "pbIp");
    d.Select_Window(kPageIp);
    const int rowCentre = list->logicalDpiX() * 42 / 96;  // the second row
    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(list->logicalDpiX() * 24 / 96, rowCentre));
    EXPECT_TRUE(d.IsIpActive(1));
  });
  EXPECT_TRUE(w->notices.empty());
  EXPECT_EQ(HttpStatusLine(port, "127.0.0.1"), "HTTP/1.1 200 OK");
  EXPECT_EQ(HttpStatusLine(port, "127.0.0.2"), "HTTP/1.1 200 OK");
  EXPECT_EQ(store_->ReadInteger(kSettingsKey, "UseIps", -1), 3);
}

TEST_F(ProgramOptionsInProgram, CancelChangesNothingAndRestoresArtNet) {
  Start();
  const std::string fileBefore = test::FileBytes(SettingsFile());
  const std::string ipBefore = w->Remote()->Dmx().GetIp();
  Options(
      [&](TsvpOptionen& d) {
        Child<QLineEdit>(d, "edDMXIP")->setText(QStringLiteral("10.9.8.7"));
        Child<QSpinBox>(d, "seDMXUni")->setValue(9);
        Child<QComboBox>(d, "cbRLZ")->setCurrentIndex(7);
        Child<QSpinBox>(d, "sePort")->setValue(9999);
        EXPECT_EQ(w->Remote()->Dmx().GetIp(), "10.9.8.7");  // at once
      },
      false);
  EXPECT_EQ(w->Remote()->Dmx().GetIp(), ipBefore);
  EXPECT_EQ(w->Remote()->Dmx().GetSubUni(), 0);
  EXPECT_EQ(w->Session()->Settings().rlz, 1.0);
  EXPECT_EQ(test::FileBytes(SettingsFile()), fileBefore);
}

TEST_F(ProgramOptionsInProgram, OkStoresEverythingAndTheNextStartReadsIt) {
  Start();
  const ProgramOptionsValues v = Unusual();
  int shownPage = -1;
  Options([&](TsvpOptionen& d) {
    shownPage = d.GetSelectedWindowID();
    d.SetValues(v);
    Child<QCheckBox>(d, "cbUseDMX")->setChecked(true);
    Child<QLineEdit>(d, "edDMXIP")->setText(QStringLiteral("127.0.0.1"));
    Child<QSpinBox>(d, "seDMXNode")->setValue(5);
    d.Select_Window(kPageRecording);
  });
  EXPECT_EQ(shownPage, 0);
  ProgramSettings& s = w->Session()->Settings();
  EXPECT_EQ(s.oben, 13);
  EXPECT_EQ(s.rlz, 0);
  EXPECT_EQ(s.recMax, 90);
  EXPECT_EQ(s.druckGitter, 0xA0B0C0);
  EXPECT_TRUE(s.enableVglKal);
  EXPECT_EQ(s.watchedRules, "din-15905-5,who-2022");
  EXPECT_EQ(w->Session()->SetupData().GetDrawInterval(), 60);
  EXPECT_EQ(w->Session()->Audio().Settings().recVor, 3);  // the recorder's next file
  EXPECT_TRUE(w->Remote()->ArtNet().Enabled());
  // A release time of 0 holds the peaks: the menu offers to let them go.
  EXPECT_TRUE(w->Action(MenuItem::ResetVuPeakHold)->isVisible());

  // Everything is in the file at once, also what the program otherwise
  // writes only when it ends: a crash now loses none of it.
  {
    QtSettingsStore file(SettingsFile().string());
    EXPECT_EQ(file.ReadInteger(kSettingsKey, "Blinkmode", -1), 4);
    EXPECT_FALSE(file.ReadBool(kSettingsKey, "showProgress", true));
    EXPECT_TRUE(file.ReadBool(kSettingsKey, "BlockWinExit", false));
    EXPECT_EQ(file.ReadInteger(kSettingsKey, "DruckGitter", -1), 0xA0B0C0);
    EXPECT_EQ(file.ReadInteger(kSettingsKey, "recMax", -1), 90);
    EXPECT_EQ(file.ReadInteger(kSettingsKey, "DMX_NODE", -1), 5);
    EXPECT_EQ(file.ReadString(kSettingsKey, "WatchedRules", ""), "din-15905-5,who-2022");
  }

  // The options open again on the page shown when they were confirmed.
  Options([&](TsvpOptionen& d) { shownPage = d.GetSelectedWindowID(); }, false);
  EXPECT_EQ(shownPage, kPageRecording);

  Stop();
  EXPECT_EQ(store_->ReadInteger(kSettingsKey, "Oben", -1), 13);
  EXPECT_EQ(store_->ReadInteger(kSettingsKey, "DMX_NODE", -1), 5);
  EXPECT_TRUE(store_->ReadBool(kSettingsKey, "AutoStart", false));
  // Stored as it should be; the next start must not really start a run here
  // (no audio, no correction factors: the correction wizard would open).
  store_->WriteBool(kSettingsKey, "AutoStart", false);
  store_->Flush();
  Start();
  ProgramOptionsValues read = OptionsFromSettings(
      w->Session()->Settings(), w->Session()->SetupData().GetDrawInterval(), nullptr);
  ProgramOptionsValues want = v;
  want.files.autoStart = false;
  want.ipStates.clear();
  // The typed password went into the file beside the settings.
  want.festival.password.clear();
  want.festival.choice.passwordFile = (dir_ / "Festival-broker.pw").string();
  EXPECT_EQ(read, want);
  EXPECT_EQ(w->Remote()->Dmx().GetIp(), "127.0.0.1");
  EXPECT_TRUE(w->Remote()->Dmx().GetUseIt());
}

// The festival view through the program: the page stores the broker, the
// meter and a typed password (in a file beside the settings, mode 0600, not
// in the settings), the publisher follows at once and again at the next
// start, the status bar shows the connection, a refused login is said in
// the status bar and the event list naming the broker, and off hides it.
TEST_F(ProgramOptionsInProgram, TheFestivalViewIsStoredAppliedAndShownInTheStatusBar) {
  using namespace std::chrono_literals;
  test::Broker& broker = test::Broker::Shared();
  const std::string id = "program-" + std::to_string(::getpid());
  test::Subscriber sub(broker, "sv2019/" + id + "/status");
  ASSERT_TRUE(test::WaitUntil([&] { return sub.Connected(); }, 10s));
  auto lastStatus = [&] {
    const auto got = sub.Messages();
    return got.empty() ? nlohmann::json() : nlohmann::json::parse(got.back().payload);
  };
  std::string password;
  std::getline(std::ifstream(broker.MeterPasswordFile()), password);
  Start();
  auto* panel = w->findChild<QLabel*>(QStringLiteral("statusFestival"));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isHidden());

  w->notices.clear();
  Options([&](TsvpOptionen& d) {
    d.Select_Window(kPageIp);
    Child<QCheckBox>(d, "cbFestivalOn")->setChecked(true);
    Child<QLineEdit>(d, "edFestivalBroker")->setText(QString::fromStdString(broker.MeterUrl()));
    Child<QLineEdit>(d, "edFestivalPassword")->setText(QString::fromStdString(password));
    Child<QLineEdit>(d, "edFestivalMeterId")->setText(QString::fromStdString(id));
    Child<QLineEdit>(d, "edFestivalMeterName")->setText(QStringLiteral("Front of house"));
  });
  const std::filesystem::path pwFile = dir_ / "Festival-broker.pw";
  ASSERT_EQ(w->notices.size(), 1u);
  EXPECT_NE(w->notices[0].find(pwFile.string()), std::string::npos) << w->notices[0];
  std::string kept;
  std::getline(std::ifstream(pwFile), kept);
  EXPECT_EQ(kept, password);
  struct stat st {};
  ASSERT_EQ(::stat(pwFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string ini = test::FileBytes(SettingsFile());
  EXPECT_EQ(ini.find(password), std::string::npos);
  EXPECT_NE(ini.find("FestivalMeterId=" + id), std::string::npos) << ini;
  EXPECT_NE(ini.find("FestivalPasswordFile=" + pwFile.string()), std::string::npos) << ini;

  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !panel->isHidden() && panel->text() == "Festival view: connected"; }, 15000))
      << panel->text().toStdString();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto j = lastStatus();
        return j.is_object() && j["state"] == "online" && j["name"] == "Front of house";
      },
      10000));

  // The next start takes the stored settings.
  Stop();
  Start();
  panel = w->findChild<QLabel*>(QStringLiteral("statusFestival"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->text() == "Festival view: connected"; }, 15000))
      << panel->text().toStdString();

  // A wrong password: the status bar and the event list name the broker.
  const std::filesystem::path wrong = dir_ / "wrong.pw";
  std::ofstream(wrong) << "not-the-password\n";
  Options([&](TsvpOptionen& d) {
    EXPECT_TRUE(Child<QLineEdit>(d, "edFestivalPassword")->text().isEmpty());
    EXPECT_EQ(d.Values().festival.choice.meterId, id);
    Child<QLineEdit>(d, "edFestivalPasswordFile")->setText(QString::fromStdString(wrong.string()));
  });
  const std::string refused =
      "The MQTT broker 127.0.0.1:" + std::to_string(broker.Port()) + " refused the connection";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return panel->text().toStdString().find(refused) != std::string::npos; }, 15000))
      << panel->text().toStdString();
  bool listed = false;
  for (const SpecialEventEntry& e : w->Session()->EventList())
    listed = listed || e.text.find(refused) != std::string::npos;
  EXPECT_TRUE(listed);

  // Off: the status bar says nothing of it; the meter said goodbye first.
  Options([&](TsvpOptionen& d) {
    Child<QLineEdit>(d, "edFestivalPasswordFile")->setText(QString::fromStdString(pwFile.string()));
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->text() == "Festival view: connected"; }, 15000));
  Options([&](TsvpOptionen& d) { Child<QCheckBox>(d, "cbFestivalOn")->setChecked(false); });
  EXPECT_TRUE(panel->isHidden());
  ASSERT_TRUE(QTest::qWaitFor([&] { return lastStatus()["state"] == "offline"; }, 10000));
  EXPECT_EQ(lastStatus()["reason"], "stopped");
}

}  // namespace
}  // namespace sv
