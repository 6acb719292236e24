#pragma once

// A measurement file as signing and checking read it: the record (for the
// calibration verdict) and the records its chain is made of, both from the
// same bytes that are hashed.

#include <filesystem>
#include <memory>
#include <span>

#include "data/TDaten.h"
#include "platform/Result.h"
#include "signing/HashChain.h"
#include "signing/Sha256.h"

namespace sv::signing {

struct MeasurementImage {
  std::unique_ptr<TDaten> record;
  ChainRecords chain;
};

// The records of a measurement file's bytes. A current file's header is
// taken as stored (the loader's corrections of implausible settings would
// change the start line); an older version as the loader converts it.
// Nothing is asked and nothing is written. Fails for bytes that are no
// measurement file.
Result<MeasurementImage> ReadMeasurementImage(const std::vector<std::uint8_t>& bytes);

// SHA-256 and size of a file, read in pieces; fails naming the file.
struct FileDigest {
  Digest sha256{};
  std::uint64_t size = 0;
};
Result<FileDigest> DigestFile(const std::filesystem::path& file);

}  // namespace sv::signing
