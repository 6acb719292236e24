#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sv {

// Warnings the intake raises on a driver thread. Implementations must return
// at once: no window, no blocking lock, no allocation.
class IntakeWarnings {
 public:
  virtual ~IntakeWarnings() = default;
  // The driver delivers a sample type the intake cannot convert; the block
  // was dropped.
  virtual void UnsupportedAsioSampleType(std::int32_t vType) noexcept = 0;
};

// Keeps the latest unsupported type until the main thread collects it and
// shows the operator the message (caption row 792, text row 791).
class LatchedIntakeWarnings final : public IntakeWarnings {
 public:
  void UnsupportedAsioSampleType(std::int32_t vType) noexcept override {
    pending_.store(vType, std::memory_order_release);
  }
  // The type reported since the last call, if any.
  std::optional<std::int32_t> TakePending() {
    const std::int32_t v = pending_.exchange(kNone, std::memory_order_acq_rel);
    if (v == kNone) return std::nullopt;
    return v;
  }

 private:
  static constexpr std::int32_t kNone = INT32_MIN;
  std::atomic<std::int32_t> pending_{kNone};
};

// The operator's text: `text791` with the decimal type code in place of %s.
std::string FormatUnsupportedAsioType(std::string_view text791, std::int32_t vType);

}  // namespace sv
