#include "signing/Signer.h"

#include <fmt/format.h>

#include <exception>

#include "data/FileAccess.h"
#include "signing/Encoding.h"
#include "signing/IsoTime.h"
#include "signing/MeasurementImage.h"

namespace sv::signing {
namespace {

SignResult Failed(const SignRequest& r, std::string why) {
  SignResult out;
  out.sidecar = SidecarPath(r.file);
  out.error = fmt::format("\"{}\" was not signed: {}", r.file.string(), why);
  out.reason = std::move(why);
  return out;
}

}  // namespace

SignResult SignMeasurementFile(const SignRequest& request) {
  try {
    KeyResult key = LoadInstallationKey(request.keyFolder, true);
    if (!key) {
      SignResult out = Failed(request, key.message);
      out.keyProblem = key.problem;
      return out;
    }
    const FileBytes bytes = ReadWholeFile(request.file, kMaxMeasurementFileSize);
    if (!bytes.ok()) return Failed(request, bytes.error());
    auto image = ReadMeasurementImage(bytes.value());
    if (!image) return Failed(request, image.error());
    const ChainResult chain = ComputeChain(image->chain);

    SidecarFields f;
    f.file = request.file.filename().string();
    f.fileSize = bytes->size();
    f.fileSha256 = ToHex(Sha256(std::span<const std::uint8_t>(*bytes)));
    const std::filesystem::path history = HistoryPath(request.file);
    std::error_code ec;
    if (std::filesystem::exists(history, ec)) {
      auto digest = DigestFile(history);
      if (!digest) return Failed(request, digest.error());
      f.historySha256 = ToHex(digest->sha256);
    }
    f.chainCount = chain.count();
    f.chainHead = ToHex(chain.head());
    const TDateTime stop = image->chain.header.STOP;
    const std::string runEnd = stop > 0 ? FormatIsoLocal(stop) : std::string();
    f.runEnd = runEnd.empty() ? kUnknownTime : runEnd;
    f.signedAt = FormatIsoLocal(request.signedAt > 0 ? request.signedAt : Now());
    f.origin = request.origin;
    f.keyId = KeyId(key.key->publicKey());
    f.publicKey = ToBase64(PublicKeyDer(key.key->publicKey()));

    const std::string signedPart = SidecarSignedPart(f);
    const auto signature = key.key->Sign(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(signedPart.data()), signedPart.size()));
    if (!signature) return Failed(request, signature.error());
    SignResult out;
    out.sidecar = SidecarPath(request.file);
    const FileStatus written = WriteFileReplacing(out.sidecar, SidecarText(f, *signature));
    if (!written) return Failed(request, written.error());
    out.ok = true;
    out.fields = std::move(f);
    if (key.created) out.keyNote = key.message;
    return out;
  } catch (const std::exception& e) {
    return Failed(request, e.what());
  }
}

}  // namespace sv::signing
