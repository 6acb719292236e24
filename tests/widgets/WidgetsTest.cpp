// The drawn windows and elements on the offscreen platform: what they post,
// how they size and place themselves, and a rendering of each for a person
// to look at (build/test/screenshots).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidgetAction>

#include <chrono>
#include <functional>

#include "app/ui/SvDrawing.h"
#include "app/ui/TPopupWindows.h"
#include "app/ui/TRestoreBackup.h"
#include "signing/InstallationKey.h"
#include "signing/Verifier.h"
#include "data/TDaten.h"
#include "history/HistoryBackup.h"
#include "history/HistoryReader.h"
#include "history/HistoryWriter.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// Creates the directory on the way, which does nothing if it exists. SV_SCREENSHOT_DIR has to be a
// string literal, because it is joined with the file name pattern at compile time.
QString ScreenshotPath(const char* name) {
  QDir().mkpath(QStringLiteral(SV_SCREENSHOT_DIR));
  return QStringLiteral(SV_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
}

// grab() renders the widget itself, so no real screen is needed. A picture that cannot be written
// fails the test but lets it run on.
void Save(QWidget& w, const char* name) {
  EXPECT_TRUE(w.grab().save(ScreenshotPath(name))) << name;
}

// Runs the event loop until `done` or the deadline.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  // The steady clock keeps the limit independent of changes to the system time. The condition is
  // tested before the deadline, so one that already holds gives true whatever the limit; running
  // out of time gives false, which callers have to assert.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents() returns at once when nothing is pending, and this short wait keeps the loop
    // from spinning.
    QTest::qWait(5);
  }
  return true;
}

// processEvents() called outside a running event loop leaves deleteLater() requests waiting, so
// they are sent explicitly. Tests that expect a QPointer to become null depend on this call.
void FlushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCurrentLanguage(kLangEnglish); }
  // Runs before the fixture's members are destroyed, so windows waiting for deletion go while the
  // poster still exists.
  void TearDown() override { FlushDeletes(); }

  // Opens a window whose answers are 5 for left, 9 for right and 7 for the rest, three different
  // numbers that show in the posted command which part was hit. Note that the right button's value
  // and text come before the left's in the call. The two -1 ask for the centre of the work area.
  TinfoWindow* Show(const QString& left, const QString& right, int timeout = 0,
                    const QString& text = QStringLiteral("Line one of a text that is long "
                                                         "enough to wrap at least once.")) {
    return popups.ShowInfoWindow(-1, -1, 7, 9, right, 5, left, timeout, QStringLiteral("Header"),
                                 text);
  }

  // Must stay declared before popups, which is built with it; members are destroyed in reverse, so
  // the poster also outlives the windows' owner.
  QueuedCommandPoster poster;
  TPopupWindows popups{poster, nullptr};
};

TEST_F(PopupTest, InfoWindowIsTextHeightPlus80WithButtonsElse55) {
  TinfoWindow* w = Show(QStringLiteral("Back"), QStringLiteral("Next"));
  EXPECT_EQ(w->width(), 300);
  EXPECT_GT(w->TextHeight(), 0);
  EXPECT_EQ(w->height(), w->TextHeight() + 80);
  EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_NEAR(w->windowOpacity(), 230.0 / 255.0, 0.01);
  Save(*w, "info_window_buttons");
  // The background is white and the text navy somewhere in the text band.
  const QImage img = w->grab().toImage();
  // x 5 lies left of the text band, which starts at 15, so no letter can cover the pixel.
  EXPECT_EQ(img.pixelColor(5, w->height() / 2), QColor(Qt::white));

  // One button text is enough to get the button row and with it the larger 80.
  TinfoWindow* single = Show(QString(), QStringLiteral("Close"));
  EXPECT_EQ(single->height(), single->TextHeight() + 80);

  TinfoWindow* plain = Show(QString(), QString());
  EXPECT_EQ(plain->height(), plain->TextHeight() + 55);
  Save(*plain, "info_window_plain");

  // A longer text makes a taller window.
  TinfoWindow* longer = Show(QString(), QString(), 0, QString::fromStdString(GetLangText(95)));
  EXPECT_GT(longer->TextHeight(), plain->TextHeight());
  EXPECT_EQ(longer->height(), longer->TextHeight() + 55);
  Save(*longer, "info_window_about_text");
}

TEST_F(PopupTest, SecondInformationWindowReplacesTheFirst) {
  // A QPointer turns null when its object is destroyed, so the deletion can be checked without
  // touching a dangling pointer.
  QPointer<TinfoWindow> first = Show(QString(), QStringLiteral("Next"));
  ASSERT_TRUE(first->isVisible());
  QPointer<TinfoWindow> second = Show(QString(), QStringLiteral("Next"));
  FlushDeletes();
  EXPECT_TRUE(first.isNull());
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(popups.InfoWindow(), second.data());
  EXPECT_TRUE(second->isVisible());
  int shown = 0;
  // Counting the visible windows also finds one that popups no longer knows about, which
  // InfoWindow() alone could not show.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<TinfoWindow*>(w) != nullptr && w->isVisible()) ++shown;
  EXPECT_EQ(shown, 1);
  // Replacing posts nothing: the main window must not close the new one.
  EXPECT_EQ(poster.Pending(), 0u);

  popups.CloseInfoWindow();
  FlushDeletes();
  EXPECT_TRUE(second.isNull());
  EXPECT_EQ(popups.InfoWindow(), nullptr);
}

// The timeout answers with 7, the rest value, as a click beside the buttons does. TakeAll()
// empties the poster, so the zero at the end shows that the late click added nothing.
TEST_F(PopupTest, TimeoutPostsTheRestValueOnce) {
  TinfoWindow* w = Show(QString(), QStringLiteral("Next"), 60);
  EXPECT_TRUE(w->TimerActive());
  ASSERT_TRUE(WaitUntil([&] { return poster.Pending() > 0; }));
  EXPECT_EQ(poster.TakeAll(), (std::vector<MainCommand>{{kCmdInfoWindowAction, 7}}));
  EXPECT_FALSE(w->TimerActive());
  // A click after the timeout answers nothing more.
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(poster.Pending(), 0u);
}

// The button row is the lowest 40 pixels: 39 from the bottom still hits it, 45 is above it and
// gives the rest value. With a width of 300 the fractions 0.1 and 0.9 land at 30 and 270, one in
// each half. The window without buttons gives 7 on both sides.
TEST_F(PopupTest, ClicksPostLeftRightOrRestAndStopTheTimer) {
  struct Case {
    bool buttons;
    double fx;  // fraction of the width
    int fromBottom;
    std::intptr_t value;
  } cases[] = {{true, 0.1, 5, 5},  {true, 0.9, 5, 9},  {true, 0.9, 39, 9},
               {true, 0.5, 45, 7}, {false, 0.1, 5, 7}, {false, 0.9, 5, 7}};
  for (const Case& c : cases) {
    // A timeout of 60000 cannot run out during the test, so it is the click that stops the timer.
    // Each round replaces the window of the round before, and the exact comparison below would
    // reveal a command posted by the old one.
    TinfoWindow* w = c.buttons ? Show(QStringLiteral("Back"), QStringLiteral("Next"), 60000)
                               : Show(QString(), QString(), 60000);
    const QPoint at(static_cast<int>(w->width() * c.fx), w->height() - c.fromBottom);
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    EXPECT_EQ(poster.TakeAll(), (std::vector<MainCommand>{{kCmdInfoWindowAction, c.value}}))
        << at.x() << "," << at.y();
    EXPECT_FALSE(w->TimerActive());
  }
}

TEST_F(PopupTest, NothingIsPostedWhileTheProgramCloses) {
  bool closing = true;
  // The query is handed over before the window opens and answers true throughout. Both ways to an
  // answer are then tried: a click, and the 30 timeout, for which the wait of 80 leaves ample
  // time.
  popups.SetProgramClosingQuery([&] { return closing; });
  TinfoWindow* w = Show(QString(), QString(), 30);
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::qWait(80);
  EXPECT_EQ(poster.Pending(), 0u);
}

TEST_F(PopupTest, CentredInTheWorkArea) {
  TinfoWindow* w = Show(QString(), QString());
  // The expected place is computed from the screen at hand, so the test does not depend on its
  // size. availableGeometry() leaves out panels and docks, as the work area does.
  const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(w->x(), a.left() + (a.width() - w->width()) / 2);
  EXPECT_EQ(w->y(), a.top() + (a.height() - w->height()) / 2);
}

// One window is taken through a short text, a long text, the night look, closing and reopening.
// Each step builds on the state left by the one before, so the order matters.
TEST_F(PopupTest, ZoomWindowIsAtLeast200WideAndAClickClosesIt) {
  popups.ShowZoom(QStringLiteral("ok"), QStringLiteral("Measurement Infos"), kZoomMeasurementLog);
  QPointer<TZoomWindow> z = popups.ZoomWindow();
  ASSERT_FALSE(z.isNull());
  EXPECT_EQ(z->width(), 200);
  EXPECT_EQ(popups.lastZoomId(), kZoomMeasurementLog);
  EXPECT_EQ(z->windowTitle(), QStringLiteral("Measurement Infos"));
  EXPECT_EQ(z->toolTip().toStdString(), GetLangText(924));
  const QImage img = z->grab().toImage();
  // Pixel 1, 1 lies in the 5 pixel margin around the text and so shows the plain background.
  EXPECT_EQ(img.pixelColor(1, 1), QColor(250, 249, 188));
  Save(*z, "zoom_window_short");

  // A longer text widens it; the same window is reused.
  QString log;
  // The minute is padded to two digits, giving twelve lines from 20:00:00 to 20:11:00 that are
  // long enough to exceed the minimum width of 200.
  for (int i = 0; i < 12; ++i)
    log += QStringLiteral("20:%1:00  Leq 30 min block closed at 96.4 dB(A), peak 128.0 dB(C)\r\n")
               .arg(i, 2, 10, QLatin1Char('0'));
  popups.ShowZoom(log, QStringLiteral("Special Events"), kZoomEvents);
  EXPECT_EQ(popups.ZoomWindow(), z.data());
  EXPECT_GT(z->width(), 200);
  EXPECT_EQ(popups.lastZoomId(), kZoomEvents);
  const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(a.contains(z->geometry())) << z->geometry().x() << "," << z->geometry().y();
  Save(*z, "zoom_window_events");

  // The new look has to reach the window that is already open: the margin pixel changes without
  // another ShowZoom().
  popups.SetZoomLook(false, QStringLiteral("Verdana"));
  EXPECT_EQ(z->grab().toImage().pixelColor(1, 1), QColor(0, 0, 128));
  Save(*z, "zoom_window_night");

  // Centre and size are read before the click, because the window is gone afterwards.
  const QPoint centre = popups.ZoomWindowPos();
  const int z0w = z->width();
  const int z0h = z->height();
  QTest::mouseClick(z, Qt::LeftButton, {}, QPoint(10, 10));
  FlushDeletes();
  EXPECT_TRUE(z.isNull());
  EXPECT_EQ(popups.ZoomWindow(), nullptr);
  // The centre has to outlive the window, as the next ShowZoom() places the new one by it.
  EXPECT_EQ(popups.ZoomWindowPos(), centre);

  // Opened again, it comes back centred where it was.
  popups.ShowZoom(log, QStringLiteral("Special Events"), kZoomEvents);
  // The same text gives the same size, so subtracting half of the remembered width and height from
  // the centre must lead back to the old corner.
  EXPECT_EQ(popups.ZoomWindow()->pos(), centre - QPoint(z0w / 2, z0h / 2));
  EXPECT_EQ(popups.ZoomWindowPos(), centre);
  popups.CloseZoom();
}

// Stands outside PopupTest because the popups need a real main window here. The settings window is
// centred on that window, the about window in the work area of the screen.
TEST(PopupUses, CurrentSettingsCentredOnTheMainWindowAboutOnTheScreen) {
  SetCurrentLanguage(kLangEnglish);
  QWidget main;
  main.setGeometry(100, 80, 700, 500);
  main.show();
  QueuedCommandPoster poster;
  TPopupWindows popups(poster, &main);

  TSvPreset preset;
  SetupSummaryValues setup;
  setup.calTime = EncodeDateTime({2024, 5, 17}, {20, 15, 3});
  ProgramSettings settings;
  // Mode 2 prints a fixed text for the calibration device, so the empty device names passed below
  // do not matter.
  settings.ioMode = 2;
  TinfoWindow* w = popups.ShowCurrentSettings(
      CurrentSettingsTexts(preset, setup, settings, {}, FormatSettings::English(), kLangEnglish));
  EXPECT_EQ(w->RightText().toStdString(), GetLangText(19));
  EXPECT_TRUE(w->TimerActive());
  // QRect::center() counts the last pixel as part of the rectangle: without a frame, x 100 and
  // width 700 give (100 + 799) / 2 = 449, and a window of 300 starts at 299.
  const QPoint mc = main.frameGeometry().center();
  EXPECT_EQ(w->x(), mc.x() - w->width() / 2);
  EXPECT_EQ(w->y(), mc.y() - w->height() / 2);
  Save(*w, "current_settings");

  TinfoWindow* about = popups.ShowAbout(AboutTexts("1.0.0.19", kLangEnglish));
  const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(about->x(), a.left() + (a.width() - about->width()) / 2);
  EXPECT_EQ(about->RightText().toStdString(), "NEXT");
  Save(*about, "about_window");

  Save(*popups.ShowWelcome(WelcomeTexts("1.0.0.19", kLangEnglish)), "welcome_window");
  // Closes and flushes while the poster and the main window still exist; this test has no fixture
  // to do it.
  popups.CloseInfoWindow();
  FlushDeletes();
}

// The tag is 1 while the button is held and 0 again after the release, and the whole press and
// release counts as one click.
TEST(DrawnButtons, PressAndReleaseSetTheTagAndClick) {
  TPaintButton b(QStringLiteral("Apply"));
  b.resize(133, 33);
  b.show();
  QSignalSpy clicked(&b, &TPaintButton::clicked);
  QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(b.Tag(), 1);
  Save(b, "button_pressed");
  // The pressed octagon is filled with the text colour at alpha 0x70.
  const QColor inside = b.grab().toImage().pixelColor(10, 16);
  // The pressed fill is half transparent, so the check asks for a change from the background and
  // not for an exact colour. After the release the same pixel must be exactly the background
  // again.
  EXPECT_NE(inside, QColor(205, 208, 225));
  QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(b.Tag(), 0);
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(b.grab().toImage().pixelColor(10, 16), QColor(205, 208, 225));
  Save(b, "button_normal");

  // ButtonDown() and ButtonUp() set the same tag from code, without a mouse event.
  ButtonDown(b);
  EXPECT_EQ(b.Tag(), 1);
  ButtonUp(b);
  EXPECT_EQ(b.Tag(), 0);
}

// Symbols, menu header and the switch in day and night colours, on one sheet.
TEST(DrawnElements, RenderSheet) {
  QImage sheet(520, 300, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(205, 208, 225));
  QPainter p(&sheet);
  const QColor text(51, 0, 153);
  const QColor back(205, 208, 225);
  DrawButton(p, QRect(10, 10, 133, 33), QStringLiteral("Cancel"), back, text, false);
  DrawButton(p, QRect(160, 10, 133, 33), QStringLiteral("Apply"), back, text, true);
  // The three kinds stand side by side with their left edges at 10, 80 and 150, each 60 wide; the
  // yellow pixel of kind 1 is looked up from that 80 further down.
  for (int kind = 0; kind < 3; ++kind) DrawSymbol(p, QRect(10 + kind * 70, 60, 60, 60), kind, text);
  DrawSymbol(p, QRect(230, 60, 120, 120), 2, text);
  DrawSymbol(p, QRect(360, 60, 120, 120), 0, text);
  DrawMenuHeader(QStringLiteral("Web server addresses"), p, QRect(10, 190, 300, 22));

  TSchalterH off;
  off.SetWidth(66);
  off.SetPos({60, 250});
  // The flag is true for the switch drawn as off and false for the one drawn as on, the reverse of
  // what one might expect.
  DrawSwitch(off, p, true, text, back, 1.0);
  TSchalterH on;
  on.SetWidth(66);
  on.SetPos({160, 250});
  DrawSwitch(on, p, false, text, back, 1.0);
  // Painting has to end before the image is saved and its pixels are read.
  p.end();
  EXPECT_TRUE(sheet.save(ScreenshotPath("drawn_elements")));

  // Off shows the red fill right of the knob; on the green fill left of it.
  EXPECT_EQ(sheet.pixelColor(60 + static_cast<int>(off.Dx()), 250), QColor(255, 0, 0));
  EXPECT_EQ(sheet.pixelColor(160 - static_cast<int>(on.Dx()), 250), QColor(0, 127, 0));
  // The knob is the text colour.
  EXPECT_EQ(sheet.pixelColor(60 - static_cast<int>(off.Dx()), 250), text);
  // Kind 1 is filled yellow beside its "i"; kind 2's triangle too.
  EXPECT_EQ(sheet.pixelColor(80 + 15, 90), QColor(255, 255, 0));
  // The large triangle's box starts at 230, 60 and is 120 wide, so this point is on its vertical
  // middle line, 100 of 120 pixels down.
  EXPECT_EQ(sheet.pixelColor(290, 160), QColor(255, 255, 0));
}

TEST(DrawnElements, MenuHeaderIsADisabledLine) {
  QMenu menu;
  QWidgetAction* header = AddMenuHeader(&menu, QStringLiteral("Addresses"));
  menu.addAction(QStringLiteral("127.0.0.1"));
  EXPECT_FALSE(header->isEnabled());
  // show() returns at once, whereas exec() would wait for a choice that nobody makes.
  menu.show();
  Save(menu, "menu_header");
  menu.hide();
}

// Backups as a recording leaves them: three intervals of values and one
// block, saved after each value.
void WriteBackups(const std::filesystem::path& folder) {
  // Times are in days, so n / 1440.0 is n minutes, which matches the draw interval of 60 seconds.
  // The block covers the first 30 minutes, the 1800 seconds set as its length, and ten more values
  // follow it.
  TDaten rec;
  rec.SetStartTime(45000.5);
  rec.SetVeranstaltung("Festival");
  rec.SetLocationText("Main stage", 0);
  rec.SetDrawInterval(60);
  rec.SetLEQDauer(1800);
  // ASSERT_TRUE leaves just this function, not the test that called it, and compiles because the
  // function returns void.
  ASSERT_TRUE(rec.StartMessung(folder));
  for (int n = 1; n <= 40; ++n) {
    TSaveIT5 v;
    v.id = n;
    v.TimeStamp = 45000.5 + n / 1440.0;
    v.Leq = 85.0 + n % 7;
    v.LeqK = 90.0;
    v.Peak = 120.0;
    rec.AddWert(v);
    if (n == 30) {
      TBlockDaten5 b;
      b.id = 1;
      b.start = 45000.5;
      b.ende = 45000.5 + 30 / 1440.0;
      b.leq = 92.0;
      rec.AddBlock(b);
    }
    // Saving comes after the block is added, so the backup written at n = 30 already holds it.
    rec.SecSave(true);
  }
}

TEST(RestoreDialog, RestoresARealBackupFolder) {
  SetCurrentLanguage(kLangEnglish);
  test::TempDir user;
  const std::filesystem::path backups = user / "Backup_2024_05_17_0001";
  std::filesystem::create_directories(backups);
  WriteBackups(backups);
  // The crashed run's history, secured with its backups.
  {
    history::HistoryRunInfo info;
    info.timezone = "UTC";
    info.start = "2024-05-17T12:00:00+00:00";
    auto w = history::HistoryWriter::Create(history::HistoryBackupPath(backups), info);
    ASSERT_TRUE(w) << w.error();
    for (int i = 0; i < 90; ++i) (*w)->Append({1715947200 + i, 95.0, 98.0, 99.0});
    ASSERT_TRUE((*w)->Close());
  }
  const std::filesystem::path target = user / "restored.svm";

  TRestoreBackup dlg(QString::fromStdString(user.path().string()));
  ScriptedNotices notices;
  dlg.SetNotices(&notices);
  dlg.SetKeyFolder(user / "config");
  QString askedIn;
  dlg.SetTargetChooser([&](const QString& start) {
    askedIn = start;
    return QString::fromStdString(target.string());
  });
  dlg.show();
  auto* restore = dlg.findChild<QPushButton*>(QStringLiteral("pbRestore"));
  ASSERT_NE(restore, nullptr);
  EXPECT_FALSE(restore->isVisible());  // nothing chosen yet

  dlg.InitDir(QString::fromStdString(backups.string()));
  EXPECT_TRUE(restore->isVisible());
  EXPECT_TRUE(dlg.infoText().startsWith(QStringLiteral("Festival\n\nMain stage\n")))
      << dlg.infoText().toStdString();
  EXPECT_TRUE(dlg.infoText().contains(QString::fromStdString(GetLangText(815))));
  Save(dlg, "restore_dialog");

  QTest::mouseClick(restore, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return dlg.result() == QDialog::Accepted; }));
  EXPECT_EQ(askedIn.toStdString(), user.path().string());
  EXPECT_EQ(dlg.GetRestoreFile().toStdString(), target.string());
  ASSERT_EQ(notices.Log().size(), 1u);
  EXPECT_EQ(notices.Log()[0].caption, GetLangText(812));

  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(target, false));
  EXPECT_EQ(back.GetWerteAnzahl(), 40);
  EXPECT_EQ(back.GetNumBlocks(), 2);  // the saved block and the tail after it
  // Signed as restored after a crash.
  signing::VerifyOptions o;
  o.file = target;
  const signing::VerifyReport r = signing::VerifyMeasurementFile(o);
  EXPECT_EQ(r.exitCode, signing::kVerifyIntact) << r.verdict;
  EXPECT_EQ(r.origin, std::optional<std::string>("restored after a crash"));
  // The history beside the restored file.
  auto restored = history::HistoryReader::Open(user / "restored.sqlite");
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(restored->ReadSeconds()->size(), 90u);
}

// A key file others can read: the restored file is saved as always,
// unsigned, and the operator is told why.
TEST(RestoreDialog, AKeyOthersCanReadLeavesTheRestoredFileUnsignedAndSaysSo) {
  SetCurrentLanguage(kLangEnglish);
  test::TempDir user;
  const std::filesystem::path backups = user / "Backup_2024_05_17_0001";
  std::filesystem::create_directories(backups);
  WriteBackups(backups);
  ASSERT_TRUE(signing::LoadInstallationKey(user / "config", true));
  const std::filesystem::path key = signing::KeyFilePath(user / "config");
  ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
  const std::filesystem::path target = user / "restored.svm";
  TRestoreBackup dlg(QString::fromStdString(user.path().string()));
  ScriptedNotices notices;
  dlg.SetNotices(&notices);
  dlg.SetKeyFolder(user / "config");
  dlg.SetTargetChooser([&](const QString&) { return QString::fromStdString(target.string()); });
  dlg.show();
  dlg.InitDir(QString::fromStdString(backups.string()));
  dlg.Restore();
  ASSERT_TRUE(WaitUntil([&] { return dlg.result() == QDialog::Accepted; }));
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".sig"));
  ASSERT_EQ(notices.Log().size(), 2u);
  EXPECT_EQ(notices.Log()[1].kind, NoticeKind::Warning);
  EXPECT_NE(notices.Log()[1].text.find(key.string()), std::string::npos) << notices.Log()[1].text;
  EXPECT_NE(notices.Log()[1].text.find("not signed"), std::string::npos) << notices.Log()[1].text;
}

// Two ways to find nothing are told apart: a folder without backups gives text 817 alone, while
// backups that hold no values give a description ending in text 816. The restore button stays
// hidden in both.
TEST(RestoreDialog, FolderWithoutBackupsOffersNothing) {
  SetCurrentLanguage(kLangEnglish);
  test::TempDir user;
  TRestoreBackup dlg(QString::fromStdString(user.path().string()));
  dlg.show();
  dlg.InitDir(QString::fromStdString(user.path().string()));
  auto* restore = dlg.findChild<QPushButton*>(QStringLiteral("pbRestore"));
  EXPECT_FALSE(restore->isVisible());
  EXPECT_EQ(dlg.infoText().toStdString(), GetLangText(817));
  EXPECT_TRUE(dlg.GetRestoreFile().isEmpty());

  // Header backups without values: "No valid data found".
  const std::filesystem::path folder = user / "Backup_2024_05_17_0002";
  std::filesystem::create_directories(folder);
  TDaten rec;
  rec.SetStartTime(45000.5);
  // Starting the measurement without adding a value leaves a folder that has backups but nothing
  // to restore.
  ASSERT_TRUE(rec.StartMessung(folder));
  dlg.SelectFolder(QString::fromStdString(folder.string()));
  EXPECT_FALSE(restore->isVisible());
  EXPECT_TRUE(dlg.infoText().endsWith(QString::fromStdString(GetLangText(816))))
      << dlg.infoText().toStdString();
}

}  // namespace
}  // namespace sv
