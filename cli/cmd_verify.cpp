// `sv2019-cli verify FILE [--json] [--key-id ID | --key PEM] [--witness HEADS]`:
// checks a signed measurement file. One line per check, the verdict last;
// the exit code is that of the first failure that applies (4 no signature
// file, 2 signature invalid or not by the expected key, 1 file, history or
// chain changed, 3 a witness head differs; 0 intact), 5 when a --key or
// --witness file cannot be used.

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/CliCommand.h"
#include "data/FileAccess.h"
#include "signing/IsoTime.h"
#include "signing/Verifier.h"
#include "texts/LangText.h"

namespace {

constexpr int kUnusableOption = 5;

struct VerifyCliOptions {
  std::string file;
  bool json = false;
  std::string keyId;
  std::string keyFile;
  std::string witness;
};

nlohmann::json OrNull(const std::optional<std::string>& s) {
  return s ? nlohmann::json(*s) : nlohmann::json();
}

nlohmann::json Json(const sv::signing::VerifyReport& r, const std::string& file) {
  using nlohmann::json;
  json j;
  j["file"] = file;
  j["sidecar"] = r.sidecar.string();
  j["exit_code"] = r.exitCode;
  j["verdict"] = r.verdict;
  j["origin"] = OrNull(r.origin);
  j["file_hash"] = {{"matches", r.fileMatches},
                    {"sha256", r.fileReadable ? json(r.fileSha256) : json()},
                    {"size", r.fileReadable ? json(r.fileSize) : json()},
                    {"signed_sha256", r.signedFileSha256},
                    {"signed_size", r.signedFileSize}};
  j["history"] = {{"state", sv::signing::HistoryStateName(r.history)},
                  {"sha256", OrNull(r.historySha256)},
                  {"signed_sha256", OrNull(r.signedHistorySha256)}};
  j["signature"] = {{"valid", r.signatureValid},
                    {"key_id", r.keyId},
                    {"expected_key", r.expectedKeyMatches ? json(*r.expectedKeyMatches) : json()}};
  json witness = json::array();
  for (const auto& w : r.witness) {
    std::optional<std::string> time;
    if (w.recordTime) time = sv::signing::FormatIsoLocal(*w.recordTime);
    witness.push_back({{"line", w.line},
                       {"i", w.i},
                       {"head", w.head},
                       {"matches", w.matches},
                       {"record_time", OrNull(time)}});
  }
  j["chain"] = {{"computed", r.chainComputed},
                {"count", r.chainComputed ? json(r.chainCount) : json()},
                {"head", r.chainComputed ? json(r.chainHead) : json()},
                {"signed_count", r.signedChainCount},
                {"signed_head", r.signedChainHead},
                {"matches_signed", r.chainMatchesSigned},
                {"witness", witness}};
  j["name_at_signing"] = r.nameAtSigning;
  j["renamed"] = r.renamed;
  j["run_end"] = r.runEnd;
  j["signed_at"] = r.signedAt;
  j["signed_after_run_end_s"] =
      r.signedAfterSeconds ? json(std::llround(*r.signedAfterSeconds)) : json();
  if (r.drift) {
    j["calibration"] = {{"drift_db", r.drift->driftDb ? json(*r.drift->driftDb) : json()},
                        {"verdict", sv::DriftVerdictName(r.drift->verdict)},
                        {"sentence", r.driftSentence}};
  } else {
    j["calibration"] = json();
  }
  json lines = json::array();
  for (const auto& l : r.lines)
    lines.push_back({{"check", l.name}, {"ok", l.ok}, {"text", l.text}});
  j["lines"] = lines;
  return j;
}

int Verify(const VerifyCliOptions& o) {
  sv::signing::VerifyOptions v;
  v.file = o.file;
  v.language = sv::SystemUiLanguage();
  v.format = sv::FormatSettings::System();
  if (!o.keyId.empty()) v.expectedKeyId = o.keyId;
  if (!o.keyFile.empty()) {
    const sv::FileBytes pem = sv::ReadWholeFile(o.keyFile, 64 * 1024);
    if (!pem.ok()) {
      fmt::print(stderr, "error: --key: {}\n", pem.error());
      return kUnusableOption;
    }
    const auto key = sv::signing::PublicKeyFromPem(
        std::string_view(reinterpret_cast<const char*>(pem->data()), pem->size()));
    if (!key) {
      fmt::print(stderr, "error: --key \"{}\" cannot be used: {}\n", o.keyFile, key.error());
      return kUnusableOption;
    }
    v.expectedKey = *key;
  }
  if (!o.witness.empty()) {
    const sv::FileBytes text = sv::ReadWholeFile(o.witness, 16 << 20);
    if (!text.ok()) {
      fmt::print(stderr, "error: --witness: {}\n", text.error());
      return kUnusableOption;
    }
    auto lines = sv::signing::ParseWitness(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    if (!lines) {
      fmt::print(stderr, "error: --witness \"{}\": {}\n", o.witness, lines.error());
      return kUnusableOption;
    }
    v.witness = std::move(*lines);
  }
  const sv::signing::VerifyReport r = sv::signing::VerifyMeasurementFile(v);
  if (o.json) {
    fmt::print("{}\n", Json(r, o.file).dump(2));
  } else {
    for (const auto& l : r.lines) fmt::print("{}: {}\n", l.name, l.text);
  }
  return r.exitCode;
}

const sv::cli::CommandRegistration registration{
    "verify", [](CLI::App& app) {
      auto* cmd = app.add_subcommand(
          "verify", "Check a signed measurement file: hashes, signature, chain, witnesses");
      auto o = std::make_shared<VerifyCliOptions>();
      cmd->add_option("FILE", o->file, "Measurement file (.svm); FILE.sig beside it")->required();
      cmd->add_flag("--json", o->json, "Print the checks as JSON");
      auto* id = cmd->add_option("--key-id", o->keyId,
                                 "Key id the signature must be made with (any case)");
      auto* key = cmd->add_option("--key", o->keyFile,
                                  "PEM file of the public key the signature must be made with");
      id->excludes(key);
      cmd->add_option("--witness", o->witness,
                      "File of noted heads, one a line: \"<i> <head>\" (or \"Chain <i>: <head>\")");
      cmd->callback([o] { sv::cli::SetExitCode(Verify(*o)); });
    }};

}  // namespace
