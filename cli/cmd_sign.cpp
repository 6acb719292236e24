// `sv2019-cli sign FILE`: signs an existing measurement file with this
// installation's key ("origin: signed later"); an existing signature file is
// replaced. Exit 2 when the key cannot be used (a key file others can read
// is refused), 1 when the file cannot be signed.

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliCommand.h"
#include "cli/CliSigning.h"
#include "platform/qt/QtSettingsStore.h"
#include "signing/Signer.h"

namespace {

int Sign(const std::string& file) {
  sv::signing::SignRequest request;
  request.file = file;
  request.origin = sv::signing::SignOrigin::SignedLater;
  request.keyFolder = sv::SigningKeyFolder();
  const sv::signing::SignResult r = sv::signing::SignMeasurementFile(request);
  if (!r.ok) {
    fmt::print(stderr, "error: {}\n", r.error);
    return r.keyProblem != sv::signing::KeyProblem::None ? 2 : 1;
  }
  if (!r.keyNote.empty()) fmt::print(stderr, "{}\n", r.keyNote);
  fmt::print("Signed: {} (key id {}, {} records chained, head {})\n", r.sidecar.string(),
             r.fields.keyId, r.fields.chainCount, r.fields.chainHead.substr(0, 16));
  return 0;
}

const sv::cli::CommandRegistration registration{
    "sign", [](CLI::App& app) {
      auto* cmd = app.add_subcommand(
          "sign", "Sign a measurement file with this installation's key (FILE.sig beside it)");
      auto file = std::make_shared<std::string>();
      cmd->add_option("FILE", *file, "Measurement file (.svm)")->required();
      cmd->callback([file] { sv::cli::SetExitCode(Sign(*file)); });
    }};

}  // namespace
