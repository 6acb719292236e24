#include "festival/hub/BadInputLog.h"

#include <fmt/format.h>

#include <cstdio>

namespace sv::festival {

std::string Printable(std::string_view text, std::size_t max) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && out.size() < max;) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += '?';
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t len = (c & 0xE0) == 0xC0   ? 2
                            : (c & 0xF0) == 0xE0 ? 3
                            : (c & 0xF8) == 0xF0 ? 4
                                                 : 0;
    bool ok = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; ok && k < len; ++k)
      ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    out.append(text.substr(i, len));
    i += len;
  }
  if (out.size() >= max && text.size() > max) out += "...";
  return out;
}

BadInputLog::BadInputLog(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {
  if (!sink_) sink_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

bool BadInputLog::Report(const InboundFault& fault) {
  return Report(fault.meter, fault.messageKind, FaultName(fault.kind), fault.detail);
}

bool BadInputLog::Report(const std::string& meter, const std::string& kind,
                         const std::string& fault, const std::string& detail) {
  std::string line;
  {
    std::lock_guard lock(mutex_);
    auto key = std::make_tuple(meter.substr(0, 80), kind.substr(0, 40), fault);
    if (seen_.count(key)) return false;
    if (seen_.size() >= kMaxKeys) {
      if (full_) return false;
      full_ = true;
      line = fmt::format(
          "sv2019-cli hub: more than {} kinds of bad input; further ones are ignored without a "
          "word",
          kMaxKeys);
    } else {
      seen_.insert(std::move(key));
      line = fmt::format(
          "sv2019-cli hub: ignored a message of meter \"{}\", kind \"{}\": {} (said once for this "
          "meter, kind and fault)",
          Printable(meter), Printable(kind), Printable(detail, 200));
    }
  }
  sink_(line);
  return true;
}

}  // namespace sv::festival
