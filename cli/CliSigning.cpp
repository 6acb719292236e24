#include "cli/CliSigning.h"

#include <fmt/format.h>

#include <cstdio>

#include "data/FileAccess.h"
#include "platform/qt/QtSettingsStore.h"
#include "signing/MeasurementImage.h"

namespace sv::cli {

bool SignWrittenFile(const std::filesystem::path& file, signing::SignOrigin origin,
                     std::FILE* out) {
  signing::SignRequest request;
  request.file = file;
  request.origin = origin;
  request.keyFolder = SigningKeyFolder();
  const signing::SignResult r = signing::SignMeasurementFile(request);
  if (!r.ok) {
    fmt::print(stderr, "warning: {} The file is saved as it is, unsigned.\n", r.error);
    return false;
  }
  if (!r.keyNote.empty()) fmt::print(stderr, "{}\n", r.keyNote);
  fmt::print(out, "Signed: {} (key id {})\n", r.sidecar.string(), r.fields.keyId);
  return true;
}

std::vector<std::string> BlockChainLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  const FileBytes bytes = ReadWholeFile(file, kMaxMeasurementFileSize);
  if (!bytes.ok()) return lines;
  const auto image = signing::ReadMeasurementImage(bytes.value());
  if (!image) return lines;
  const signing::ChainResult chain = signing::ComputeChain(image->chain);
  lines.resize(image->chain.blocks.size());
  for (std::size_t k = 0; k < chain.order.size(); ++k) {
    const signing::ChainEntry& e = chain.order[k];
    if (e.kind == signing::ChainKind::Block)
      lines[static_cast<std::size_t>(e.index)] =
          signing::ChainHeadLine(static_cast<std::int64_t>(k) + 1, chain.heads[k]);
  }
  return lines;
}

}  // namespace sv::cli
