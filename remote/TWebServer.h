#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"
#include "platform/Result.h"
#include "platform/TDateTime.h"
#include "remote/TWebDisplayFeed.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace sv {

// One admitted browser session.
struct TWebSession {
  std::string ipAddress;
  TDateTime connected = 0;  // local time of admission
  std::string sessionID;
  std::string clientId;
  int clientMode = 0;
};

// What the browsers may ask the program to do. Called on server threads: an
// implementation hands the work to the main thread and returns at once.
class TWebCommands {
 public:
  virtual ~TWebCommands() = default;
  virtual void StartPinkNoise() = 0;
  virtual void StopPinkNoise() = 0;
  virtual void PeakReset() = 0;
  // kCmdKalNext, kCmdKalCancel or kCmdKalRepeat.
  virtual void CalibrationCommand(int code) = 0;
};

// Hands the commands over as posted command messages: pink noise and peak
// reset to the main window, the calibration steps to the calibration dialog
// (dropped when there is no dialog poster).
class TPostedWebCommands final : public TWebCommands {
 public:
  explicit TPostedWebCommands(MainCommandPoster& main, MainCommandPoster* calibration = nullptr)
      : main_(main), calibration_(calibration) {}
  void SetCalibrationPoster(MainCommandPoster* p) { calibration_.store(p); }
  void StartPinkNoise() override { main_.Post(kCmdPinkNoise, 1); }
  void StopPinkNoise() override { main_.Post(kCmdPinkNoise, 0); }
  void PeakReset() override { main_.Post(kCmdWebPeakReset, 0); }
  void CalibrationCommand(int code) override {
    if (MainCommandPoster* p = calibration_.load()) p->Post(code, 0);
  }

 private:
  MainCommandPoster& main_;
  std::atomic<MainCommandPoster*> calibration_;
};

struct TWebServerOptions {
  std::filesystem::path htmlDocs;  // folder of the browser page
  std::chrono::milliseconds sessionTimeout{10000};
  int maxWebSessions = 3;
  unsigned connectionLimit = 30;
  // Bounds the request line and headers of one connection.
  std::size_t connectionMemoryLimit = 32 * 1024;
  // A connection without any traffic for this long is closed.
  unsigned connectionIdleSeconds = 15;
  std::string cookieName = "SvSession";
};

// The HTTP server "webi": static files from htmlDocs and the polling
// protocol, for at most MaxWebSessions admitted browser sessions.
class TWebServer {
 public:
  static constexpr int MaxWebSessions = 3;

  TWebServer(TWebDisplayFeed& feed, MainCommandPoster& poster, TWebCommands& commands,
             TWebServerOptions options);
  ~TWebServer();
  TWebServer(const TWebServer&) = delete;
  TWebServer& operator=(const TWebServer&) = delete;

  // Binds `addresses` (dotted IPv4) on `port` and starts serving. Any
  // failure leaves the server inactive and names the address and port.
  Status Activate(const std::vector<std::string>& addresses, int port);
  // Ends every session (posting code 53 for each admitted one) and stops.
  void Deactivate();
  bool Active() const;
  // The port actually bound (differs from the requested one only for 0).
  int BoundPort() const;

  // The admitted sessions in admission order.
  std::vector<TWebSession> WebSessions() const;
  const TWebServerOptions& options() const { return options_; }

  // Reply texts, exposed for tests and tools. Bodies are ISO-8859-1.
  // The status line with its length prefix.
  static std::string BuildStatusLine(const TWebDisplayState& s);
  // The reply to /GETRULES (UTF-8; converted like every reply): the caption
  // of the allowance on the first line, then a line per watched criterion,
  // its fields separated by tabs: rule, criterion, value, unit, allowance,
  // colour (0-3 as the fields'). Just the caption without watched rules.
  static std::string BuildRulesText(const TWebDisplayState& s);
  // Runs the POST table for `document`; commands go to `commands`.
  static std::string AnswerPost(const std::string& document, const TWebDisplayFeed& feed,
                                TWebCommands& commands);
  // The refusal page in `language`.
  static std::string RefusalPage(int language, int maxSessions);
  // The file a GET document names below `htmlDocs`, or empty when it is
  // missing or lies outside; `shownPath` receives the path the 404 names.
  static std::filesystem::path ResolveDocument(const std::filesystem::path& htmlDocs,
                                               const std::string& document, std::string& shownPath);

 private:
  struct SessionEntry {
    std::chrono::steady_clock::time_point last;
    bool admitted = false;
  };
  friend struct TWebServerGlue;
  int Handle(MHD_Connection* connection, const std::string& url, const std::string& method);
  // Finds or starts the session of a request; true when it is admitted.
  bool TouchSession(const std::string& presented, const std::string& remote,
                    std::string& newCookie);
  void EndSessionLocked(std::unordered_map<std::string, SessionEntry>::iterator it,
                        bool& postUpdate);
  void SweepLoop();
  void StopDaemons();

  TWebDisplayFeed& feed_;
  MainCommandPoster& poster_;
  TWebCommands& commands_;
  TWebServerOptions options_;

  std::vector<MHD_Daemon*> daemons_;
  int boundPort_ = 0;

  mutable std::mutex sessionMutex_;
  std::unordered_map<std::string, SessionEntry> sessions_;
  std::vector<TWebSession> webSessions_;

  std::thread sweeper_;
  std::mutex sweepMutex_;
  std::condition_variable sweepCv_;
  bool sweepStop_ = false;
};

// UTF-8 to ISO-8859-1; characters beyond U+00FF and malformed bytes give '?'.
std::string Utf8ToLatin1(const std::string& utf8);

}  // namespace sv
