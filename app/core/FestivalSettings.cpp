#include "app/core/FestivalSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "festival/MessageSchema.h"
#include "festival/MqttEndpoint.h"
#include "platform/ProgramVersion.h"

namespace sv {

FestivalChoice FestivalChoiceOf(const ProgramSettings& s) {
  FestivalChoice c;
  c.on = s.festivalOn;
  c.broker = s.festivalBroker;
  c.passwordFile = s.festivalPasswordFile;
  c.caFile = s.festivalCaFile;
  c.meterId = s.festivalMeterId;
  c.meterName = s.festivalMeterName;
  return c;
}

void StoreFestivalChoice(const FestivalChoice& c, ProgramSettings& s) {
  s.festivalOn = c.on;
  // Whatever reaches the settings file carries no password.
  s.festivalBroker = UrlWithoutPassword(c.broker);
  s.festivalPasswordFile = c.passwordFile;
  s.festivalCaFile = c.caFile;
  s.festivalMeterId = c.meterId;
  s.festivalMeterName = c.meterName;
}

Result<festival::MeterPublisherOptions> PublisherOptionsFor(
    const FestivalChoice& c, const std::filesystem::path& queueFolder) {
  using R = Result<festival::MeterPublisherOptions>;
  if (c.broker.empty()) return R::Fail("No MQTT broker is set for the festival view.");
  auto endpoint = festival::ResolveMqttEndpoint(c.broker, c.passwordFile, c.caFile);
  if (!endpoint) return R::Fail(endpoint.error());
  festival::MeterPublisherOptions o;
  o.broker = *endpoint;
  o.meter.id = c.meterId.empty() ? festival::DefaultMeterId() : c.meterId;
  if (!festival::ValidMeterId(o.meter.id))
    return R::Fail("The meter id \"" + o.meter.id +
                   "\" is not valid: use 1 to 64 letters, digits, '.', '_' or '-'.");
  o.meter.name = c.meterName.empty() ? o.meter.id : c.meterName;
  o.meter.version = GetVersionString();
  o.queueFolder = queueFolder;
  return o;
}

std::string UrlWithoutPassword(const std::string& url) {
  // As the endpoint reads it: the password runs from the first ':' after
  // the scheme to the last '@'.
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t at = url.rfind('@');
  if (at == std::string::npos || at < scheme + 3) return url;
  const std::size_t colon = url.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon) + url.substr(at);
}

Status WritePasswordFile(const std::filesystem::path& file, const std::string& password) {
  const std::string shown = file.string();
  auto fail = [&](const char* what) {
    return Status::Fail("The password file \"" + shown + "\" cannot be written (" + what + ": " +
                        std::strerror(errno) + ").");
  };
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path temp = file.string() + ".new";
  ::unlink(temp.c_str());
  // Made 0600 from the start: the password is never readable by others,
  // not even for a moment.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail("open");
  const std::string line = password + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = saved;
      return fail("write");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    errno = saved;
    return fail("sync");
  }
  ::close(fd);
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return fail("rename");
  }
  return {};
}

}  // namespace sv
