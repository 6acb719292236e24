#include "festival/MeterMessages.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/Cp1252.h"

namespace sv::festival {

namespace {

using Json = nlohmann::ordered_json;

Json LevelOrNull(std::optional<double> v) {
  if (v) {
    if (auto l = Level2(*v)) return *l;
  }
  return nullptr;
}

Json Level(double v) {
  return LevelOrNull(v);
}

Json StateOrNull(LimitState s) {
  const char* n = StateName(s);
  return n ? Json(n) : Json(nullptr);
}

// A stored time of 0 (or below) means "none" in the records.
Json TimeOrNull(TDateTime local) {
  return local > 0 ? Json(UtcIso(local)) : Json(nullptr);
}

const char* WeightingLetter(int code) {
  switch (code) {
    case kWeightingA:
      return "A";
    case kWeightingC:
      return "C";
    default:
      return "Z";
  }
}

}  // namespace

const char* StateName(LimitState s) {
  switch (s) {
    case LimitState::Normal:
      return "normal";
    case LimitState::Warning:
      return "warning";
    case LimitState::Over:
      return "over";
    case LimitState::Unknown:
      break;
  }
  return nullptr;
}

LimitState LiveSet::Overall() const {
  LimitState worst = LimitState::Unknown;
  for (LimitState s : {leqShortState, leqWindowState, peakState})
    if (static_cast<int>(s) > static_cast<int>(worst)) worst = s;
  return worst;
}

std::string UtcIsoFromUtc(TDateTime utc) {
  const DateParts d = DecodeDate(utc);
  const TimeParts t = DecodeTime(utc);
  if (t.millisecond != 0)
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", d.year, d.month, d.day, t.hour,
                       t.minute, t.second, t.millisecond);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", d.year, d.month, d.day, t.hour,
                     t.minute, t.second);
}

std::string UtcIso(TDateTime local) {
  return UtcIsoFromUtc(LocalToUtc(local));
}

std::optional<double> Level2(double db) {
  if (!std::isfinite(db)) return std::nullopt;
  // Rounded through its shortest decimal text, so the payload carries the
  // number with at most two decimals and no binary tail.
  const std::string text = fmt::format("{:.2f}", db);
  double out = 0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out == 0 ? 0.0 : out;  // no "-0"
}

std::string RunId(const std::string& meterId, TDateTime startLocal) {
  // Whole seconds: the run id names the run, it measures nothing.
  const TDateTime utc = LocalToUtc(startLocal);
  const double seconds = std::floor(utc * kSecondsPerDay + 1e-6);
  return meterId + "/" + UtcIsoFromUtc(seconds / kSecondsPerDay);
}

std::string StatusOnlineJson(const MeterIdentity& who, const MeterStatus& status,
                             const std::optional<std::string>& run) {
  Json j;
  j["state"] = "online";
  j["name"] = who.name.empty() ? who.id : who.name;
  j["version"] = who.version;
  j["preset"] = status.preset;
  j["calibration_db"] = LevelOrNull(status.calibrationDb);
  j["weighting"] = status.iecWeighting ? "iec" : "fixed";
  j["leq_weighting"] = WeightingLetter(status.leqWeighting);
  j["peak_weighting"] = WeightingLetter(status.peakWeighting);
  j["run"] = run ? Json(*run) : Json(nullptr);
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string StatusOfflineJson(const char* reason) {
  Json j;
  j["state"] = "offline";
  j["reason"] = reason;
  return j.dump();
}

std::string LiveJson(const LiveSet& live) {
  Json j;
  j["t"] = UtcIso(live.time);
  j["leq_short"] = LevelOrNull(live.leqShort);
  j["leq_window"] = LevelOrNull(live.leqWindow);
  j["lcpeak"] = LevelOrNull(live.lcpeak);
  j["state"] = StateOrNull(live.Overall());
  j["states"] = {{"leq_short", StateOrNull(live.leqShortState)},
                 {"leq_window", StateOrNull(live.leqWindowState)},
                 {"lcpeak", StateOrNull(live.peakState)}};
  Json list = Json::array();
  for (const Allowance& a : live.allowances) {
    Json item;
    item["rule"] = a.rule;
    item["quantity"] = a.quantity;
    item["value"] = LevelOrNull(a.value);
    item["state"] = StateOrNull(a.state);
    item["remaining_db"] = LevelOrNull(a.remaining);
    list.push_back(std::move(item));
  }
  j["allowances"] = std::move(list);
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string ValueJson(const std::string& run, const TSaveIT5& v) {
  Json j;
  j["run"] = run;
  j["index"] = v.id;
  j["t"] = UtcIso(v.TimeStamp);
  j["leq"] = Level(v.Leq);
  j["leq_short"] = Level(v.LeqK);
  j["peak"] = Level(v.Peak);
  j["clip_count"] = v.ClipCount;
  j["val_dif"] = v.valDif;
  return j.dump();
}

std::string BlockJson(const std::string& run, const TBlockDaten5& b) {
  Json j;
  j["run"] = run;
  j["index"] = b.id;
  j["t"] = UtcIso(b.start);
  j["end"] = UtcIso(b.ende);
  j["leq"] = Level(b.leq);
  j["peak_max"] = Level(b.dBCMax);
  j["peak_time"] = TimeOrNull(b.maxTime);
  j["leq_over_since"] = TimeOrNull(b.LeqHighTime);
  j["first_boundary"] = TimeOrNull(b.next);
  j["clip_count"] = b.clipCount;
  j["val_dif"] = b.valDif;
  j["current_count"] = b.currentCount;
  j["remark"] = b.remark.Utf8();
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string EventJson(const std::string& run, std::int32_t index, const TSMS& e) {
  Json j;
  j["run"] = run;
  j["index"] = index;
  j["t"] = UtcIso(e.zeitpunkt);
  j["text"] = e.meldung.Utf8();
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string ChainJson(const std::string& run, const ChainHead& c) {
  Json j;
  j["run"] = run;
  j["index"] = c.blockIndex;
  j["t"] = UtcIso(c.time);
  j["count"] = c.count;
  j["head"] = c.head;
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace sv::festival
