#include "cli/MonitorRemote.h"

#include <unistd.h>

#include <filesystem>

#include "app/core/ProgramFolders.h"
#include "cli/CliNumbers.h"

namespace sv::cli {
namespace {

// Follows the Linux link to the running executable, so htmlDocs is found whatever the working
// directory is; the working directory is only the fallback when the link cannot be read.
std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

// "host:port" -> parts; false when the port is not a number 0..65535.
bool SplitHostPort(const std::string& spec, std::string& host, int& port, int defaultPort) {
  const auto colon = spec.rfind(':');
  host = spec.substr(0, colon);
  if (colon == std::string::npos) {
    // A negative default makes the port mandatory: the web server passes -1, Art-Net passes its
    // usual port.
    port = defaultPort;
    return defaultPort >= 0;
  }
  const auto p = ParseWholeNumber<int>(std::string_view(spec).substr(colon + 1), 0, 65535);
  if (!p) return false;
  port = *p;
  return true;
}

}  // namespace

MonitorRemote::MonitorRemote(LiveStatePublisher& live, MainCommandPoster& poster)
    : live_(live), poster_(poster) {
  subscription_ = live_.Subscribe([this](const LiveState& s) { Show(s); });
}

MonitorRemote::~MonitorRemote() {
  live_.Unsubscribe(subscription_);
  artNetTimer_.Stop();
  artNet_.StopArtNet();
  if (web_) web_->Deactivate();
}

Status MonitorRemote::StartWeb(const std::string& spec) {
  std::string host;
  int port = 0;
  if (!SplitHostPort(spec, host, port, -1) || host.empty())
    return Status::Fail("--web wants ADDRESS:PORT, for example 0.0.0.0:8080, not \"" + spec + "\"");
  TWebServerOptions opt;
  opt.htmlDocs = SharedFilesFolder(ProgramFolder()) / "htmlDocs";
  if (!std::filesystem::is_directory(opt.htmlDocs))
    return Status::Fail("the page folder " + opt.htmlDocs.string() +
                        " is missing; it is copied there by the build");
  commands_ = std::make_unique<TPostedWebCommands>(poster_);
  web_ = std::make_unique<TWebServer>(feed_, poster_, *commands_, opt);
  PublishToWebFeed(live_.Last(), feed_);
  return web_->Activate({host}, port);
}

Status MonitorRemote::StartArtNet(const std::string& spec) {
  std::string host;
  int port = 0;
  if (!SplitHostPort(spec, host, port, TDMXData::kDefaultPort) || host.empty())
    return Status::Fail("--artnet wants IP[:PORT], for example 192.168.0.91:6454, not \"" + spec +
                        "\"");
  // Held to the end of the function; a first timer tick that comes early waits here until the
  // set-up is complete.
  std::lock_guard lock(artNetMutex_);
  dmx_.SetIp(host);
  dmx_.SetPort(static_cast<std::uint16_t>(port));
  dmx_.SetUseIt(true);
  // Without stored channel sets: a traffic light on channels 1-3 (red,
  // green, blue of the first fixture).
  const std::uint8_t sets[3][3] = {{0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
  // One row per limit state: green, yellow (red plus green), red.
  for (int s = 0; s < 3; ++s)
    for (int c = 0; c < 3; ++c) dmx_.GetData(s)[c] = sets[s][c];
  if (!artNet_.StartArtNet())
    return Status::Fail("Art-Net output to \"" + spec + "\" cannot start: " + artNet_.StatusText());
  artNetTimer_.Start(TArtNetSender::kTimerPeriod, [this] {
    std::lock_guard g(artNetMutex_);
    artNet_.tArtNetTimer(artNetInputs_);
  });
  return {};
}

std::string MonitorRemote::ArtNetStatus() {
  std::lock_guard lock(artNetMutex_);
  return artNet_.StatusText();
}

void MonitorRemote::Show(const LiveState& s) {
  if (web_) PublishToWebFeed(s, feed_);
  std::lock_guard lock(artNetMutex_);
  artNetInputs_ = ArtNetInputsOf(s);
}

}  // namespace sv::cli
