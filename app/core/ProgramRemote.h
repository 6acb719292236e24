#pragma once

// The program's remote outputs: the web display server on the selected
// network addresses and the Art-Net traffic light, with their settings.
// Changing the port, the addresses or the Art-Net target takes effect
// without a restart of the program: the server is rebound, the sender
// reopened. A new server is brought up before the old one stops, so a
// port that cannot be had leaves the previous server serving.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/MainCommand.h"
#include "remote/TArtNetSender.h"
#include "remote/TDMXData.h"
#include "remote/TIpHandling.h"
#include "remote/TWebDisplayFeed.h"
#include "remote/TWebServer.h"

namespace sv {

class SettingsStore;

class ProgramRemote {
 public:
  // `ips`: the machine's address list (enumerated once, at start).
  ProgramRemote(MainCommandPoster& poster, std::filesystem::path htmlDocs,
                std::unique_ptr<TIpHandling> ips);
  ~ProgramRemote();
  ProgramRemote(const ProgramRemote&) = delete;
  ProgramRemote& operator=(const ProgramRemote&) = delete;

  TIpHandling& Ips() { return *ips_; }
  TDMXData& Dmx() { return dmx_; }
  TArtNetSender& ArtNet() { return artNet_; }
  TWebDisplayFeed& Feed() { return feed_; }
  bool WebActive() const { return web_ && web_->Active(); }
  int WebPort() const { return WebActive() ? web_->BoundPort() : 0; }
  const std::vector<std::string>& WebAddresses() const { return boundAddresses_; }
  // The browsers admitted now, in admission order.
  std::vector<TWebSession> WebSessions() const {
    return web_ ? web_->WebSessions() : std::vector<TWebSession>{};
  }

  struct WebResult {
    bool active = false;
    bool changed = false;  // the server was (re)started or stopped
    // Set when the new port or addresses could not be had: the warning's
    // caption and text; the previous server (if any) still serves, on
    // `portInForce` and the addresses selected again in the list.
    std::string warningCaption;
    std::string warningText;
    int portInForce = 0;
  };
  // Serves on every selected address of the list on `port`; nothing
  // happens when that is what is served already. No selected address stops
  // the server.
  WebResult ApplyWebServer(int port, int language);
  void StopWebServer();

  // The Art-Net values of the settings key.
  void LoadArtNet(const SettingsStore& store);
  void SaveArtNet(SettingsStore& store) const;
  // StartArtNet: opens the sender on the target in force when the output is
  // on, else stops it.
  bool ApplyArtNet() { return artNet_.StartArtNet(); }

 private:
  MainCommandPoster& poster_;
  TWebServerOptions options_;
  std::unique_ptr<TIpHandling> ips_;
  TWebDisplayFeed feed_;
  std::unique_ptr<TPostedWebCommands> commands_;
  std::unique_ptr<TWebServer> web_;
  std::vector<std::string> boundAddresses_;
  int requestedPort_ = -1;
  TDMXData dmx_;
  TArtNetSender artNet_{dmx_};
};

// Whether another program holds `port` on `address` (a bind is refused as
// in use).
bool PortInUseByOther(const std::string& address, int port);

}  // namespace sv
