#include "festival/MessageSchema.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <span>

namespace sv::festival {

namespace {

using Json = nlohmann::json;

enum class Type {
  Text,        // a string
  Level,       // a number (dB)
  Count,       // an integer >= 0
  Index,       // an integer >= 1
  SignedInt,   // any integer
  Time,        // UTC ISO 8601
  State,       // "normal" | "warning" | "over"
  Online,      // "online"
  Offline,     // "offline"
  Reason,      // "lost" | "stopped"
  Design,      // "fixed" | "iec": the frequency weighting's design
  Letter,      // "A" | "C" | "Z": a frequency weighting
  States,      // {"leq_short": State|null, "leq_window": ..., "lcpeak": ...}
  Allowances,  // [{"rule", "quantity", "value", "state", "remaining_db"}]
};

struct Field {
  const char* name;
  Type type;
  bool nullable;
};

constexpr std::array kStatusOnline{
    Field{"state", Type::Online, false},
    Field{"name", Type::Text, false},
    Field{"version", Type::Text, false},
    Field{"preset", Type::Text, false},
    Field{"calibration_db", Type::Level, true},
    Field{"weighting", Type::Design, false},
    Field{"leq_weighting", Type::Letter, false},
    Field{"peak_weighting", Type::Letter, false},
    Field{"run", Type::Text, true},
};
constexpr std::array kStatusOffline{
    Field{"state", Type::Offline, false},
    Field{"reason", Type::Reason, false},
};
constexpr std::array kLive{
    Field{"t", Type::Time, false},
    Field{"leq_short", Type::Level, true},
    Field{"leq_window", Type::Level, true},
    Field{"lcpeak", Type::Level, true},
    Field{"state", Type::State, true},
    Field{"states", Type::States, false},
    Field{"allowances", Type::Allowances, false},
};
constexpr std::array kValue{
    Field{"run", Type::Text, false},         Field{"index", Type::Index, false},
    Field{"t", Type::Time, false},           Field{"leq", Type::Level, true},
    Field{"leq_short", Type::Level, true},   Field{"peak", Type::Level, true},
    Field{"clip_count", Type::Count, false}, Field{"val_dif", Type::SignedInt, false},
};
constexpr std::array kBlock{
    Field{"run", Type::Text, false},
    Field{"index", Type::Index, false},
    Field{"t", Type::Time, false},
    Field{"end", Type::Time, false},
    Field{"leq", Type::Level, true},
    Field{"peak_max", Type::Level, true},
    Field{"peak_time", Type::Time, true},
    Field{"leq_over_since", Type::Time, true},
    Field{"first_boundary", Type::Time, true},
    Field{"clip_count", Type::Count, false},
    Field{"val_dif", Type::SignedInt, false},
    Field{"current_count", Type::SignedInt, false},
    Field{"remark", Type::Text, false},
};
constexpr std::array kEvent{
    Field{"run", Type::Text, false},
    Field{"index", Type::Index, false},
    Field{"t", Type::Time, false},
    Field{"text", Type::Text, false},
};
constexpr std::array kChain{
    Field{"run", Type::Text, false},  Field{"index", Type::Index, false},
    Field{"t", Type::Time, false},    Field{"count", Type::Count, false},
    Field{"head", Type::Text, false},
};
constexpr std::array kAllowance{
    Field{"rule", Type::Text, false},         Field{"quantity", Type::Text, false},
    Field{"value", Type::Level, true},        Field{"state", Type::State, true},
    Field{"remaining_db", Type::Level, true},
};
constexpr std::array kStates{
    Field{"leq_short", Type::State, true},
    Field{"leq_window", Type::State, true},
    Field{"lcpeak", Type::State, true},
};

bool Digits(const std::string& s, std::size_t pos, std::size_t n) {
  if (pos + n > s.size()) return false;
  for (std::size_t i = pos; i < pos + n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

bool IsUtcIso(const std::string& s) {
  // YYYY-MM-DDTHH:MM:SS[.mmm]Z
  if (s.size() != 20 && s.size() != 24) return false;
  if (!Digits(s, 0, 4) || s[4] != '-' || !Digits(s, 5, 2) || s[7] != '-' || !Digits(s, 8, 2) ||
      s[10] != 'T' || !Digits(s, 11, 2) || s[13] != ':' || !Digits(s, 14, 2) || s[16] != ':' ||
      !Digits(s, 17, 2))
    return false;
  if (s.size() == 24 && (s[19] != '.' || !Digits(s, 20, 3))) return false;
  return s.back() == 'Z';
}

bool IsState(const Json& v) {
  return v.is_string() && (v == "normal" || v == "warning" || v == "over");
}

Status CheckFields(const Json& obj, std::span<const Field> fields, const std::string& where);

Status CheckValue(const Json& v, const Field& f, const std::string& where) {
  const std::string name = where + f.name;
  auto bad = [&name](const char* what) { return Status::Fail("field \"" + name + "\" " + what); };
  if (v.is_null()) return f.nullable ? Status() : bad("is null");
  switch (f.type) {
    case Type::Text:
      return v.is_string() ? Status() : bad("is not a text");
    case Type::Level:
      return v.is_number() ? Status() : bad("is not a number");
    case Type::Count:
      return v.is_number_integer() && v.get<std::int64_t>() >= 0 ? Status() : bad("is not a count");
    case Type::Index:
      return v.is_number_integer() && v.get<std::int64_t>() >= 1 &&
                     v.get<std::int64_t>() <= 2147483647
                 ? Status()
                 : bad("is not an index from 1");
    case Type::SignedInt:
      return v.is_number_integer() ? Status() : bad("is not an integer");
    case Type::Time:
      return v.is_string() && IsUtcIso(v.get<std::string>()) ? Status()
                                                             : bad("is not a UTC ISO 8601 time");
    case Type::State:
      return IsState(v) ? Status() : bad("is not normal, warning or over");
    case Type::Online:
      return v == "online" ? Status() : bad("is not \"online\"");
    case Type::Offline:
      return v == "offline" ? Status() : bad("is not \"offline\"");
    case Type::Reason:
      return v == "lost" || v == "stopped" ? Status() : bad("is not lost or stopped");
    case Type::Design:
      return v == "fixed" || v == "iec" ? Status() : bad("is not fixed or iec");
    case Type::Letter:
      return v == "A" || v == "C" || v == "Z" ? Status() : bad("is not A, C or Z");
    case Type::States:
      if (!v.is_object()) return bad("is not an object");
      return CheckFields(v, kStates, name + ".");
    case Type::Allowances: {
      if (!v.is_array()) return bad("is not a list");
      std::size_t i = 0;
      for (const Json& item : v) {
        const std::string at = name + "[" + std::to_string(i++) + "].";
        if (!item.is_object()) return Status::Fail("field \"" + at + "\" is not an object");
        if (Status s = CheckFields(item, kAllowance, at); !s) return s;
      }
      return {};
    }
  }
  return bad("has an unknown type");
}

Status CheckFields(const Json& obj, std::span<const Field> fields, const std::string& where) {
  for (const Field& f : fields) {
    auto it = obj.find(f.name);
    if (it == obj.end()) return Status::Fail("field \"" + where + f.name + "\" is missing");
    if (Status s = CheckValue(*it, f, where); !s) return s;
  }
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const bool known = std::any_of(fields.begin(), fields.end(),
                                   [&](const Field& f) { return it.key() == f.name; });
    if (!known) return Status::Fail("field \"" + where + it.key() + "\" is unknown");
  }
  return {};
}

}  // namespace

const char* KindName(MessageKind kind) {
  switch (kind) {
    case MessageKind::Status:
      return "status";
    case MessageKind::Live:
      return "live";
    case MessageKind::Value:
      return "value";
    case MessageKind::Block:
      return "block";
    case MessageKind::Event:
      return "event";
    case MessageKind::Chain:
      return "chain";
  }
  return "?";
}

std::optional<MessageKind> KindFromName(std::string_view name) {
  for (MessageKind k : {MessageKind::Status, MessageKind::Live, MessageKind::Value,
                        MessageKind::Block, MessageKind::Event, MessageKind::Chain})
    if (name == KindName(k)) return k;
  return std::nullopt;
}

bool IsArchived(MessageKind kind) {
  return kind == MessageKind::Value || kind == MessageKind::Block || kind == MessageKind::Event ||
         kind == MessageKind::Chain;
}

std::string TopicFor(const std::string& meterId, MessageKind kind) {
  return std::string(kTopicRoot) + "/" + meterId + "/" + KindName(kind);
}

bool ValidMeterId(std::string_view id) {
  if (id.empty() || id.size() > kMaxMeterIdLength) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
}

std::string DefaultMeterId() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return "meter";
  std::string id;
  for (const char* p = host; *p && id.size() < kMaxMeterIdLength; ++p) {
    const char c = *p;
    id +=
        (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') ? c : '-';
  }
  return id.empty() ? "meter" : id;
}

Status CheckPayload(MessageKind kind, const nlohmann::json& payload) {
  if (!payload.is_object()) return Status::Fail("the payload is not a JSON object");
  switch (kind) {
    case MessageKind::Status: {
      const auto state = payload.find("state");
      const bool offline = state != payload.end() && *state == "offline";
      return offline ? CheckFields(payload, kStatusOffline, "")
                     : CheckFields(payload, kStatusOnline, "");
    }
    case MessageKind::Live:
      return CheckFields(payload, kLive, "");
    case MessageKind::Value:
      return CheckFields(payload, kValue, "");
    case MessageKind::Block:
      return CheckFields(payload, kBlock, "");
    case MessageKind::Event:
      return CheckFields(payload, kEvent, "");
    case MessageKind::Chain:
      return CheckFields(payload, kChain, "");
  }
  return Status::Fail("unknown kind");
}

bool ValidRunFor(const std::string& meterId, const std::string& run) {
  const std::string prefix = meterId + "/";
  return run.size() == prefix.size() + 20 && run.rfind(prefix, 0) == 0 &&
         IsUtcIso(run.substr(prefix.size()));
}

}  // namespace sv::festival
