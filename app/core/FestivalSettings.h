#pragma once

// The festival view's settings: where the broker is, how the meter logs in
// and who it is, as the program keeps them and the monitor's options give
// them, and the publisher's options made from them. The password never
// stands in the settings: it lives in a password file (the operator's own,
// or one the options page writes beside the settings, readable only by its
// owner).

#include <filesystem>
#include <string>

#include "app/core/ProgramSettings.h"
#include "festival/MeterPublisher.h"
#include "platform/Result.h"

namespace sv {

struct FestivalChoice {
  bool on = false;
  // mqtt://[user@]host:port or mqtts://...; a password in it is honoured
  // but never written back.
  std::string broker;
  std::string passwordFile;  // its first line is the password; empty: none
  std::string caFile;        // mqtts:// only; empty: the system's certificates
  std::string meterId;       // empty: the host name
  std::string meterName;     // empty: the id
  bool operator==(const FestivalChoice&) const = default;
};

FestivalChoice FestivalChoiceOf(const ProgramSettings& s);
void StoreFestivalChoice(const FestivalChoice& c, ProgramSettings& s);

// The password file the options page writes: beside the settings file.
inline constexpr const char* kFestivalPasswordFileName = "Festival-broker.pw";

// The publisher's options for `c` (on or not): the broker resolved (the
// password file read), the meter's id and name, the queue in
// `queueFolder`. Fails naming the setting or the file that is wrong.
Result<festival::MeterPublisherOptions> PublisherOptionsFor(
    const FestivalChoice& c, const std::filesystem::path& queueFolder);

// `url` without the password part of its user information (the rest as
// written).
std::string UrlWithoutPassword(const std::string& url);

// Writes `password` as the whole first line of `file`, created readable and
// writable by its owner only (0600) and replaced whole: a crash leaves the
// old file or the new one. Fails naming the file.
Status WritePasswordFile(const std::filesystem::path& file, const std::string& password);

}  // namespace sv
