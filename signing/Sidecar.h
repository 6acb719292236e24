#pragma once

// The signature file beside a measurement file: "<file>.sig", UTF-8, every
// line ending in LF, the lines in this order:
//   format: sv2019-sig 1
//   file: <base name at signing>
//   file-size: <bytes>
//   file-sha256: <64 hex>
//   history-sha256: <64 hex>            (only when the history exists)
//   chain-count: <records chained, h0 not counted>
//   chain-head: <64 hex>
//   run-end: <local ISO 8601 with offset>
//   signed-at: <local ISO 8601 with offset>
//   origin: program | monitor | restored after a crash | offline analysis | signed later
//   key-id: <16 hex>
//   public-key: <Base64 of the SubjectPublicKeyInfo DER>
//   signature: <Base64 of the Ed25519 signature over every byte before this line>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "signing/Ed25519Key.h"

namespace sv::signing {

enum class SignOrigin { Program, Monitor, Restored, OfflineAnalysis, SignedLater };
const char* OriginText(SignOrigin origin);
std::optional<SignOrigin> OriginFromText(std::string_view text);

inline constexpr const char* kSidecarFormat = "sv2019-sig 1";
// Written when a file has no end time (a run restored without values).
inline constexpr const char* kUnknownTime = "unknown";

struct SidecarFields {
  std::string file;
  std::uint64_t fileSize = 0;
  std::string fileSha256;
  std::optional<std::string> historySha256;
  std::int64_t chainCount = 0;
  std::string chainHead;
  std::string runEnd;
  std::string signedAt;
  SignOrigin origin = SignOrigin::SignedLater;
  std::string keyId;
  std::string publicKey;
};

// "<file>.sig": the measurement file's full name plus ".sig".
std::filesystem::path SidecarPath(const std::filesystem::path& measurementFile);
// The history database of a measurement file: its extension replaced by
// ".sqlite".
std::filesystem::path HistoryPath(const std::filesystem::path& measurementFile);

// Every line before the signature line (each ending in LF): the bytes the
// signature covers.
std::string SidecarSignedPart(const SidecarFields& fields);
// The whole file: the signed part and the signature line.
std::string SidecarText(const SidecarFields& fields, const Signature& signature);

// A signature file as read back. The signed part and the signature are
// found first (the last line, "signature: "), so that the signature can be
// checked even when a line before it is not what it must be; `problems`
// names every line that is not (empty for a well-formed file).
struct ParsedSidecar {
  SidecarFields fields;
  std::string signedPart;
  std::optional<Signature> signature;
  std::optional<PublicKey> publicKey;
  std::vector<std::string> problems;
  std::vector<std::string> present;  // the names of the lines found
  bool originKnown = false;          // the "origin" line names a known origin
  bool wellFormed() const { return problems.empty(); }
  bool Has(std::string_view name) const;
};
ParsedSidecar ParseSidecar(std::string_view text);

}  // namespace sv::signing
