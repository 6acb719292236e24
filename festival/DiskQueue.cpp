#include "festival/DiskQueue.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace sv::festival {

namespace {

constexpr char kMagic[8] = {'S', 'V', 'F', 'Q', '0', '0', '0', '1'};
constexpr std::uint64_t kHeaderSize = sizeof kMagic;
constexpr std::uint8_t kTypeMessage = 1;
constexpr std::uint8_t kTypeRemove = 2;
constexpr std::uint32_t kMaxBody = 1u << 20;
// Removed records are dead weight until the file is rewritten; rewrite once
// they outweigh both this and the messages still queued.
constexpr std::uint64_t kCompactDeadBytes = 16ull * 1024 * 1024;

const std::array<std::uint32_t, 256>& CrcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

std::uint32_t Crc32(const char* data, std::size_t n) {
  const auto& t = CrcTable();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i)
    c = t[(c ^ static_cast<std::uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void PutU16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void PutU32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU64(std::string& s, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint64_t GetLE(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
  return v;
}

std::string Record(std::uint8_t type, std::uint64_t seq, const std::string* topic = nullptr,
                   const std::string* payload = nullptr) {
  std::string body;
  body += static_cast<char>(type);
  PutU64(body, seq);
  if (topic) {
    PutU16(body, static_cast<std::uint16_t>(topic->size()));
    body += *topic;
    body += *payload;
  }
  std::string rec;
  rec.reserve(8 + body.size());
  PutU32(rec, static_cast<std::uint32_t>(body.size()));
  PutU32(rec, Crc32(body.data(), body.size()));
  rec += body;
  return rec;
}

std::string Errno() {
  return std::strerror(errno);
}

void SyncFolder(const std::filesystem::path& file) {
  const int d = ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

bool ReadAt(int fd, std::uint64_t offset, std::size_t n, std::string& out) {
  out.resize(n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

Result<std::unique_ptr<DiskQueue>> DiskQueue::Open(const std::filesystem::path& file,
                                                   std::uint64_t limitBytes) {
  std::unique_ptr<DiskQueue> q(new DiskQueue());
  q->path_ = file;
  q->limit_ = limitBytes;
  if (Status s = q->Load(); !s) return Result<std::unique_ptr<DiskQueue>>::Fail(s.error());
  return q;
}

DiskQueue::~DiskQueue() {
  if (fd_ >= 0) ::close(fd_);
}

Status DiskQueue::Load() {
  const std::string name = "The festival queue \"" + path_.string() + "\"";
  for (int attempt = 0; attempt < 2; ++attempt) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return Status::Fail(name + " cannot be opened: " + Errno() + ".");
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(fd_);
      fd_ = -1;
      return Status::Fail(name + (busy ? " is in use by another meter." : " cannot be locked."));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Status::Fail(name + " cannot be read: " + Errno() + ".");
    std::string bytes;
    if (!ReadAt(fd_, 0, static_cast<std::size_t>(st.st_size), bytes))
      return Status::Fail(name + " cannot be read: " + Errno() + ".");
    const bool headerOk = bytes.size() >= kHeaderSize && std::memcmp(bytes.data(), kMagic, 8) == 0;
    // A header cut off while the file was being created is no damage.
    const bool headerTorn =
        bytes.size() < kHeaderSize && std::memcmp(bytes.data(), kMagic, bytes.size()) == 0;
    if (!headerOk && !headerTorn) {
      ::close(fd_);
      fd_ = -1;
      std::filesystem::path aside = path_;
      aside += ".damaged";
      std::error_code ec;
      std::filesystem::rename(path_, aside, ec);
      if (ec) return Status::Fail(name + " is damaged and cannot be moved aside: " + ec.message());
      movedAside_ = true;
      continue;
    }
    if (headerTorn) {
      if (::ftruncate(fd_, 0) != 0) return Status::Fail(name + " cannot be written: " + Errno());
      fileSize_ = 0;
      if (Status s = WriteAll(std::string(kMagic, sizeof kMagic)); !s) return s;
      ::fdatasync(fd_);
      SyncFolder(path_);
      return {};
    }
    std::uint64_t pos = kHeaderSize;
    std::uint64_t maxSeq = 0;
    bool deadInside = false;
    while (pos < bytes.size()) {
      const std::uint64_t left = bytes.size() - pos;
      if (left < 8) break;
      const auto len = static_cast<std::uint32_t>(GetLE(bytes.data() + pos, 4));
      const auto crc = static_cast<std::uint32_t>(GetLE(bytes.data() + pos + 4, 4));
      if (len < 9 || len > kMaxBody || left < 8 + std::uint64_t{len}) break;
      const char* body = bytes.data() + pos + 8;
      if (Crc32(body, len) != crc) break;
      const auto type = static_cast<std::uint8_t>(body[0]);
      const std::uint64_t seq = GetLE(body + 1, 8);
      if (type == kTypeMessage) {
        if (len < 11 || GetLE(body + 9, 2) > len - 11) break;
        if (seq <= maxSeq) break;
        entries_[seq] = Entry{pos, 8 + len};
        ++pendingCount_;
        pendingBytes_ += 8 + len;
      } else if (type == kTypeRemove) {
        Forget(seq);
        deadInside = true;
      } else {
        break;
      }
      maxSeq = std::max(maxSeq, seq);
      pos += 8 + len;
    }
    fileSize_ = bytes.size();
    if (pos < bytes.size()) {
      tornBytes_ = bytes.size() - pos;
      if (::ftruncate(fd_, static_cast<off_t>(pos)) != 0)
        return Status::Fail(name + " cannot be repaired: " + Errno() + ".");
      ::fdatasync(fd_);
      fileSize_ = pos;
    }
    nextSeq_ = maxSeq + 1;
    if (deadInside) return Compact();
    return {};
  }
  return Status::Fail(name + " cannot be opened.");
}

Status DiskQueue::WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(fileSize_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = Errno();
      // A partial record would only be cut off at the next open; cut it now.
      if (::ftruncate(fd_, static_cast<off_t>(fileSize_)) != 0) {
      }
      return Status::Fail("The festival queue \"" + path_.string() +
                          "\" cannot be written: " + why + ".");
    }
    done += static_cast<std::size_t>(n);
  }
  fileSize_ += bytes.size();
  return {};
}

Result<QueueDrop> DiskQueue::Append(
    const std::vector<std::pair<std::string, std::string>>& messages) {
  QueueDrop drop;
  if (messages.empty()) return drop;
  std::string batch;
  std::vector<std::pair<std::uint64_t, Entry>> added;
  std::uint64_t seq = nextSeq_;
  std::uint64_t addedBytes = 0;
  for (const auto& [topic, payload] : messages) {
    std::string rec = Record(kTypeMessage, seq, &topic, &payload);
    added.emplace_back(seq,
                       Entry{fileSize_ + batch.size(), static_cast<std::uint32_t>(rec.size())});
    addedBytes += rec.size();
    batch += rec;
    ++seq;
  }
  // The oldest go first, until the new ones fit (a batch larger than the
  // whole limit keeps its own newest part).
  std::vector<std::uint64_t> dropped;
  std::uint64_t pending = pendingBytes_;
  for (const auto& [s, e] : entries_) {
    if (pending + addedBytes <= limit_) break;
    dropped.push_back(s);
    pending -= e.size;
    ++drop.messages;
    drop.bytes += e.size;
  }
  std::size_t skipNew = 0;
  while (pending + addedBytes > limit_ && skipNew < added.size()) {
    dropped.push_back(added[skipNew].first);
    addedBytes -= added[skipNew].second.size;
    ++drop.messages;
    drop.bytes += added[skipNew].second.size;
    ++skipNew;
  }
  std::string removals;
  for (std::uint64_t s : dropped) removals += Record(kTypeRemove, s);
  const std::uint64_t before = fileSize_;
  if (Status s = WriteAll(batch + removals); !s) return Result<QueueDrop>::Fail(s.error());
  if (::fdatasync(fd_) != 0) {
    const std::string why = Errno();
    if (::ftruncate(fd_, static_cast<off_t>(before)) == 0) fileSize_ = before;
    return Result<QueueDrop>::Fail("The festival queue \"" + path_.string() +
                                   "\" cannot be synced to disk: " + why + ".");
  }
  nextSeq_ = seq;
  for (std::size_t i = skipNew; i < added.size(); ++i) {
    entries_.insert(added[i]);
    ++pendingCount_;
    pendingBytes_ += added[i].second.size;
  }
  for (std::uint64_t s : dropped) Forget(s);
  return drop;
}

bool DiskQueue::Forget(std::uint64_t seq) {
  auto it = entries_.find(seq);
  if (it == entries_.end()) return false;
  --pendingCount_;
  pendingBytes_ -= it->second.size;
  entries_.erase(it);
  return true;
}

Status DiskQueue::Remove(std::uint64_t seq) {
  if (!Forget(seq)) return {};
  if (pendingCount_ == 0) {
    // Empty again: the file starts afresh, so it never grows in normal use.
    entries_.clear();
    if (::ftruncate(fd_, static_cast<off_t>(kHeaderSize)) != 0)
      return Status::Fail("The festival queue \"" + path_.string() +
                          "\" cannot be written: " + Errno() + ".");
    fileSize_ = kHeaderSize;
    return {};
  }
  if (Status s = WriteAll(Record(kTypeRemove, seq)); !s) return s;
  const std::uint64_t dead = fileSize_ - kHeaderSize - pendingBytes_;
  if (dead > kCompactDeadBytes && dead > pendingBytes_) return Compact();
  return {};
}

Status DiskQueue::Compact() {
  const std::string name = "The festival queue \"" + path_.string() + "\"";
  std::filesystem::path tmp = path_;
  tmp += ".tmp";
  const int nfd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (nfd < 0) return Status::Fail(name + " cannot be rewritten: " + Errno() + ".");
  // The new file is ours before anyone can open it by the queue's name.
  ::flock(nfd, LOCK_EX | LOCK_NB);
  std::string out(kMagic, sizeof kMagic);
  std::map<std::uint64_t, Entry> kept;
  std::string rec;
  for (const auto& [seq, e] : entries_) {
    if (!ReadAt(fd_, e.offset, e.size, rec)) {
      ::close(nfd);
      ::unlink(tmp.c_str());
      return Status::Fail(name + " cannot be read: " + Errno() + ".");
    }
    kept.emplace_hint(kept.end(), seq, Entry{out.size(), e.size});
    out += rec;
  }
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pwrite(nfd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = Errno();
      ::close(nfd);
      ::unlink(tmp.c_str());
      return Status::Fail(name + " cannot be rewritten: " + why + ".");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(nfd) != 0 || ::rename(tmp.c_str(), path_.c_str()) != 0) {
    const std::string why = Errno();
    ::close(nfd);
    ::unlink(tmp.c_str());
    return Status::Fail(name + " cannot be rewritten: " + why + ".");
  }
  SyncFolder(path_);
  ::close(fd_);
  fd_ = nfd;
  entries_ = std::move(kept);
  fileSize_ = out.size();
  return {};
}

std::optional<QueuedMessage> DiskQueue::NextAfter(std::uint64_t after) {
  auto it = entries_.upper_bound(after);
  if (it == entries_.end()) return std::nullopt;
  std::string rec;
  if (!ReadAt(fd_, it->second.offset, it->second.size, rec) || rec.size() < 19) {
    readError_ = "The festival queue \"" + path_.string() + "\" cannot be read: " + Errno() + ".";
    return std::nullopt;
  }
  const char* body = rec.data() + 8;
  const std::size_t len = rec.size() - 8;
  const auto topicLen = static_cast<std::size_t>(GetLE(body + 9, 2));
  QueuedMessage m;
  m.seq = it->first;
  m.topic.assign(body + 11, topicLen);
  m.payload.assign(body + 11 + topicLen, len - 11 - topicLen);
  return m;
}

}  // namespace sv::festival
