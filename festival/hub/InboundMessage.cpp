#include "festival/hub/InboundMessage.h"

#include <fmt/format.h>

namespace sv::festival {

const char* FaultName(InboundFault::Kind kind) {
  switch (kind) {
    case InboundFault::Kind::Topic:
      return "topic";
    case InboundFault::Kind::TooLarge:
      return "size";
    case InboundFault::Kind::NotJson:
      return "json";
    case InboundFault::Kind::Fields:
      return "fields";
    case InboundFault::Kind::ForeignRun:
      return "run";
  }
  return "?";
}

std::variant<InboundMessage, InboundFault> ReadInbound(std::string_view topic,
                                                       std::string_view payload) {
  // sv2019/<meter>/<kind>, nothing more.
  const std::string root = std::string(kTopicRoot) + "/";
  std::string_view rest = topic.substr(topic.rfind(root, 0) == 0 ? root.size() : 0);
  const std::size_t slash = rest.find('/');
  const std::string meter(rest.substr(0, slash));
  const std::string kindName(slash == std::string_view::npos ? "" : rest.substr(slash + 1));
  InboundFault fault;
  fault.meter = meter;
  fault.messageKind = kindName;
  const auto kind = KindFromName(kindName);
  if (topic.rfind(root, 0) != 0 || slash == std::string_view::npos || !ValidMeterId(meter) ||
      !kind) {
    fault.kind = InboundFault::Kind::Topic;
    fault.detail = "is not a meter's topic (sv2019/<meter-id>/status|live|value|block|event|chain)";
    return fault;
  }
  if (payload.size() > kMaxPayloadBytes) {
    fault.kind = InboundFault::Kind::TooLarge;
    fault.detail =
        fmt::format("the payload has {} bytes, more than {}", payload.size(), kMaxPayloadBytes);
    return fault;
  }
  InboundMessage m;
  m.meter = meter;
  m.kind = *kind;
  m.raw.assign(payload);
  m.payload = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
  if (m.payload.is_discarded()) {
    fault.kind = InboundFault::Kind::NotJson;
    fault.detail = "the payload is not valid JSON";
    return fault;
  }
  if (Status s = CheckPayload(*kind, m.payload); !s) {
    fault.kind = InboundFault::Kind::Fields;
    fault.detail = s.error();
    return fault;
  }
  if (IsArchived(*kind)) {
    m.run = m.payload.at("run").get<std::string>();
    m.index = m.payload.at("index").get<std::int64_t>();
    m.t = m.payload.at("t").get<std::string>();
    if (!ValidRunFor(meter, m.run)) {
      fault.kind = InboundFault::Kind::ForeignRun;
      fault.detail = "the run \"" + m.run + "\" is not \"" + meter + "/<UTC start>\"";
      return fault;
    }
  } else if (*kind == MessageKind::Status && m.payload.at("state") == "online" &&
             m.payload.at("run").is_string() &&
             !ValidRunFor(meter, m.payload.at("run").get<std::string>())) {
    fault.kind = InboundFault::Kind::ForeignRun;
    fault.detail = "the run \"" + m.payload.at("run").get<std::string>() + "\" is not \"" + meter +
                   "/<UTC start>\"";
    return fault;
  }
  return m;
}

}  // namespace sv::festival
