#pragma once

// Signing a measurement file with the installation's key: the signature
// file "<file>.sig" beside it, made from the file as it is on disk (its
// hash, its chain recomputed, the history's hash when there is one).
// Signing never touches the measurement file: when it fails, the file
// stays as it was saved, unsigned, and the failure names what is wrong.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/TDateTime.h"
#include "signing/InstallationKey.h"
#include "signing/Sidecar.h"

namespace sv::signing {

struct SignRequest {
  std::filesystem::path file;
  SignOrigin origin = SignOrigin::SignedLater;
  std::filesystem::path keyFolder;  // where signing.key is (made at first need)
  TDateTime signedAt = 0;           // local; 0 = now
};

struct SignResult {
  bool ok = false;
  std::filesystem::path sidecar;
  SidecarFields fields;
  KeyProblem keyProblem = KeyProblem::None;  // why, when the key failed
  std::string error;                         // names the file and what is wrong
  std::string reason;                        // what is wrong, without the file
  std::string keyNote;                       // a new key was made
};

SignResult SignMeasurementFile(const SignRequest& request);

}  // namespace sv::signing
