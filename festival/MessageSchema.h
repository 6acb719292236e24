#pragma once

// The messages a meter publishes under sv2019/<meter-id>/: their kinds and
// the fields each payload holds (docs/mqtt.md describes them). The hub
// checks every payload it receives against these lists, and the tests check
// every payload the meter builds, so the two sides cannot drift apart.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace sv::festival {

enum class MessageKind { Status, Live, Value, Block, Event, Chain };

inline constexpr const char* kTopicRoot = "sv2019";
// The hub's subscription: every meter's every topic.
inline constexpr const char* kHubSubscription = "sv2019/+/#";
// Larger payloads are refused by the hub.
inline constexpr std::size_t kMaxPayloadBytes = 64 * 1024;
inline constexpr std::size_t kMaxMeterIdLength = 64;

const char* KindName(MessageKind kind);
std::optional<MessageKind> KindFromName(std::string_view name);
// value, block, event and chain: stored in the hub's archive, sent with
// QoS 1 and kept on disk by the meter until the broker has them.
bool IsArchived(MessageKind kind);

// "sv2019/<meter-id>/<kind>".
std::string TopicFor(const std::string& meterId, MessageKind kind);

// A meter id: 1-64 characters of letters, digits, '.', '_' and '-' (a host
// name fits), so it is one topic level and safe in a page.
bool ValidMeterId(std::string_view id);
// The host name made into a valid meter id ("meter" when there is none).
std::string DefaultMeterId();

// Checks a parsed payload of `kind`: every field present with its type (or
// null where allowed), no other field. The message names the first fault.
Status CheckPayload(MessageKind kind, const nlohmann::json& payload);

// A run id: "<meter-id>/<run start as UTC ISO 8601>".
bool ValidRunFor(const std::string& meterId, const std::string& run);

}  // namespace sv::festival
