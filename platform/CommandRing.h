#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/MainCommand.h"

namespace sv {

// A bounded queue of command messages for many posting threads and one
// reading thread. Posting allocates nothing, takes no lock and never waits,
// so the level calculation, the meter and the clock threads may post from
// their ticks. Commands come out in one total order that agrees with the
// order of each thread's posts.
//
// Like a window's message queue the queue has a limit: a post into a full
// queue is refused and counted (the reader has not run for a long time).
class CommandRing {
 public:
  // The capacity is rounded up to a power of two.
  explicit CommandRing(std::size_t capacity = 16384);

  CommandRing(const CommandRing&) = delete;
  CommandRing& operator=(const CommandRing&) = delete;

  // Any thread. False when the queue is full; the command is then dropped.
  bool TryPush(const MainCommand& command);
  // The reading thread only. False when the queue is empty.
  bool TryPop(MainCommand& command);

  std::size_t Capacity() const { return mask_ + 1; }
  std::uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    std::atomic<std::size_t> sequence;
    MainCommand command;
  };

  std::unique_ptr<Slot[]> slots_;
  std::size_t mask_;
  alignas(64) std::atomic<std::size_t> head_{0};  // next slot to write
  alignas(64) std::size_t tail_ = 0;              // next slot to read (reader only)
  std::atomic<std::uint64_t> dropped_{0};
};

// A command poster for a reader that sleeps in a poll loop: commands go into a
// CommandRing and an eventfd becomes readable when there is something to
// take. Post is safe from real-time threads (no allocation, no lock; at most
// one eventfd write per wakeup of the reader).
class RingCommandPoster final : public MainCommandPoster {
 public:
  explicit RingCommandPoster(std::size_t capacity = 16384);
  ~RingCommandPoster() override;

  RingCommandPoster(const RingCommandPoster&) = delete;
  RingCommandPoster& operator=(const RingCommandPoster&) = delete;

  void Post(int code, std::intptr_t argument) override;

  // The descriptor the reader polls for reading; -1 when no eventfd could be
  // made (then the reader has to poll TakeNext on a timer).
  int WakeFd() const { return fd_; }
  // Reader: call when WakeFd is readable, before taking the commands.
  void Acknowledge();
  // Reader: the next command, oldest first.
  bool TakeNext(MainCommand& command) { return ring_.TryPop(command); }
  std::uint64_t Dropped() const { return ring_.Dropped(); }

 private:
  CommandRing ring_;
  int fd_ = -1;
  std::atomic<bool> wakePending_{false};
};

}  // namespace sv
