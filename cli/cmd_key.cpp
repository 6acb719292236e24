// `sv2019-cli key show` and `sv2019-cli key export FILE`: the installation's
// signing key (made at first need beside the settings file): its id and
// public key, and the public key as a PEM file for whoever checks a
// signature.

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliCommand.h"
#include "cli/CliSigning.h"
#include "platform/qt/QtSettingsStore.h"
#include "data/FileAccess.h"
#include "signing/Encoding.h"
#include "signing/InstallationKey.h"

namespace {

// The key, or the exit code after saying why there is none.
std::optional<sv::signing::Ed25519Key> Key(int& exitCode) {
  sv::signing::KeyResult key = sv::signing::LoadInstallationKey(sv::SigningKeyFolder(), true);
  if (!key) {
    fmt::print(stderr, "error: {}\n", key.message);
    exitCode = 2;
    return std::nullopt;
  }
  if (key.created) fmt::print(stderr, "{}\n", key.message);
  return std::move(*key.key);
}

int Show() {
  int code = 0;
  const auto key = Key(code);
  if (!key) return code;
  fmt::print("key-id: {}\n", sv::signing::KeyId(key->publicKey()));
  fmt::print("public-key: {}\n",
             sv::signing::ToBase64(sv::signing::PublicKeyDer(key->publicKey())));
  return 0;
}

int Export(const std::string& file) {
  int code = 0;
  const auto key = Key(code);
  if (!key) return code;
  const sv::FileStatus st =
      sv::WriteFileReplacing(file, sv::signing::PublicKeyPem(key->publicKey()));
  if (!st) {
    fmt::print(stderr, "error: the public key cannot be written: {}\n", st.error());
    return 1;
  }
  fmt::print("Public key {} written to \"{}\"\n", sv::signing::KeyId(key->publicKey()), file);
  return 0;
}

const sv::cli::CommandRegistration registration{
    "key", [](CLI::App& app) {
      auto* cmd = app.add_subcommand(
          "key", "The installation's signing key (made at first need beside the settings file)");
      cmd->require_subcommand(1);
      auto* show = cmd->add_subcommand("show", "Print the key id and the public key");
      show->callback([] { sv::cli::SetExitCode(Show()); });
      auto* exp = cmd->add_subcommand("export", "Write the public key as a PEM file");
      auto file = std::make_shared<std::string>();
      exp->add_option("FILE", *file, "PEM file to write")->required();
      exp->callback([file] { sv::cli::SetExitCode(Export(*file)); });
    }};

}  // namespace
