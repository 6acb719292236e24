#include "app/core/ProgramRemote.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/core/ProgramSettings.h"
#include "platform/CommandCodes.h"
#include "platform/SettingsStore.h"
#include "texts/LangText.h"

namespace sv {

ProgramRemote::ProgramRemote(MainCommandPoster& poster, std::filesystem::path htmlDocs,
                             std::unique_ptr<TIpHandling> ips)
    : poster_(poster), ips_(std::move(ips)) {
  options_.htmlDocs = std::move(htmlDocs);
  // The calibration steps go to the main window too: the session hands
  // them to the open wizard.
  commands_ = std::make_unique<TPostedWebCommands>(poster_, &poster_);
}

ProgramRemote::~ProgramRemote() {
  artNet_.StopArtNet();
  StopWebServer();
}

void ProgramRemote::StopWebServer() {
  if (web_) web_->Deactivate();
  web_.reset();
  boundAddresses_.clear();
  requestedPort_ = -1;
}

bool PortInUseByOther(const std::string& address, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  const bool inUse =
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
  ::close(fd);
  return inUse;
}

ProgramRemote::WebResult ProgramRemote::ApplyWebServer(int port, int language) {
  WebResult r;
  std::vector<std::string> addresses;
  for (int i = 0; i < ips_->GetNumIps(); ++i)
    if (ips_->GetIpState(i)) addresses.push_back(ips_->GetIp(i));
  if (addresses.empty()) {
    r.changed = WebActive();
    StopWebServer();
    r.portInForce = port;
    return r;
  }
  if (WebActive() && addresses == boundAddresses_ && port == requestedPort_) {
    r.active = true;
    r.portInForce = port;
    return r;
  }

  auto next = std::make_unique<TWebServer>(feed_, poster_, *commands_, options_);
  Status st = next->Activate(addresses, port);
  const bool overlaps = WebActive() && (port == requestedPort_ || port == 0) &&
                        std::any_of(addresses.begin(), addresses.end(), [&](const std::string& a) {
                          return std::find(boundAddresses_.begin(), boundAddresses_.end(), a) !=
                                 boundAddresses_.end();
                        });
  if (!st && overlaps) {
    // The running server holds an address of the new set on the same port:
    // it must let go first, and comes back if the new set cannot be had.
    web_->Deactivate();
    st = next->Activate(addresses, port);
    if (!st) (void)web_->Activate(boundAddresses_, requestedPort_);
  }
  if (st) {
    if (web_) web_->Deactivate();
    web_ = std::move(next);
    boundAddresses_ = addresses;
    requestedPort_ = port;
    r.active = true;
    r.changed = true;
    r.portInForce = port;
    poster_.Post(kCmdUpdateServerInfo, 1);
    return r;
  }

  // The new server cannot run: the old one (if any) goes on as it was, and
  // the list shows the addresses it serves.
  for (int i = 0; i < ips_->GetNumIps(); ++i)
    ips_->SetIpState(i, std::find(boundAddresses_.begin(), boundAddresses_.end(), ips_->GetIp(i)) !=
                            boundAddresses_.end());
  r.active = WebActive();
  r.portInForce = r.active ? requestedPort_ : port;
  r.warningCaption = GetLangText(839, language);
  std::string text = GetLangText(838, language);
  if (const auto p = text.find("%s"); p != std::string::npos)
    text.replace(p, 2, std::to_string(port));
  std::string reason;
  for (const std::string& a : addresses)
    if (PortInUseByOther(a, port)) {
      reason = language == kLangGerman
                   ? "Port " + std::to_string(port) + " wird von einem anderen Programm benutzt."
                   : "Port " + std::to_string(port) + " is in use by another program.";
      break;
    }
  if (reason.empty()) reason = st.error();
  r.warningText = text + "\r\n\r\n" + reason;
  return r;
}

void ProgramRemote::LoadArtNet(const SettingsStore& store) {
  dmx_.LoadFromReg(&store, kSettingsKey);
}

void ProgramRemote::SaveArtNet(SettingsStore& store) const {
  dmx_.SaveToReg(&store, kSettingsKey);
}

}  // namespace sv
