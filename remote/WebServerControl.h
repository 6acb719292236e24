#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/MainCommand.h"
#include "platform/TDateTime.h"
#include "remote/TIpHandling.h"
#include "remote/TWebServer.h"

namespace sv {

// What the main window shows after StartWebServer.
struct WebServerStartResult {
  bool active = false;  // the memo and its header are shown exactly then
  // Set when activating failed: the warning box's caption and text.
  std::string warningCaption;
  std::string warningText;
  std::string detail;  // the system's reason, for logs and the command line
};

// Rebinds the server to every selected entry of `ips` on `ipPort`. When at
// least one address was selected but the server cannot start, every entry
// is deselected and the warning texts are filled. When the server is active
// code 53 (argument 1) is posted.
WebServerStartResult StartWebServer(TWebServer& webi, TIpHandling& ips, int ipPort,
                                    MainCommandPoster& poster, int language);

// Ends all sessions and stops the server if it is active; clears the memo
// lines.
void StopWebServer(TWebServer& webi, std::vector<std::string>& mServerLines);

// The memo lines of the server information.
std::vector<std::string> BuildServerInfoLines(const TIpHandling& ips, int ipPort,
                                              const std::vector<TWebSession>& sessions,
                                              int language, const FormatSettings& format);

// The text of the server information zoom window; nothing when there is no
// list, no memo line or no selected entry.
std::optional<std::string> ShowServerInfoZoomText(const TIpHandling* ips,
                                                  const std::vector<std::string>& mServerLines,
                                                  int language);
// Its window title.
std::string ServerInfoZoomTitle(int language);

}  // namespace sv
