#include "cli/MonitorRemote.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "app/core/ProgramFolders.h"
#include "cli/CliNumbers.h"
#include "texts/LangText.h"

namespace sv::cli {
namespace {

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
    port = defaultPort;
    return defaultPort >= 0;
  }
  const auto p = ParseWholeNumber<int>(std::string_view(spec).substr(colon + 1), 0, 65535);
  if (!p) return false;
  port = *p;
  return true;
}

double Real(double stored, int decimals) {
  return stored + 0.5 * std::pow(10.0, -decimals);
}

}  // namespace

MonitorRemote::MonitorRemote(const TSvPreset& preset, MainCommandPoster& poster)
    : preset_(preset), poster_(poster) {}

MonitorRemote::~MonitorRemote() {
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
  feed_.Update([](TWebDisplayState& s) { s.statusMessung = 2; });
  return web_->Activate({host}, port);
}

Status MonitorRemote::StartArtNet(const std::string& spec) {
  std::string host;
  int port = 0;
  if (!SplitHostPort(spec, host, port, TDMXData::kDefaultPort) || host.empty())
    return Status::Fail("--artnet wants IP[:PORT], for example 192.168.0.91:6454, not \"" + spec +
                        "\"");
  std::lock_guard lock(artNetMutex_);
  dmx_.SetIp(host);
  dmx_.SetPort(static_cast<std::uint16_t>(port));
  dmx_.SetUseIt(true);
  // Without stored channel sets: a traffic light on channels 1-3 (red,
  // green, blue of the first fixture).
  const std::uint8_t sets[3][3] = {{0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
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

int MonitorRemote::StateOf(double level, double warn, double limit, int decimals) {
  if (!std::isfinite(level) || level <= 0) return -1;
  // Judged as the display shows it, as the window's fields are.
  return ShownLimitState(level, decimals, Real(warn, decimals), Real(limit, decimals));
}

void MonitorRemote::Update(double leq, double leqK, double peak, double leqFactor) {
  const int d = std::clamp(preset_.naKoS, 0, 2);
  DisplayInputs in;
  in.decimals = d;
  in.unit = LevelUnitName(preset_.idM1);
  in.running = true;
  in.fixedRaster = preset_.paM1 > 0;
  in.leqFactor = leqFactor;
  in.realLeqLimit = Real(preset_.roM1, d);
  in.realLeqWarn = Real(preset_.geM1, d);
  in.leqWarnInteger = preset_.geM1;
  in.limitEnergyPercent = std::pow(10.0, preset_.roM1 / 10.0) / 100.0;
  auto shown = [this](double v) {
    return std::isfinite(v) && (v > 0 || !judging_) ? v : DisplayInputs::kNone;
  };
  in.leq = shown(leq);
  in.leqK = shown(leqK);

  DisplayCaptionInput ci;
  ci.idM1 = preset_.idM1;
  ci.paM1 = preset_.paM1;
  ci.idM2 = preset_.idM2;
  ci.paM2 = preset_.paM2;
  ci.measuring = true;
  ci.leqFactor = leqFactor;
  ci.sekFertig = preset_.paM2;
  const int language = CurrentLanguage();
  model_.Update(in, false, [&](int id) { return DisplayValueCaption(id, ci, language); });
  webFields_.Apply(model_);
  webFields_.PublishTo(feed_);

  std::lock_guard lock(artNetMutex_);
  artNetInputs_.statusLeq = judging_ ? StateOf(leq, preset_.geM1, preset_.roM1, d) : -1;
  artNetInputs_.statusLeqK = judging_ ? StateOf(leqK, preset_.geM2, preset_.roM2, d) : -1;
  artNetInputs_.statusPeak = judging_ ? StateOf(peak, preset_.geM3, preset_.roM3, d) : -1;
  artNetInputs_.measurementRunning = true;
}

}  // namespace sv::cli
