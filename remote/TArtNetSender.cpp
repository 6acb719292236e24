/*
 * Sends Art-Net packets over UDP and provides a thread that calls a function at a steady period.
 * StartArtNet opens a non-blocking socket and stores the destination; each tArtNetTimer call then
 * gets the current packet from TDMXData and sends it, until StopArtNet or a failed send closes the
 * socket. The two classes do not refer to each other, so the code that joins them supplies the
 * locking.
 */
#include "remote/TArtNetSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sv {

// destination_ is a plain 16-byte buffer that the address is copied into and later read from as a
// sockaddr_in.
static_assert(sizeof(sockaddr_in) <= 16);

TArtNetSender::TArtNetSender(TDMXData& data) : data_(data) {}

TArtNetSender::~TArtNetSender() {
  StopArtNet();
}

bool TArtNetSender::StartArtNet() {
  if (!data_.GetUseIt()) {
    StopArtNet();
    status_ = "off";
    return false;
  }
  StopArtNet();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(data_.GetPort());
  const std::string ip = data_.GetIp();
  // inet_pton takes only dotted IPv4 addresses, not host names, and returns 1 on success.
  if (inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1) {
    status_ = "invalid address " + ip;
    return false;
  }
  // Unconnected, so that an ICMP "port unreachable" from a receiver that is
  // not yet listening does not turn up as a send error.
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) {
    status_ = std::string("cannot open socket: ") + std::strerror(errno);
    return false;
  }
  std::memcpy(destination_, &to, sizeof to);
  data_.Setmode(TDMXData::kModeLive);
  enabled_ = true;
  status_ = "sending to " + ip + ":" + std::to_string(data_.GetPort());
  return true;
}

void TArtNetSender::StopArtNet() {
  enabled_ = false;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    status_ = "stopped";
  }
  data_.Reset();
}

void TArtNetSender::DrainIncoming() {
  // Nodes answer with ArtPollReply and similar; nothing here reads them.
  unsigned char buf[1024];
  // recv fails as soon as the queue is empty; the limit of 64 datagrams keeps heavy incoming
  // traffic from holding up the tick.
  for (int i = 0; i < 64; ++i)
    if (::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) < 0) break;
}

bool TArtNetSender::tArtNetTimer(const ArtNetInputs& in) {
  if (!enabled_ || fd_ < 0) return false;
  const int leq = in.measurementRunning ? in.statusLeq : -1;
  const TDMXData::Packet& packet = data_.GetSendData(in.statusPeak, leq, in.statusLeqK);
  const ssize_t n = ::sendto(fd_, packet.data(), packet.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(destination_), sizeof(sockaddr_in));
  if (n != static_cast<ssize_t>(packet.size())) {
    // Read errno before StopArtNet, whose close call may change it.
    const std::string why = n < 0 ? std::strerror(errno) : "short send";
    StopArtNet();
    // Set after StopArtNet, which writes "stopped" and would hide the reason.
    status_ = "send failed (" + why + "), output stopped";
    return false;
  }
  ++sent_;
  DrainIncoming();
  return true;
}

void TIntervalThread::Start(std::chrono::milliseconds period, std::function<void()> tick) {
  // Joins an earlier thread first, since assigning to a std::thread that is still joinable ends
  // the program.
  Stop();
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  thread_ = std::thread([this, period, tick = std::move(tick)] {
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (cv_.wait_until(lock, next, [this] { return stop_; })) break;
      // The tick runs unlocked so that Stop can set stop_ meanwhile; the loop sees it once the
      // tick returns.
      lock.unlock();
      tick();
      lock.lock();
      next += period;
      const auto now = std::chrono::steady_clock::now();
      // With a 200 ms period, a tick due at 200 that ends at 700 moves next to 400, which is past,
      // so the following tick is due at 900.
      if (next < now) next = now + period;  // missed ticks are not caught up in a burst
    }
  });
}

// Waits for a running tick to finish. It must not be called from the tick itself, as a thread
// cannot join itself.
void TIntervalThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace sv
