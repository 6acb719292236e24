#pragma once

// Checking a signed measurement file: every check in its order, each with a
// line that names what changed, and the exit code of the first check that
// applies:
//   4  no signature file
//   2  the signature is invalid (the signature file or the file was altered
//      after signing), or it is not by the expected key
//   1  the file or the history differs from the signed hashes, a signed
//      history is missing or an unsigned one lies beside the file, or the
//      chain recomputed from the file differs from the signed head
//   3  the chain differs from a witness head
//   0  intact
// The calibration drift verdict is printed but never changes the code: a
// void run is a verdict about the measurement, not about its integrity.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/TDateTime.h"
#include "report/CalibrationDrift.h"
#include "signing/Ed25519Key.h"
#include "signing/Witness.h"

namespace sv::signing {

inline constexpr int kVerifyIntact = 0;
inline constexpr int kVerifyChanged = 1;
inline constexpr int kVerifySignature = 2;
inline constexpr int kVerifyWitness = 3;
inline constexpr int kVerifyUnsigned = 4;

struct VerifyOptions {
  std::filesystem::path file;
  std::optional<std::string> expectedKeyId;  // compared without regard to case
  std::optional<PublicKey> expectedKey;
  std::vector<WitnessLine> witness;
  int language = 2;  // of the calibration sentence
  FormatSettings format = FormatSettings::English();
};

struct VerifyReport {
  struct Line {
    std::string name;  // "origin", "file hash", ...
    std::string text;
    bool ok = true;
  };
  std::vector<Line> lines;  // in the order printed, "verdict" last
  int exitCode = kVerifyIntact;
  std::string verdict;  // "intact" or what failed first

  std::filesystem::path sidecar;
  std::optional<std::string> origin;

  bool fileReadable = false;
  bool fileMatches = false;
  std::string fileSha256, signedFileSha256;
  std::uint64_t fileSize = 0, signedFileSize = 0;

  enum class History { None, Matches, Differs, Missing, Unsigned, Unreadable };
  History history = History::None;
  std::optional<std::string> historySha256, signedHistorySha256;

  bool signatureValid = false;
  std::string keyId;
  std::optional<bool> expectedKeyMatches;

  bool chainComputed = false;
  std::int64_t chainCount = 0, signedChainCount = 0;
  std::string chainHead, signedChainHead;
  bool chainMatchesSigned = false;
  struct Witness {
    int line = 0;
    std::int64_t i = 0;
    std::string head;  // as noted
    bool matches = false;
    std::optional<TDateTime> recordTime;  // local time of record i (i > 0, in the file)
  };
  std::vector<Witness> witness;

  std::string nameAtSigning;
  bool renamed = false;
  std::string runEnd, signedAt;
  std::optional<double> signedAfterSeconds;
  std::optional<CalibrationDrift> drift;
  std::string driftSentence;
};

const char* HistoryStateName(VerifyReport::History h);

VerifyReport VerifyMeasurementFile(const VerifyOptions& options);

}  // namespace sv::signing
