#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <array>

#include "app/ui/SvDrawing.h"
#include "app/ui/settings/TDMXSetup.h"
#include "app/ui/settings/TsvpOptionen.h"
#include "remote/TDMXData.h"
#include "tests/settings_ui/SettingsDialogRig.h"

namespace sv {
namespace {

TEST(ChannelSetDialog, KeysAndTheBarEditTheSetInForce) {
  SetCurrentLanguage(kLangEnglish);
  TDMXData dmx;
  TDMXSetup d(dmx, 1);
  EXPECT_EQ(d.windowTitle().toStdString(), GetLangText(905) + ": " + GetLangText(900));
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int selected, value;
  } steps[] = {
      {Qt::Key_Right, Qt::NoModifier, 1, 0},        {Qt::Key_Up, Qt::NoModifier, 1, 1},
      {Qt::Key_Up, Qt::ShiftModifier, 1, 11},       {Qt::Key_F, Qt::NoModifier, 1, 255},
      {Qt::Key_Down, Qt::ControlModifier, 1, 155},  {Qt::Key_Right, Qt::ShiftModifier, 10, 0},
      {Qt::Key_Right, Qt::ControlModifier, 100, 0}, {Qt::Key_C, Qt::NoModifier, 100, 0},
  };
  for (const Step& s : steps) {
    QTest::keyClick(&d, s.key, s.mods);
    EXPECT_EQ(d.Selected(), s.selected) << s.key;
    EXPECT_EQ(dmx.GetData(1)[static_cast<std::size_t>(s.selected)], s.value) << s.key;
  }
  EXPECT_EQ(dmx.GetData(1)[1], 155);
  EXPECT_EQ(d.PageStart(), 30);  // channel 101 is on the page from 31
  d.Select(511);
  EXPECT_EQ(d.PageStart(), 440);
  auto* bar = d.findChild<QSlider*>(QStringLiteral("tbValue"));
  bar->setValue(55);  // 255 at the top
  EXPECT_EQ(dmx.GetData(1)[511], 200);
  EXPECT_EQ(dmx.GetData(0)[511], 0);
  EXPECT_EQ(dmx.GetData(2)[511], 0);
}

TEST(ChannelSetDialog, CancelRestoresTheSetApplyKeepsIt) {
  SetCurrentLanguage(kLangEnglish);
  TDMXData dmx;
  dmx.GetData(1)[0] = 7;
  dmx.GetData(2)[0] = 9;
  const TDMXData::Channels warnBefore = dmx.GetData(1);
  int modeWhileOpen = 0;
  for (const char* button : {"pbCancel", "pbApply"}) {
    bool ran = false;
    test::WhenModal<TDMXSetup>(
        [&](TDMXSetup& d) {
          modeWhileOpen = dmx.GetMode();
          QTest::keyClick(&d, Qt::Key_F);
          QTest::keyClick(&d, Qt::Key_Right);
          QTest::keyClick(&d, Qt::Key_Up);
          QTest::mouseClick(d.findChild<TPaintButton*>(QString::fromLatin1(button)),
                            Qt::LeftButton);
        },
        &ran);
    const bool kept = RunDmxSetup(dmx, 1, nullptr, QPoint(100, 100));
    ASSERT_TRUE(ran);
    EXPECT_EQ(modeWhileOpen, TDMXData::kModePreviewWarn);
    EXPECT_EQ(dmx.GetMode(), TDMXData::kModeLive);
    EXPECT_EQ(dmx.GetData(2)[0], 9);  // the other sets stay as they were
    if (std::string(button) == "pbCancel") {
      EXPECT_FALSE(kept);
      EXPECT_EQ(dmx.GetData(1), warnBefore);
    } else {
      EXPECT_TRUE(kept);
      EXPECT_EQ(dmx.GetData(1)[0], 255);
      EXPECT_EQ(dmx.GetData(1)[1], 1);
    }
  }
}

// A UDP receiver on the loopback, standing in for the lighting console.
class ArtNetReceiver {
 public:
  ArtNetReceiver() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~ArtNetReceiver() { ::close(fd_); }
  int port() const { return port_; }
  // The next packet that satisfies `want`, within the deadline.
  std::optional<TDMXData::Packet> Next(const std::function<bool(const TDMXData::Packet&)>& want) {
    std::optional<TDMXData::Packet> got;
    test::WaitUntil([&] {
      TDMXData::Packet p{};
      while (::recv(fd_, p.data(), p.size(), 0) == static_cast<ssize_t>(p.size()))
        if (want(p)) {
          got = p;
          return true;
        }
      return false;
    });
    return got;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class ArtNetInProgram : public test::ProgramRig {};

TEST_F(ArtNetInProgram, TargetAndUniverseTakeEffectWithoutARestart) {
  Start();
  ArtNetReceiver console;
  auto options = [&](const std::function<void(TsvpOptionen&)>& act) {
    bool ran = false;
    test::WhenModal<TsvpOptionen>(
        [&](TsvpOptionen& d) {
          act(d);
          QTest::mouseClick(d.findChild<TPaintButton*>(QStringLiteral("pbOK")), Qt::LeftButton);
        },
        &ran);
    w->OpenDialog(ProgramDialog::ProgramOptions);
    ASSERT_TRUE(ran);
  };
  options([&](TsvpOptionen& d) {
    d.findChild<QCheckBox*>(QStringLiteral("cbUseDMX"))->setChecked(true);
    d.findChild<QLineEdit*>(QStringLiteral("edDMXIP"))->setText(QStringLiteral("127.0.0.1"));
    d.findChild<QLineEdit*>(QStringLiteral("edDMXPort"))->setText(QString::number(console.port()));
    d.findChild<QSpinBox*>(QStringLiteral("seDMXNode"))->setValue(5);
  });
  const auto first = console.Next([](const TDMXData::Packet&) { return true; });
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first->data())), "Art-Net");
  EXPECT_EQ((*first)[15], 5);
  EXPECT_EQ((*first)[14], 0);

  options(
      [&](TsvpOptionen& d) { d.findChild<QSpinBox*>(QStringLiteral("seDMXUni"))->setValue(3); });
  EXPECT_TRUE(console.Next([](const TDMXData::Packet& p) { return p[14] == 3 && p[15] == 5; }));

  // Switched off: the sender stops.
  options([&](TsvpOptionen& d) {
    d.findChild<QCheckBox*>(QStringLiteral("cbUseDMX"))->setChecked(false);
  });
  EXPECT_FALSE(w->Remote()->ArtNet().Enabled());
}

}  // namespace
}  // namespace sv
