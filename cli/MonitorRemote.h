#pragma once

// The remote outputs of `sv2019-cli monitor`: the web display (--web) and
// the Art-Net traffic light (--artnet), fed from the live levels without any
// window.

#include <memory>
#include <mutex>
#include <string>

#include "app/core/DisplayModel.h"
#include "app/core/WebFieldAdapter.h"
#include "data/TSvPreset.h"
#include "platform/MainCommand.h"
#include "platform/Result.h"
#include "remote/TArtNetSender.h"
#include "remote/TDMXData.h"
#include "remote/TWebServer.h"

namespace sv::cli {

class MonitorRemote {
 public:
  MonitorRemote(const TSvPreset& preset, MainCommandPoster& poster);
  ~MonitorRemote();

  // "ADDRESS:PORT": serves the page from the folder htmlDocs beside the program.
  Status StartWeb(const std::string& spec);
  // "IP[:PORT]" (port 6454 when left out): one ArtDmx packet every 200 ms.
  Status StartArtNet(const std::string& spec);

  // New levels in dB (NaN when not available); leqFactor is the filled
  // fraction of the long window.
  void Update(double leq, double leqK, double peak, double leqFactor);

  // Without a calibration the levels are re full scale: they are shown, but
  // not judged against the limits (every state stays unknown).
  void SetJudging(bool on) { judging_ = on; }

  int WebPort() const { return web_ ? web_->BoundPort() : 0; }
  std::string ArtNetStatus();

 private:
  static int StateOf(double level, double warn, double limit, int decimals);

  TSvPreset preset_;
  bool judging_ = true;
  MainCommandPoster& poster_;
  TWebDisplayFeed feed_;
  DisplayModel model_;
  WebFieldAdapter webFields_;
  std::unique_ptr<TPostedWebCommands> commands_;
  std::unique_ptr<TWebServer> web_;
  std::mutex artNetMutex_;
  TDMXData dmx_;
  TArtNetSender artNet_{dmx_};
  ArtNetInputs artNetInputs_;
  TIntervalThread artNetTimer_;
};

}  // namespace sv::cli
