#pragma once

// A message as the hub receives it: topic and payload checked (a meter's
// topic, at most 64 KB, JSON, exactly the fields of its kind, a run of this
// meter), or the fault that makes the hub ignore it.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "festival/MessageSchema.h"

namespace sv::festival {

struct InboundMessage {
  std::string meter;
  MessageKind kind = MessageKind::Status;
  nlohmann::json payload;
  std::string raw;  // the payload as received
  // For the archived kinds.
  std::string run;
  std::int64_t index = 0;
  std::string t;
};

// Why a message is ignored; `meter` and `kind` are what the topic says (for
// a topic that is no meter's: its second level, or empty).
struct InboundFault {
  enum class Kind { Topic, TooLarge, NotJson, Fields, ForeignRun };
  Kind kind = Kind::Topic;
  std::string meter;
  std::string messageKind;
  std::string detail;  // English
};

const char* FaultName(InboundFault::Kind kind);

std::variant<InboundMessage, InboundFault> ReadInbound(std::string_view topic,
                                                       std::string_view payload);

}  // namespace sv::festival
