/*
 * Reads a measurement file whole into memory, lets the record load itself from those bytes, and
 * turns a failed load into one message naming the file and the cause. The same buffer serves the
 * version probe, the loader and the diagnosis, so all three judge identical content. The diagnosis
 * works from the outside in (size, version, header, record counts, total length), and each check
 * relies on the ones before it having passed.
 */
#include "cli/MeasurementFileLoad.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "data/FileAccess.h"
#include "data/records/MeasurementRecords.h"
#include "platform/OperatorNotices.h"

namespace sv::cli {
namespace {

// Every question is answered No and nothing reaches the terminal: what went
// wrong is told once, by the command, in its own words.
class NoQuestions final : public OperatorNotices {
 public:
  void Notify(NoticeKind, const std::string&, const std::string&) override {}
  Answer Ask(NoticeKind, const std::string&, const std::string&, AnswerChoice, Answer) override {
    return Answer::No;
  }
};

// Little-endian: the bytes 09 00 00 00 give 9. Each byte is widened to unsigned before the shift,
// so a high top byte never shifts into the sign bit of an int.
std::int32_t StoredVersion(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return -1;
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
      (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24));
}

}  // namespace

std::string DescribeUnreadableFile(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return "the file is empty";
  if (bytes.size() < 4)
    return fmt::format("the file holds only {} bytes, too few for a file version", bytes.size());
  const std::int32_t version = StoredVersion(bytes);
  const OldLayoutSizes sizes = LayoutSizes(version);
  // A header size of 0 marks a version that has no known layout.
  if (sizes.header == 0)
    return fmt::format("unknown file version {} (readable are 2, 3, 4, 5, 7, 8 and 9)", version);
  if (bytes.size() < sizes.header)
    return fmt::format(
        "the file ends inside its header ({} of {} bytes of version {}): it is "
        "truncated",
        bytes.size(), sizes.header, version);
  TsaveItHeader9 h;
  if (!DecodeOldHeader(version, bytes, h))
    return fmt::format("the header of version {} cannot be read", version);
  // Layouts without event records have an event size of 0; NumSMS is then ignored, so it can
  // neither fail the checks nor appear in the text.
  const bool events = sizes.event != 0;
  const std::int32_t numEvents = events ? h.NumSMS : 0;
  const std::string counts =
      events ? fmt::format("{} blocks, {} values and {} events", h.NumBlock, h.NumWerte, numEvents)
             : fmt::format("{} blocks and {} values", h.NumBlock, h.NumWerte);
  // Has to come before the casts below: a count of -1 would turn into a huge unsigned number and
  // spoil the sum.
  if (h.NumBlock < 0 || h.NumWerte < 0 || numEvents < 0)
    return fmt::format("the header gives impossible record counts ({}): it is damaged", counts);
  // Summed in 64 bits, because a 32-bit count times a record size can exceed 32 bits.
  const std::uint64_t need = sizes.header + static_cast<std::uint64_t>(h.NumBlock) * sizes.block +
                             static_cast<std::uint64_t>(h.NumWerte) * sizes.value +
                             static_cast<std::uint64_t>(numEvents) * sizes.event;
  // Only a shortfall is reported; surplus bytes fall through to the general message.
  if (need > bytes.size())
    return fmt::format(
        "the header lists {} ({} bytes), but the file holds only {} bytes: it is "
        "truncated or damaged",
        counts, need, bytes.size());
  return fmt::format("the records of version {} cannot be read: the file is damaged", version);
}

Status LoadMeasurementFile(const std::filesystem::path& file, TDaten& record, int* storedVersion) {
  // Set before the first return, so the caller reads -1 even when the file does not exist.
  if (storedVersion != nullptr) *storedVersion = -1;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    return Status::Fail(fmt::format("\"{}\" does not exist or is not a file", file.string()));
  auto bytes = ReadWholeFile(file, kMaxMeasurementFileSize);
  if (!bytes.ok()) return Status::Fail(bytes.error());
  // Filled in before the load, so the version is known even if the load then fails.
  if (storedVersion != nullptr) *storedVersion = StoredVersion(*bytes);
  NoQuestions noQuestions;
  record.SetNotices(&noQuestions);
  const bool loaded = record.LoadFromBytes(*bytes, false) && record.Loaded();
  // noQuestions lives only in this function, so the record must let go of it on success and
  // failure alike.
  record.SetNotices(nullptr);
  if (!loaded)
    return Status::Fail(fmt::format("\"{}\" is not a usable measurement file: {}", file.string(),
                                    DescribeUnreadableFile(*bytes)));
  return {};
}

}  // namespace sv::cli
