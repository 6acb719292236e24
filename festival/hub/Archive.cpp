#include "festival/hub/Archive.h"

#include <nlohmann/json.hpp>

#include "festival/hub/PostgresArchive.h"
#include "festival/hub/SqliteArchive.h"

namespace sv::festival {

namespace {

// The CSV columns after kind, meter, run, idx and t: every field of the
// archived kinds, each filled where the record's kind has it.
constexpr const char* kCsvFields[] = {
    "leq",           "leq_short", "peak",      "clip_count",     "val_dif",
    "end",           "peak_max",  "peak_time", "leq_over_since", "first_boundary",
    "current_count", "remark",    "text",      "count",          "head"};

std::string CsvCell(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

Result<std::unique_ptr<Archive>> OpenArchive(const std::string& target) {
  using R = Result<std::unique_ptr<Archive>>;
  if (target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0) {
    auto pg = PostgresArchive::Open(target);
    if (!pg) return R::Fail(pg.error());
    return std::unique_ptr<Archive>(std::move(*pg));
  }
  auto lite = SqliteArchive::Open(target);
  if (!lite) return R::Fail(lite.error());
  return std::unique_ptr<Archive>(std::move(*lite));
}

std::string ArchiveCsv(const std::vector<ArchiveRecord>& records) {
  std::string out = "kind,meter,run,idx,t";
  for (const char* f : kCsvFields) out += std::string(",") + f;
  out += "\r\n";
  for (const ArchiveRecord& r : records) {
    const auto j = nlohmann::json::parse(r.payload, nullptr, false);
    out += std::string(KindName(r.kind)) + "," + CsvCell(r.meter) + "," + CsvCell(r.run) + "," +
           std::to_string(r.idx) + "," + CsvCell(r.t);
    for (const char* f : kCsvFields) {
      out += ',';
      if (!j.is_object()) continue;
      auto it = j.find(f);
      if (it == j.end() || it->is_null()) continue;
      out += CsvCell(it->is_string() ? it->get<std::string>() : it->dump());
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace sv::festival
