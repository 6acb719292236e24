#include "platform/CommandRing.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <bit>
#include <cerrno>

namespace sv {

CommandRing::CommandRing(std::size_t capacity)
    : slots_(new Slot[std::bit_ceil(capacity < 2 ? std::size_t{2} : capacity)]),
      mask_(std::bit_ceil(capacity < 2 ? std::size_t{2} : capacity) - 1) {
  for (std::size_t i = 0; i <= mask_; ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
}

// Each slot's sequence says whose turn it is: equal to the position, a
// writer may fill it; position + 1, the reader may take it; the reader hands
// it back for the next lap with position + capacity.
bool CommandRing::TryPush(const MainCommand& command) {
  std::size_t pos = head_.load(std::memory_order_relaxed);
  for (;;) {
    Slot& slot = slots_[pos & mask_];
    const std::size_t seq = slot.sequence.load(std::memory_order_acquire);
    const auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos);
    if (diff == 0) {
      if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        slot.command = command;
        slot.sequence.store(pos + 1, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    } else {
      pos = head_.load(std::memory_order_relaxed);
    }
  }
}

bool CommandRing::TryPop(MainCommand& command) {
  Slot& slot = slots_[tail_ & mask_];
  if (slot.sequence.load(std::memory_order_acquire) != tail_ + 1) return false;
  command = slot.command;
  slot.sequence.store(tail_ + mask_ + 1, std::memory_order_release);
  ++tail_;
  return true;
}

RingCommandPoster::RingCommandPoster(std::size_t capacity)
    : ring_(capacity), fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

RingCommandPoster::~RingCommandPoster() {
  if (fd_ >= 0) ::close(fd_);
}

void RingCommandPoster::Post(int code, std::intptr_t argument) {
  if (!ring_.TryPush(MainCommand{code, argument})) return;
  // One write per wakeup: later posters see the flag and rely on the write
  // already made. The reader clears the flag before it drains, so a command
  // pushed during the drain either is taken by it or causes a new wakeup.
  if (fd_ >= 0 && !wakePending_.exchange(true, std::memory_order_seq_cst)) {
    const std::uint64_t one = 1;
    ssize_t n;
    do {
      n = ::write(fd_, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
  }
}

void RingCommandPoster::Acknowledge() {
  if (fd_ >= 0) {
    std::uint64_t value;
    ssize_t n;
    do {
      n = ::read(fd_, &value, sizeof value);
    } while (n < 0 && errno == EINTR);
  }
  wakePending_.store(false, std::memory_order_seq_cst);
  // The drain that follows must see every command whose poster saw the flag
  // still set.
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

}  // namespace sv
