#pragma once

// Signing a measurement file once it is final, for the operator: the
// signature beside it, or why the file stays as it was saved, unsigned, in
// the operator's language. A signature never costs the file: signing only
// reads it.

#include <filesystem>
#include <string>

#include "signing/Sidecar.h"

namespace sv {

struct FileSigning {
  bool ok = false;
  std::filesystem::path sidecar;
  std::string keyId;
  std::string keyNote;  // a new signing key was made (its file named)
  bool keyProblem = false;  // the key could not be had: no file can be signed with it
  // Signed: where the signature is and its key. Not signed: that the file
  // is saved but unsigned, and why (the key file and its mode, the error).
  std::string message;
};

// Signs `file` with the key in `keyFolder` (made there at first need).
// Texts in `language` (1 German, 2 English).
FileSigning SignFinishedFile(const std::filesystem::path& file, signing::SignOrigin origin,
                             const std::filesystem::path& keyFolder, int language);

// The caption of the operator's message when a file stays unsigned.
std::string UnsignedCaption(int language);

}  // namespace sv
