/*
 * Connects the address list, the web server and the text shown about them. Starting hands the
 * selected entries of the list to the server and reads its state back. The memo lines are then
 * built from the same list plus the admitted sessions, and the zoom text is put together from the
 * list and those memo lines. The empty line between addresses and sessions is what lets the zoom
 * text find the session part.
 */
#include "remote/WebServerControl.h"

#include <fmt/format.h>

#include "texts/LangText.h"

namespace sv {

WebServerStartResult StartWebServer(TWebServer& webi, TIpHandling& ips, int ipPort,
                                    MainCommandPoster& poster, int language) {
  // Stopping first ends the old sessions and gives up the old binding, and it leaves the server
  // inactive when no address is selected.
  webi.Deactivate();
  std::vector<std::string> addresses;
  for (int i = 0; i < ips.GetNumIps(); ++i)
    if (ips.GetIpState(i)) addresses.push_back(ips.GetIp(i));
  WebServerStartResult r;
  if (!addresses.empty()) {
    const Status st = webi.Activate(addresses, ipPort);
    if (!st) {
      // Deselecting all entries keeps the list in step with the stopped server, so
      // BuildServerInfoLines then yields only text 363.
      for (int i = 0; i < ips.GetNumIps(); ++i) ips.SetIpState(i, false);
      r.warningCaption = GetLangText(839, language);
      std::string text = GetLangText(838, language);
      const auto p = text.find("%s");
      if (p != std::string::npos) text.replace(p, 2, std::to_string(ipPort));
      r.warningText = text;
      r.detail = st.error();
    }
  }
  r.active = webi.Active();
  if (r.active) poster.Post(kCmdUpdateServerInfo, 1);
  return r;
}

void StopWebServer(TWebServer& webi, std::vector<std::string>& mServerLines) {
  if (webi.Active()) webi.Deactivate();
  mServerLines.clear();
}

std::vector<std::string> BuildServerInfoLines(const TIpHandling& ips, int ipPort,
                                              const std::vector<TWebSession>& sessions,
                                              int language, const FormatSettings& format) {
  std::vector<std::string> lines;
  const int active = ips.GetNumActive();
  if (active == 0) {
    lines.push_back(GetLangText(363, language));
    return lines;
  }
  lines.push_back(GetLangText(active == 1 ? 361 : 362, language));
  for (int i = 0; i < ips.GetNumIps(); ++i) {
    if (!ips.GetIpState(i)) continue;
    std::string line = ips.GetIp(i);
    // Browsers assume port 80 for HTTP, so only another port is appended, for example ":8080".
    if (ipPort != 80) line += ":" + std::to_string(ipPort);
    lines.push_back(line);
  }
  // Added even without sessions, because ShowServerInfoZoomText searches for it.
  lines.emplace_back();
  if (!sessions.empty()) {
    lines.push_back(GetLangText(364, language));
    for (const TWebSession& s : sessions)
      lines.push_back(s.ipAddress + " (" + FormatDateTime(s.connected, format) + " )");
  }
  return lines;
}

std::optional<std::string> ShowServerInfoZoomText(const TIpHandling* ips,
                                                  const std::vector<std::string>& mServerLines,
                                                  int language) {
  if (ips == nullptr || mServerLines.empty()) return std::nullopt;
  std::string text;
  int count = 0;
  for (int i = 0; i < ips->GetNumIps(); ++i) {
    if (!ips->GetIpState(i)) continue;
    if (count > 0) text += "\r\n";
    text += ips->GetIp(i) + " " + ips->GetInfo(i);
    ++count;
  }
  // Memo lines alone are not enough: without a selected entry there is no text.
  if (count == 0) return std::nullopt;
  text = GetLangText(count == 1 ? 361 : 362, language) + "\r\n" + text;
  // The memo's address lines are replaced by the richer ones above; from the
  // empty line on, its lines follow.
  std::size_t from = 0;
  while (from < mServerLines.size() && !mServerLines[from].empty()) ++from;
  for (std::size_t i = from; i < mServerLines.size(); ++i) text += "\r\n" + mServerLines[i];
  return text;
}

std::string ServerInfoZoomTitle(int language) {
  return GetLangText(360, language);
}

}  // namespace sv
