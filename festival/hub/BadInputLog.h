#pragma once

// Says once per meter, message kind and fault that the hub ignores a
// message, so a meter sending something wrong every second fills no log.
// Bounded: a flood of invented meter ids stops being logged after a while,
// with one line saying so.

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "festival/hub/InboundMessage.h"

namespace sv::festival {

class BadInputLog {
 public:
  static constexpr std::size_t kMaxKeys = 4096;

  // `sink` receives each line (without a line end); by default stderr.
  explicit BadInputLog(std::function<void(const std::string&)> sink = {});

  // Logs the fault when its meter, kind and fault were not logged before;
  // true when it did.
  bool Report(const InboundFault& fault);
  // Another fault found later (for example a second, different message for
  // an index already archived).
  bool Report(const std::string& meter, const std::string& kind, const std::string& fault,
              const std::string& detail);
  // Any other line for the operator, to the same sink.
  void Line(const std::string& line) { sink_(line); }

 private:
  std::function<void(const std::string&)> sink_;
  std::mutex mutex_;
  std::set<std::tuple<std::string, std::string, std::string>> seen_;
  bool full_ = false;
};

// A text from outside, made safe for a terminal: control characters and
// broken UTF-8 become '?', and it is cut at `max` bytes.
std::string Printable(std::string_view text, std::size_t max = 80);

}  // namespace sv::festival
