#include "app/ui/TPopupWindows.h"

#include <QGuiApplication>
#include <QScreen>
#include <vector>

#include "app/core/PopupGeometry.h"
#include "platform/CommandCodes.h"

namespace sv {

namespace {

// The centre as the placement rules take it (left + width / 2), so that a
// window closed and opened again comes back to the same place.
QPoint CentreOf(const QRect& r) {
  // QRect::center() would differ for even sizes: with x 0 and width 100 it gives 49, this gives
  // 50.
  return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}

}  // namespace

TPopupWindows::TPopupWindows(MainCommandPoster& poster, QWidget* mainWindow)
    : QObject(mainWindow), poster_(poster), mainWindow_(mainWindow) {}

TPopupWindows::~TPopupWindows() {
  // Without a main window nothing else owns these two; if a parent has already freed them, the
  // guarded pointers are null and delete does nothing.
  delete hiw.data();
  delete hZoomWindow.data();
}

void TPopupWindows::SetProgramClosingQuery(std::function<bool()> closing) {
  closing_ = std::move(closing);
  if (hiw) hiw->SetProgramClosingQuery(closing_);
}

QPoint TPopupWindows::MainCentre() const {
  if (mainWindow_) return mainWindow_->frameGeometry().center();
  if (const QScreen* s = QGuiApplication::primaryScreen()) return s->availableGeometry().center();
  return {0, 0};
}

TinfoWindow* TPopupWindows::ShowInfoWindow(int x, int y, std::intptr_t restValue,
                                           std::intptr_t rightValue, const QString& rightText,
                                           std::intptr_t leftValue, const QString& leftText,
                                           int timeoutMs, const QString& header,
                                           const QString& text) {
  // Closing the open window here does what code 21 with 0 does; posting it
  // instead would close the new window once the command arrives.
  CloseInfoWindow();
  auto* w = new TinfoWindow(poster_, mainWindow_);
  w->SetTexts(header, text, leftText, rightText);
  // The values go in as left, right, rest, the reverse of this method's parameter order.
  w->SetMessage(kCmdInfoWindowAction, leftValue, rightValue, restValue);
  w->SetProgramClosingQuery(closing_);
  w->SetTimeout(timeoutMs);
  w->PlaceAt(x, y, MainCentre());
  hiw = w;
  w->show();
  return w;
}

namespace {

constexpr int kFixedTimeoutMs = 15000;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

TinfoWindow* TPopupWindows::ShowWelcome(const InfoTexts& t) {
  return ShowInfoWindow(-1, -1, 0, 0, Q(t.button), 0, QString(), kFixedTimeoutMs, Q(t.header),
                        Q(t.text));
}

TinfoWindow* TPopupWindows::ShowAbout(const InfoTexts& t) {
  return ShowInfoWindow(-1, -1, 0, 0, Q(t.button), 0, QString(), kFixedTimeoutMs, Q(t.header),
                        Q(t.text));
}

TinfoWindow* TPopupWindows::ShowCurrentSettings(const InfoTexts& t) {
  return ShowInfoWindow(0, 0, 0, 0, Q(t.button), 0, QString(), kFixedTimeoutMs, Q(t.header),
                        Q(t.text));
}

void TPopupWindows::CloseInfoWindow() {
  if (!hiw) return;
  TinfoWindow* w = hiw.data();
  // Cleared first, so InfoWindow() is null at once and a new window can take the place.
  // deleteLater waits for the event loop, so the window may be closed from within its own event
  // handler.
  hiw.clear();
  w->hide();
  w->deleteLater();
}

void TPopupWindows::SetZoomLook(bool isDay, const QString& fontFamily) {
  isDay_ = isDay;
  fontFamily_ = fontFamily;
  if (hZoomWindow) hZoomWindow->SetLook(fontFamily_, MemoColour(isDay_), MemoTextColour(isDay_));
}

void TPopupWindows::ShowZoom(const QString& text, const QString& header, int id) {
  const bool created = !hZoomWindow;
  if (created) {
    auto* z = new TZoomWindow(mainWindow_);
    z->SetLook(fontFamily_, MemoColour(isDay_), MemoTextColour(isDay_));
    z->SetCloseRequest([this] { CloseZoom(); });
    hZoomWindow = z;
  }
  TZoomWindow* z = hZoomWindow.data();
  z->SetInfoText(text, header);
  if (created) {
    const std::vector<Monitor> monitors = ScreenMonitors();
    const PixelRect r = ZoomWindowGeometry::PlaceCentred({zoomWindowPos_.x(), zoomWindowPos_.y()},
                                                         z->width(), z->height(), monitors);
    z->setFixedSize(r.Width(), r.Height());
    z->move(r.left, r.top);
  }
  lastZoomId_ = id;
  zoomWindowPos_ = CentreOf(QRect(z->pos(), z->size()));
  z->show();
  z->raise();
  z->activateWindow();
}

void TPopupWindows::CloseZoom() {
  if (!hZoomWindow) return;
  TZoomWindow* z = hZoomWindow.data();
  // Read again because the window may have been moved since ShowZoom.
  zoomWindowPos_ = CentreOf(QRect(z->pos(), z->size()));
  hZoomWindow.clear();
  lastZoomId_ = kZoomNone;
  z->hide();
  z->deleteLater();
}

}  // namespace sv
