#include "history/HistoryRunInfo.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

#include "history/TimeZoneRules.h"

namespace sv::history {
namespace {

std::optional<double> Number(std::string_view text) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

}  // namespace

void SetStartInThisZone(HistoryRunInfo& info, std::int64_t t) {
  info.timezone = TimeZoneRules::CurrentZoneName();
  auto zone = TimeZoneRules::Load(info.timezone);
  if (!zone) {
    info.timezone = "UTC";
    zone = TimeZoneRules::Load("UTC");
  }
  info.start = FormatLocalIso(t, zone->OffsetAt(t));
}

std::vector<std::pair<std::string, std::string>> RunKeys(const HistoryRunInfo& i) {
  return {{"format", kHistoryFormat},
          {"timezone", i.timezone},
          {"start", i.start},
          {"sample_rate", fmt::format("{}", i.sampleRate)},
          {"weighting", i.weighting},
          {"calibration_db", fmt::format("{}", i.calibrationDb)},
          {"korr_leq_db", fmt::format("{}", i.korrLeqDb)},
          {"korr_peak_db", fmt::format("{}", i.korrPeakDb)},
          {"channel", i.channel},
          {"preset", i.preset},
          {"measurement_file", i.measurementFile}};
}

Result<HistoryRunInfo> ParseRunKeys(const std::map<std::string, std::string>& keys) {
  using R = Result<HistoryRunInfo>;
  auto get = [&](const char* key) -> const std::string* {
    const auto it = keys.find(key);
    return it == keys.end() ? nullptr : &it->second;
  };
  const std::string* format = get("format");
  if (format == nullptr)
    return R::Fail("it has no format key: it is not a history of this program");
  if (*format != kHistoryFormat) {
    if (format->rfind("sv2019-history ", 0) == 0)
      return R::Fail(fmt::format("it is a history of format \"{}\"; this version reads \"{}\"",
                                 *format, kHistoryFormat));
    return R::Fail(
        fmt::format("its format \"{}\" is not that of a history of this program", *format));
  }
  HistoryRunInfo info;
  for (const char* key : {"timezone", "start", "korr_leq_db", "korr_peak_db"}) {
    if (get(key) == nullptr) return R::Fail(fmt::format("the run key \"{}\" is missing", key));
  }
  info.timezone = *get("timezone");
  info.start = *get("start");
  struct NumberKey {
    const char* key;
    double* target;
  } numbers[] = {{"calibration_db", &info.calibrationDb},
                 {"korr_leq_db", &info.korrLeqDb},
                 {"korr_peak_db", &info.korrPeakDb}};
  for (const NumberKey& n : numbers) {
    if (const std::string* text = get(n.key)) {
      const auto v = Number(*text);
      if (!v)
        return R::Fail(
            fmt::format("the run key \"{}\" holds \"{}\", which is not a number", n.key, *text));
      *n.target = *v;
    }
  }
  if (const std::string* text = get("sample_rate")) {
    const auto v = Number(*text);
    if (!v || *v != std::floor(*v) || *v < 1 || *v > 10'000'000)
      return R::Fail(
          fmt::format("the run key \"sample_rate\" holds \"{}\", which is not a sample "
                      "rate",
                      *text));
    info.sampleRate = static_cast<int>(*v);
  }
  if (const std::string* w = get("weighting")) info.weighting = *w;
  if (const std::string* c = get("channel")) info.channel = *c;
  if (const std::string* p = get("preset")) info.preset = *p;
  if (const std::string* m = get("measurement_file")) info.measurementFile = *m;
  return info;
}

}  // namespace sv::history
