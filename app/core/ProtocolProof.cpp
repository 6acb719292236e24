#include "app/core/ProtocolProof.h"

#include <fmt/format.h>

#include "data/TDaten.h"
#include "report/CalibrationDrift.h"
#include "signing/Sidecar.h"
#include "signing/Verifier.h"
#include "texts/LangText.h"

namespace sv {

PrintedLogInputs ProtocolProofInputs(const TDaten& record, const std::filesystem::path& file,
                                     int language, const FormatSettings& format) {
  const bool german = language == kLangGerman;
  PrintedLogInputs in;
  const CalibrationDrift drift = JudgeCalibrationDrift(record);
  auto sentence = [&](std::string text) {
    PrintedItem item;
    item.kind = PrintedItem::Kind::Sentence;
    item.value = std::move(text);
    in.calibration.push_back(std::move(item));
  };
  sentence(DriftSentence(drift, language, format));
  for (std::string& line : LessFavourableLines(drift, record, language)) sentence(std::move(line));

  if (file.empty()) return in;
  signing::VerifyOptions o;
  o.file = file;
  o.language = language;
  o.format = format;
  const signing::VerifyReport r = signing::VerifyMeasurementFile(o);
  const std::string sidecar = signing::SidecarPath(file).filename().string();
  if (r.exitCode == signing::kVerifyUnsigned) {
    in.signature.push_back(
        fmt::format(fmt::runtime(german ? "Keine elektronische Signatur (keine Datei {})."
                                        : "No electronic signature (no file {})."),
                    sidecar));
  } else if (r.exitCode == signing::kVerifyIntact) {
    in.signature.push_back(fmt::format(
        fmt::runtime(german ? "Elektronisch signiert: Schlüssel-ID {}, signiert {} ({})."
                            : "Signed electronically: key id {}, signed {} ({})."),
        r.keyId, r.signedAt, sidecar));
  } else {
    in.signature.push_back(fmt::format(
        fmt::runtime(german ? "Die elektronische Signatur ({}) bestätigt diese Datei nicht: {}"
                            : "The electronic signature ({}) does not confirm this file: {}"),
        sidecar, r.verdict));
  }
  return in;
}

}  // namespace sv
