#include "festival/hub/PostgresArchive.h"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <charconv>

#include "festival/MqttEndpoint.h"

namespace sv::festival {

namespace {

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string PercentDecoded(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      int v = 0;
      const auto [p, ec] = std::from_chars(in.data() + i + 1, in.data() + i + 3, v, 16);
      if (ec == std::errc() && p == in.data() + i + 3) {
        out += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  return out;
}

struct ResultGuard {
  PGresult* r;
  ~ResultGuard() { PQclear(r); }
};

}  // namespace

Result<std::unique_ptr<PostgresArchive>> PostgresArchive::Open(const std::string& url) {
  using R = Result<std::unique_ptr<PostgresArchive>>;
  std::unique_ptr<PostgresArchive> a(new PostgresArchive());
  a->url_ = url;
  a->shown_ = RedactedUrl(url);
  a->password_ = UrlPasswordPart(url);
  // libpq also takes the password as a parameter of the URL.
  if (const std::size_t q = url.find('?'); q != std::string::npos) {
    const std::size_t p = url.find("password=", q);
    if (p != std::string::npos) {
      const std::size_t start = p + 9;
      const std::size_t end = url.find('&', start);
      a->password_ = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
      a->shown_ = RedactedUrl(url.substr(0, q)) + "?...";
    }
  }
  if (Status s = a->Connect(); !s) return R::Fail(s.error());
  for (MessageKind k : kArchivedKinds) {
    const std::string sql = fmt::format(
        "CREATE TABLE IF NOT EXISTS \"{}\" (meter text NOT NULL, run text NOT NULL, idx bigint "
        "NOT NULL, t timestamptz NOT NULL, payload json NOT NULL, PRIMARY KEY (meter, run, idx))",
        KindName(k));
    if (Status s = a->ExecPlain(sql.c_str()); !s) return R::Fail(s.error());
  }
  return a;
}

PostgresArchive::~PostgresArchive() {
  if (conn_) PQfinish(conn_);
}

std::string PostgresArchive::Scrub(std::string message) const {
  for (const std::string& secret : {password_, PercentDecoded(password_)}) {
    if (secret.empty()) continue;
    for (std::size_t pos; (pos = message.find(secret)) != std::string::npos;)
      message.replace(pos, secret.size(), "***");
  }
  return message;
}

Status PostgresArchive::Connect() {
  if (conn_) PQfinish(conn_);
  conn_ = PQconnectdb(url_.c_str());
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    const std::string why = conn_ ? Trim(PQerrorMessage(conn_)) : "out of memory";
    return Status::Fail(Scrub("The archive " + shown_ + " cannot be reached: " + why));
  }
  // Messages of the server in English whatever the machine's locale.
  PGresult* r = PQexec(conn_, "SET lc_messages TO 'C'");
  PQclear(r);
  return {};
}

Status PostgresArchive::EnsureConnected() {
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) return {};
  return Connect();
}

Status PostgresArchive::ExecPlain(const char* sql) {
  if (Status s = EnsureConnected(); !s) return s;
  ResultGuard g{PQexec(conn_, sql)};
  const auto st = PQresultStatus(g.r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
    return Status::Fail(Scrub("The archive " + shown_ + ": " + Trim(PQerrorMessage(conn_))));
  return {};
}

Result<PGresult*> PostgresArchive::Exec(const std::string& sql,
                                        const std::vector<std::string>& params) {
  if (Status s = EnsureConnected(); !s) return Result<PGresult*>::Fail(s.error());
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  PGresult* r = PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                             values.data(), nullptr, nullptr, 0);
  const auto st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    const std::string why = Trim(PQerrorMessage(conn_));
    PQclear(r);
    return Result<PGresult*>::Fail(Scrub("The archive " + shown_ + ": " + why));
  }
  return r;
}

Result<StoreOutcome> PostgresArchive::StoreOne(const ArchiveRecord& r) {
  using R = Result<StoreOutcome>;
  const char* table = KindName(r.kind);
  const std::vector<std::string> params{r.meter, r.run, std::to_string(r.idx), r.t, r.payload};
  auto ins =
      Exec(fmt::format("INSERT INTO \"{}\" (meter, run, idx, t, payload) VALUES ($1, $2, "
                       "$3::bigint, $4::timestamptz, $5::json) ON CONFLICT (meter, run, idx) "
                       "DO NOTHING",
                       table),
           params);
  if (!ins) return R::Fail(ins.error());
  ResultGuard g{*ins};
  if (std::string(PQcmdTuples(g.r)) == "1") return StoreOutcome::Stored;
  auto sel = Exec(fmt::format("SELECT payload::text FROM \"{}\" WHERE meter = $1 AND run = $2 AND "
                              "idx = $3::bigint",
                              table),
                  {r.meter, r.run, std::to_string(r.idx)});
  if (!sel) return R::Fail(sel.error());
  ResultGuard s{*sel};
  const bool same = PQntuples(s.r) == 1 && r.payload == PQgetvalue(s.r, 0, 0);
  return same ? StoreOutcome::Duplicate : StoreOutcome::Conflict;
}

Result<StoreOutcome> PostgresArchive::Store(const ArchiveRecord& r) {
  return StoreOne(r);
}

Result<std::vector<StoreOutcome>> PostgresArchive::StoreAll(
    const std::vector<ArchiveRecord>& records) {
  using R = Result<std::vector<StoreOutcome>>;
  if (Status s = ExecPlain("BEGIN"); !s) return R::Fail(s.error());
  std::vector<StoreOutcome> out;
  for (const ArchiveRecord& r : records) {
    auto o = StoreOne(r);
    if (!o) {
      (void)ExecPlain("ROLLBACK");
      return R::Fail(o.error());
    }
    out.push_back(*o);
  }
  if (Status s = ExecPlain("COMMIT"); !s) return R::Fail(s.error());
  return out;
}

Result<std::optional<ArchiveRecord>> PostgresArchive::LastBefore(MessageKind kind,
                                                                 const std::string& meter,
                                                                 const std::string& run,
                                                                 std::int64_t idx) {
  using R = Result<std::optional<ArchiveRecord>>;
  auto sel = Exec(fmt::format("SELECT idx, payload->>'t', payload::text FROM \"{}\" WHERE meter = "
                              "$1 AND run = $2 AND idx < $3::bigint ORDER BY idx DESC LIMIT 1",
                              KindName(kind)),
                  {meter, run, std::to_string(idx)});
  if (!sel) return R::Fail(sel.error());
  ResultGuard g{*sel};
  if (PQntuples(g.r) == 0) return std::optional<ArchiveRecord>();
  return std::optional<ArchiveRecord>(ArchiveRecord{kind, meter, run,
                                                    std::stoll(PQgetvalue(g.r, 0, 0)),
                                                    PQgetvalue(g.r, 0, 1), PQgetvalue(g.r, 0, 2)});
}

Result<std::vector<ArchiveRecord>> PostgresArchive::RunRecords(const std::string& meter,
                                                               const std::string& run) {
  using R = Result<std::vector<ArchiveRecord>>;
  std::vector<ArchiveRecord> out;
  for (MessageKind k : kArchivedKinds) {
    auto sel = Exec(fmt::format("SELECT idx, payload->>'t', payload::text FROM \"{}\" WHERE meter "
                                "= $1 AND run = $2 ORDER BY idx",
                                KindName(k)),
                    {meter, run});
    if (!sel) return R::Fail(sel.error());
    ResultGuard g{*sel};
    for (int i = 0; i < PQntuples(g.r); ++i)
      out.push_back(ArchiveRecord{k, meter, run, std::stoll(PQgetvalue(g.r, i, 0)),
                                  PQgetvalue(g.r, i, 1), PQgetvalue(g.r, i, 2)});
  }
  return out;
}

}  // namespace sv::festival
