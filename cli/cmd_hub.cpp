// `sv2019-cli hub --mqtt URL ...`: the festival hub. Subscribes to every
// meter at the MQTT broker in a persistent session, keeps their states,
// serves the festival page (--web) and archives every stored value, block,
// event and chain head (--db: an SQLite file or a postgresql:// URL).
// `--export METER RUN` writes what the archive holds of a run as CSV.
// Ctrl+C or SIGTERM stops it.

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/ProgramFolders.h"
#include "cli/CliCommand.h"
#include "festival/MqttEndpoint.h"
#include "festival/hub/Archive.h"
#include "festival/hub/FestivalHub.h"
#include "platform/qt/QtFolderProvider.h"
#include "texts/LangText.h"

namespace {

std::atomic<bool> gStop{false};
extern "C" void OnHubSignal(int) {
  gStop.store(true);
}

struct HubOptions {
  std::string mqtt;
  std::string passwordFile;
  std::string ca;
  std::string web;
  std::string db;
  std::string clientId;
  std::vector<std::string> exportRun;
};

int Fail(const std::string& message, int code = 1) {
  fmt::print(stderr, "sv2019-cli hub: {}\n", message);
  return code;
}

// The page's folder among the program's shared files.
std::filesystem::path FestivalDocs() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return sv::SharedFilesFolder(ec ? std::filesystem::current_path() : exe.parent_path()) /
         "festivalDocs";
}

std::string ArchiveTarget(const HubOptions& o) {
  if (!o.db.empty()) return o.db;
  sv::QtFolderProvider provider;
  auto folders = sv::MakeProgramFolders(provider);
  return folders ? (folders->userPfad / "Festival.sqlite").string() : "Festival.sqlite";
}

int Export(const HubOptions& o) {
  auto archive = sv::festival::OpenArchive(ArchiveTarget(o));
  if (!archive) return Fail(archive.error());
  auto records = (*archive)->RunRecords(o.exportRun[0], o.exportRun[1]);
  if (!records) return Fail(records.error());
  if (records->empty())
    return Fail(fmt::format("the archive {} holds nothing of run \"{}\" of meter \"{}\"",
                            (*archive)->Describe(), o.exportRun[1], o.exportRun[0]));
  const std::string csv = sv::festival::ArchiveCsv(*records);
  std::fwrite(csv.data(), 1, csv.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : Fail("the CSV could not be written to stdout");
}

int RunHub(const HubOptions& o) {
  // The options are read: no password stays visible to `ps`.
  sv::festival::HideUrlPasswordsInArgs(sv::cli::RawArgc(), sv::cli::RawArgv());
  if (sv::CurrentLanguage() == sv::kLangNotChosen) sv::SetCurrentLanguage(sv::kLangEnglish);
  if (!o.exportRun.empty()) return Export(o);
  if (o.mqtt.empty()) return Fail("--mqtt URL is required (unless --export is given)", 2);

  auto endpoint = sv::festival::ResolveMqttEndpoint(o.mqtt, o.passwordFile, o.ca);
  if (!endpoint) return Fail(endpoint.error(), 2);
  sv::festival::FestivalHubOptions h;
  h.broker = *endpoint;
  h.clientId = o.clientId;
  h.archive = ArchiveTarget(o);
  h.docs = FestivalDocs();
  if (!o.web.empty()) {
    auto listen = sv::festival::ParseWebListen(o.web);
    if (!listen) return Fail(listen.error(), 2);
    h.web = *listen;
  }
  auto hub = sv::festival::FestivalHub::Start(h);
  if (!hub) return Fail(hub.error());

  struct sigaction sa {};
  sa.sa_handler = OnHubSignal;
  sigemptyset(&sa.sa_mask);
  struct sigaction oldInt {
  }, oldTerm{};
  sigaction(SIGINT, &sa, &oldInt);
  sigaction(SIGTERM, &sa, &oldTerm);

  fmt::print("Broker: {}\n", endpoint->Redacted());
  fmt::print("Client id: {}\n",
             h.clientId.empty() ? sv::festival::DefaultHubClientId() : h.clientId);
  fmt::print("Archive: {}\n", sv::festival::RedactedUrl(h.archive));
  if (h.web) fmt::print("Festival page: http://{}:{}/\n", h.web->first, (*hub)->WebPort());
  std::fflush(stdout);
  while (!gStop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  (*hub)->Stop();
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  if (const std::size_t left = (*hub)->ArchiveWaiting(); left > 0)
    return Fail(
        fmt::format("{} records could not be written to the archive before the stop", left));
  return 0;
}

const sv::cli::CommandRegistration registration{
    "hub", [](CLI::App& app) {
      auto* cmd = app.add_subcommand(
          "hub",
          "Festival hub: every meter's state from an MQTT broker, the festival page and "
          "the archive");
      auto o = std::make_shared<HubOptions>();
      cmd->add_option("--mqtt", o->mqtt,
                      "The broker: mqtt://[user[:password]@]host:port or mqtts://...");
      cmd->add_option("--mqtt-password-file", o->passwordFile,
                      "A file whose first line is the broker password (preferred over a "
                      "password in the URL, which `ps` shows)");
      cmd->add_option("--mqtt-ca", o->ca, "CA certificate of the broker for mqtts://");
      cmd->add_option("--web", o->web,
                      "Serve the festival page on [ADDRESS:]PORT (address default 127.0.0.1)");
      cmd->add_option("--db", o->db,
                      "The archive: an SQLite file (default: Festival.sqlite in the program's "
                      "documents folder) or a postgresql:// URL");
      cmd->add_option("--client-id", o->clientId,
                      "The hub's fixed MQTT client id (default: sv2019-hub-<host>)");
      cmd->add_option("--export", o->exportRun,
                      "Write the archive's records of run RUN of meter METER to stdout as CSV")
          ->expected(2)
          ->type_name("METER RUN");
      cmd->footer(
          "The broker keeps the hub's session: what the meters publish while the hub is away "
          "reaches it when it is back. Bad messages are logged once per meter, kind and fault "
          "and ignored.");
      cmd->callback([o] { sv::cli::SetExitCode(RunHub(*o)); });
    }};

}  // namespace
