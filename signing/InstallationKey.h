#pragma once

// The installation's signing key: one Ed25519 key pair, made at first need
// and kept as "signing.key" (PKCS#8 PEM, mode 0600) in the folder of the
// settings file. A key file that anybody but its owner may read or write is
// refused: the key would no longer say who signed.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Result.h"
#include "signing/Ed25519Key.h"

namespace sv::signing {

inline constexpr const char* kKeyFileName = "signing.key";

// Why the key could not be had.
enum class KeyProblem {
  None,
  OpenToOthers,  // the file grants rights to group or others (its mode is named)
  Unreadable,    // it exists but cannot be read, or is no file
  Damaged,       // read, but holds no Ed25519 PKCS#8 key
  CannotCreate,  // there was none and none could be written
};

struct KeyResult {
  std::optional<Ed25519Key> key;
  KeyProblem problem = KeyProblem::None;
  std::string message;  // names the file and what is wrong (or that it was made)
  bool created = false;
  explicit operator bool() const { return key.has_value(); }
};

std::filesystem::path KeyFilePath(const std::filesystem::path& folder);

// The key of `folder`; `create` makes one (and the folder) when there is
// none. A new key is written to a temporary file of mode 0600, flushed and
// linked into place, so two programs starting at once end with one key.
KeyResult LoadInstallationKey(const std::filesystem::path& folder, bool create);

}  // namespace sv::signing
