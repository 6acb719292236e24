#include "history/HistoryReader.h"

#include <fmt/format.h>

#include <cmath>
#include <set>
#include <system_error>

#include "history/HistoryFile.h"
#include "history/TimeZoneRules.h"

namespace sv::history {
namespace {

constexpr double kMaxLevel = 400.0;
constexpr std::int64_t kLastTime = 253402300799;  // 9999-12-31T23:59:59Z

const char* const kSecondColumns[] = {"t",      "la",      "lc",      "lz",
                                      "lcpeak", "laf_max", "las_max", "clipped"};

// SQLite's message without the file name the layer puts in front.
std::string Reason(const std::string& layerMessage, const std::string& path) {
  const std::string prefix = path + ": ";
  if (layerMessage.rfind(prefix, 0) == 0) return layerMessage.substr(prefix.size());
  return layerMessage;
}

}  // namespace

std::string HistoryReader::Refusal(const std::string& why) const {
  return fmt::format("\"{}\" is not a usable history: {}", path_.string(), why);
}

Result<HistoryReader> HistoryReader::Open(const std::filesystem::path& path) {
  using R = Result<HistoryReader>;
  const std::string name = path.string();
  auto refuse = [&](const std::string& why) {
    return R::Fail(fmt::format("\"{}\" is not a usable history: {}", name, why));
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return R::Fail(fmt::format("\"{}\" does not exist or is not a file", name));
  if (!LooksLikeSqlite(path)) return refuse("it is not an SQLite database");
  auto db = sqlite::Database::Open(name, sqlite::OpenMode::ReadOnly);
  if (!db) return refuse(Reason(db.error(), name));
  db->SetBusyTimeout(2000);
  HistoryReader reader(std::move(*db), path);
  sqlite::Database& d = reader.db_;

  auto check = d.Prepare("PRAGMA quick_check");
  if (!check) return refuse("it is damaged (" + Reason(check.error(), name) + ")");
  auto first = check->Step();
  if (!first) return refuse("it is damaged (" + Reason(first.error(), name) + ")");
  if (!*first || check->Text(0) != "ok")
    return refuse("it is damaged (SQLite's check: " + (*first ? check->Text(0) : "no answer") +
                  ")");

  for (const char* table : {"run", "second"}) {
    auto cols = d.Prepare("SELECT name FROM pragma_table_info(?1)");
    if (!cols) return refuse(Reason(cols.error(), name));
    cols->Bind(1, table);
    std::set<std::string> have;
    for (;;) {
      auto row = cols->Step();
      if (!row) return refuse(Reason(row.error(), name));
      if (!*row) break;
      have.insert(cols->Text(0));
    }
    if (have.empty()) return refuse(fmt::format("it has no table \"{}\"", table));
    const bool isRun = std::string_view(table) == "run";
    const std::vector<std::string> need =
        isRun ? std::vector<std::string>{"key", "value"}
              : std::vector<std::string>(std::begin(kSecondColumns), std::end(kSecondColumns));
    for (const std::string& c : need) {
      if (!have.count(c))
        return refuse(fmt::format("its table \"{}\" has no column \"{}\"", table, c));
    }
  }

  auto keys = d.Prepare("SELECT key, value FROM run");
  if (!keys) return refuse(Reason(keys.error(), name));
  for (;;) {
    auto row = keys->Step();
    if (!row) return refuse(Reason(row.error(), name));
    if (!*row) break;
    if (keys->IsNull(0) || keys->IsNull(1)) return refuse("its run table holds an empty key");
    reader.keys_[keys->Text(0)] = keys->Text(1);
  }
  auto info = ParseRunKeys(reader.keys_);
  if (!info) return refuse(info.error());
  if (auto zone = TimeZoneRules::Load(info->timezone); !zone)
    return refuse("its run key \"timezone\" names " + zone.error());
  reader.info_ = std::move(*info);
  return reader;
}

Result<std::vector<HistoryRow>> HistoryReader::ReadSeconds() const {
  using R = Result<std::vector<HistoryRow>>;
  const std::string name = path_.string();
  auto count = db_.Prepare("SELECT count(*) FROM second");
  if (!count) return R::Fail(Refusal(Reason(count.error(), name)));
  if (auto row = count->Step(); !row || !*row)
    return R::Fail(Refusal(row ? "its seconds cannot be counted" : Reason(row.error(), name)));
  const std::int64_t n = count->Int64(0);
  if (n > kMaxSeconds)
    return R::Fail(
        Refusal(fmt::format("it holds {} seconds, more than the {} (40 days) this "
                            "version reads",
                            n, kMaxSeconds)));
  // A level stored as text or bytes is no level, whatever it spells.
  auto typed = db_.Prepare(
      "SELECT t FROM second WHERE typeof(t) <> 'integer' OR typeof(clipped) <> 'integer' "
      "OR typeof(la) NOT IN ('real','integer','null') OR typeof(lc) NOT IN "
      "('real','integer','null') "
      "OR typeof(lz) NOT IN ('real','integer','null') "
      "OR typeof(lcpeak) NOT IN ('real','integer','null') "
      "OR typeof(laf_max) NOT IN ('real','integer','null') "
      "OR typeof(las_max) NOT IN ('real','integer','null') LIMIT 1");
  if (!typed) return R::Fail(Refusal(Reason(typed.error(), name)));
  auto bad = typed->Step();
  if (!bad) return R::Fail(Refusal(Reason(bad.error(), name)));
  if (*bad)
    return R::Fail(
        Refusal(fmt::format("the second {} holds a value that is not a number", typed->Text(0))));

  auto sel =
      db_.Prepare("SELECT t, la, lc, lz, lcpeak, laf_max, las_max, clipped FROM second ORDER BY t");
  if (!sel) return R::Fail(Refusal(Reason(sel.error(), name)));
  std::vector<HistoryRow> rows;
  rows.reserve(static_cast<std::size_t>(n));
  for (;;) {
    auto row = sel->Step();
    if (!row) return R::Fail(Refusal(Reason(row.error(), name)));
    if (!*row) break;
    HistoryRow r;
    r.t = sel->Int64(0);
    if (r.t < 0 || r.t > kLastTime)
      return R::Fail(
          Refusal(fmt::format("the second {} lies outside the years 1970 to 9999", r.t)));
    std::optional<double>* levels[] = {&r.la, &r.lc, &r.lz, &r.lcpeak, &r.lafMax, &r.lasMax};
    for (int c = 0; c < 6; ++c) {
      *levels[c] = sel->OptionalDouble(c + 1);
      if (*levels[c] && !(std::fabs(**levels[c]) <= kMaxLevel))
        return R::Fail(Refusal(fmt::format("the second {} holds {} = {}, which is no level", r.t,
                                           kSecondColumns[c + 1], **levels[c])));
    }
    r.clipped = sel->Int64(7);
    if (r.clipped < 0)
      return R::Fail(Refusal(fmt::format("the second {} holds a negative clip count", r.t)));
    rows.push_back(r);
  }
  return rows;
}

}  // namespace sv::history
