#include "festival/hub/FestivalHub.h"

#include <cstdio>

#include "festival/MqttClient.h"
#include "festival/hub/ArchiveWriter.h"
#include "festival/hub/BadInputLog.h"
#include "festival/hub/HubState.h"
#include "festival/hub/InboundMessage.h"
#include "texts/LangText.h"

namespace sv::festival {

std::string DefaultHubClientId() {
  return "sv2019-hub-" + DefaultMeterId();
}

// The hub's side of the MQTT connection, on the client's thread.
class HubSession final : public MqttHandler {
 public:
  HubSession(HubState& state, ArchiveWriter& writer, BadInputLog& bad,
             std::function<void(const std::string&)> log)
      : state_(state), writer_(writer), bad_(bad), log_(std::move(log)) {}

  void OnConnected(MqttLink& link) override {
    link.Subscribe(kHubSubscription, 1);
    state_.BrokerUp(NowUtc());
    log_("sv2019-cli hub: connected to the MQTT broker " + address_);
  }
  void OnDisconnected() override { state_.BrokerDown(NowUtc(), std::nullopt); }
  void OnFailure(const ConnectionFailure& f) override {
    state_.BrokerDown(NowUtc(), f);
    log_("sv2019-cli hub: " + FailureText(f, kLangEnglish));
  }
  void OnMessage(const std::string& topic, std::string_view payload, bool retained) override {
    auto read = ReadInbound(topic, payload);
    if (auto* fault = std::get_if<InboundFault>(&read)) {
      bad_.Report(*fault);
      return;
    }
    auto& m = std::get<InboundMessage>(read);
    state_.Apply(m, retained, NowUtc());
    if (IsArchived(m.kind))
      writer_.Add(ArchiveRecord{m.kind, m.meter, m.run, m.index, m.t, std::move(m.raw)});
  }
  std::string address_;

 private:
  HubState& state_;
  ArchiveWriter& writer_;
  BadInputLog& bad_;
  std::function<void(const std::string&)> log_;
};

FestivalHub::FestivalHub() = default;

FestivalHub::~FestivalHub() {
  Stop();
}

Result<std::unique_ptr<FestivalHub>> FestivalHub::Start(FestivalHubOptions o) {
  using R = Result<std::unique_ptr<FestivalHub>>;
  if (!o.log) o.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  if (o.clientId.empty()) o.clientId = DefaultHubClientId();
  auto archive = OpenArchive(o.archive);
  if (!archive) return R::Fail(archive.error());

  std::unique_ptr<FestivalHub> hub(new FestivalHub());
  hub->log_ = std::make_unique<BadInputLog>(o.log);
  hub->state_ = std::make_unique<HubState>(o.broker.Address());
  hub->state_->BrokerDown(NowUtc(), std::nullopt);
  hub->writer_ = std::make_unique<ArchiveWriter>(std::move(*archive), *hub->state_, *hub->log_,
                                                 [] { return NowUtc(); });
  if (o.web) {
    HubWebOptions w;
    w.address = o.web->first;
    w.port = o.web->second;
    w.docs = o.docs;
    HubState* state = hub->state_.get();
    hub->web_ = std::make_unique<HubWebServer>(w, [state] { return state->PageJson(NowUtc()); });
    if (Status s = hub->web_->Start(); !s) return R::Fail(s.error());
  }
  hub->writer_->Start();
  hub->session_ = std::make_unique<HubSession>(*hub->state_, *hub->writer_, *hub->log_, o.log);
  hub->session_->address_ = o.broker.Address();
  MqttClientOptions c;
  c.endpoint = o.broker;
  c.clientId = o.clientId;
  // The broker keeps the subscription and every QoS 1 message for this id
  // while the hub is away.
  c.cleanSession = false;
  c.firstPause = o.firstPause;
  c.maxPause = o.maxPause;
  hub->client_ = std::make_unique<MqttClient>(std::move(c), *hub->session_);
  hub->client_->Start();
  return hub;
}

void FestivalHub::Stop() {
  if (client_) client_->Stop(std::chrono::milliseconds(500));
  if (web_) web_->Stop();
  if (writer_) writer_->Stop();
}

int FestivalHub::WebPort() const {
  return web_ ? web_->Port() : 0;
}

const HubState& FestivalHub::State() const {
  return *state_;
}

std::size_t FestivalHub::ArchiveWaiting() const {
  return writer_->Waiting();
}

}  // namespace sv::festival
