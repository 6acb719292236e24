#pragma once

// The remote outputs of `sv2019-cli monitor`: the web display (--web) and
// the Art-Net traffic light (--artnet), fed from the session's live
// publisher without any window, as the program's window feeds its own.

#include <memory>
#include <mutex>
#include <string>

#include "app/core/LiveStatePublisher.h"
#include "platform/MainCommand.h"
#include "platform/Result.h"
#include "remote/TArtNetSender.h"
#include "remote/TDMXData.h"
#include "remote/TWebServer.h"

namespace sv::cli {

class MonitorRemote {
 public:
  // Subscribes to `live` for its lifetime; the web page's commands go to
  // `poster`.
  MonitorRemote(LiveStatePublisher& live, MainCommandPoster& poster);
  ~MonitorRemote();
  MonitorRemote(const MonitorRemote&) = delete;
  MonitorRemote& operator=(const MonitorRemote&) = delete;

  // "ADDRESS:PORT": serves the page from the folder htmlDocs beside the program.
  Status StartWeb(const std::string& spec);
  // "IP[:PORT]" (port 6454 when left out): one ArtDmx packet every 200 ms.
  Status StartArtNet(const std::string& spec);

  int WebPort() const { return web_ ? web_->BoundPort() : 0; }
  std::string ArtNetStatus();

 private:
  void Show(const LiveState& s);

  LiveStatePublisher& live_;
  int subscription_ = 0;
  MainCommandPoster& poster_;
  TWebDisplayFeed feed_;
  std::unique_ptr<TPostedWebCommands> commands_;
  std::unique_ptr<TWebServer> web_;
  std::mutex artNetMutex_;
  TDMXData dmx_;
  TArtNetSender artNet_{dmx_};
  ArtNetInputs artNetInputs_;
  TIntervalThread artNetTimer_;
};

}  // namespace sv::cli
