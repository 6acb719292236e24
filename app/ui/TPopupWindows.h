#pragma once

// The main window's information window (`hiw`) and zoom window
// (`hZoomWindow`): at most one of each, opened, replaced and closed here so
// that the main window only forwards its commands.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "app/core/SettingsSummary.h"
#include "app/ui/TZoomWindow.h"
#include "app/ui/TinfoWindow.h"

namespace sv {

class MainCommandPoster;

// Content of the zoom window (`lastZoomId`).
inline constexpr int kZoomNone = 0;
inline constexpr int kZoomMeasurementLog = 1;
inline constexpr int kZoomWebServer = 2;
inline constexpr int kZoomEvents = 3;

class TPopupWindows : public QObject {
  Q_OBJECT

 public:
  // `mainWindow` is the reference for centring (may be null: the primary
  // screen's centre). Posts go to `poster`.
  TPopupWindows(MainCommandPoster& poster, QWidget* mainWindow);
  ~TPopupWindows() override;

  // Posting stops while this returns true (the program is closing).
  void SetProgramClosingQuery(std::function<bool()> closing);

  // Opens the information window, closing one that is open. (x, y): the
  // point to centre on; 0 or less uses the main window's centre, below 0
  // centres in the work area. Clicks post code 21 with `restValue`,
  // `rightValue` (right half of the button row) or `leftValue`;
  // `timeoutMs` > 0 posts the rest value after that time.
  TinfoWindow* ShowInfoWindow(int x, int y, std::intptr_t restValue, std::intptr_t rightValue,
                              const QString& rightText, std::intptr_t leftValue,
                              const QString& leftText, int timeoutMs, const QString& header,
                              const QString& text);
  // The uses of the information window with fixed rules, each closing after
  // 15 s and posting 0 for any click: the welcome window and the about
  // window centred on the screen, the "Current Settings" summary centred on
  // the main window. The texts come from WelcomeTexts, AboutTexts and
  // CurrentSettingsTexts.
  TinfoWindow* ShowWelcome(const InfoTexts& texts);
  TinfoWindow* ShowAbout(const InfoTexts& texts);
  TinfoWindow* ShowCurrentSettings(const InfoTexts& texts);

  // Closes and frees the information window (code 21 reached the main
  // window); nothing when none is open.
  void CloseInfoWindow();
  TinfoWindow* InfoWindow() const { return hiw.data(); }

  // Shows `text` in the zoom window, creating it when needed: placed the
  // first time centred on ZoomWindowPos() (the work area's centre when
  // unset), kept inside the work area, brought to the front.
  void ShowZoom(const QString& text, const QString& header, int id);
  // Remembers its centre and frees it.
  void CloseZoom();
  TZoomWindow* ZoomWindow() const { return hZoomWindow.data(); }
  int lastZoomId() const { return lastZoomId_; }
  // The zoom window's last centre ("ZoomWindowX"/"ZoomWindowY"; -1 unset).
  QPoint ZoomWindowPos() const { return zoomWindowPos_; }
  void SetZoomWindowPos(QPoint centre) { zoomWindowPos_ = centre; }
  // Day or night memo colours and the display font ("FontName").
  void SetZoomLook(bool isDay, const QString& fontFamily);

 private:
  QPoint MainCentre() const;

  MainCommandPoster& poster_;
  QPointer<QWidget> mainWindow_;
  std::function<bool()> closing_;
  QPointer<TinfoWindow> hiw;
  QPointer<TZoomWindow> hZoomWindow;
  int lastZoomId_ = kZoomNone;
  QPoint zoomWindowPos_{-1, -1};
  bool isDay_ = true;
  QString fontFamily_ = QStringLiteral("Verdana");
};

}  // namespace sv
