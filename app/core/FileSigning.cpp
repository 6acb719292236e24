#include "app/core/FileSigning.h"

#include <fmt/format.h>

#include "signing/Signer.h"
#include "texts/LangText.h"

namespace sv {

FileSigning SignFinishedFile(const std::filesystem::path& file, signing::SignOrigin origin,
                             const std::filesystem::path& keyFolder, int language) {
  const bool german = language == kLangGerman;
  signing::SignRequest request;
  request.file = file;
  request.origin = origin;
  request.keyFolder = keyFolder;
  const signing::SignResult r = signing::SignMeasurementFile(request);
  FileSigning out;
  out.ok = r.ok;
  out.keyNote = r.keyNote;
  if (!r.ok) {
    out.keyProblem = r.keyProblem != signing::KeyProblem::None;
    out.message = fmt::format(
        fmt::runtime(german ? "Die Messdatei \"{}\" ist gespeichert, aber nicht signiert: {}"
                            : "The measurement file \"{}\" is saved, but not signed: {}"),
        file.string(), r.reason);
    return out;
  }
  out.sidecar = r.sidecar;
  out.keyId = r.fields.keyId;
  out.message = fmt::format(fmt::runtime(german ? "Signiert: {} (Schlüssel-ID {})"
                                                : "Signed: {} (key id {})"),
                            r.sidecar.string(), r.fields.keyId);
  return out;
}

std::string UnsignedCaption(int language) {
  return language == kLangGerman ? "Messdatei nicht signiert" : "Measurement file not signed";
}

}  // namespace sv
