#include "signing/MeasurementImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/OperatorNotices.h"

namespace sv::signing {

Result<MeasurementImage> ReadMeasurementImage(const std::vector<std::uint8_t>& bytes) {
  using R = Result<MeasurementImage>;
  MeasurementImage m;
  m.record = std::make_unique<TDaten>();
  // A loader question (convert an old file, reset a damaged one) gets its
  // preselected No: reading a file to sign or check it never changes it.
  ScriptedNotices no;
  m.record->SetNotices(&no);
  const bool loaded = m.record->LoadFromBytes(bytes, false).ok() && m.record->Loaded();
  m.record->SetNotices(nullptr);
  if (!loaded) return R::Fail("it is no readable measurement file");
  TDatenSnapshot snap = m.record->Snapshot();
  m.chain.header = snap.header;
  if (bytes.size() >= kHeader9Size && bytes[0] == kCurrentFileVersion && bytes[1] == 0 &&
      bytes[2] == 0 && bytes[3] == 0)
    m.chain.header =
        DecodeHeader9(std::span<const std::uint8_t, kHeader9Size>(bytes.data(), kHeader9Size));
  m.chain.values = std::move(snap.values);
  m.chain.blocks = std::move(snap.blocks);
  m.chain.events = std::move(snap.events);
  return m;
}

Result<FileDigest> DigestFile(const std::filesystem::path& file) {
  using R = Result<FileDigest>;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return R::Fail(fmt::format("\"{}\" cannot be read: {}", file.string(), std::strerror(errno)));
  Sha256Stream hash;
  FileDigest d;
  std::vector<std::uint8_t> buf(1 << 20);
  while (true) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return R::Fail(fmt::format("\"{}\" cannot be read: {}", file.string(), std::strerror(err)));
    }
    if (n == 0) break;
    hash.Add(std::span<const std::uint8_t>(buf.data(), static_cast<std::size_t>(n)));
    d.size += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  d.sha256 = hash.Finish();
  return d;
}

}  // namespace sv::signing
