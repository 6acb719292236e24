#include "signing/InstallationKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "data/FileAccess.h"

namespace sv::signing {
namespace {

KeyResult Fail(KeyProblem problem, std::string message) {
  KeyResult r;
  r.problem = problem;
  r.message = std::move(message);
  return r;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

KeyResult Read(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return Fail(KeyProblem::Unreadable,
                fmt::format("The signing key \"{}\" is no readable file.", file.string()));
  const unsigned mode = st.st_mode & 07777;
  if ((mode & 077) != 0)
    return Fail(KeyProblem::OpenToOthers,
                fmt::format("The signing key \"{}\" has mode {:04o}: others may read it, so it "
                            "no longer proves who signed. Make it the owner's alone (chmod 600 "
                            "\"{}\") or remove it to make a new key.",
                            file.string(), mode, file.string()));
  const FileBytes bytes = ReadWholeFile(file, 64 * 1024);
  if (!bytes.ok())
    return Fail(KeyProblem::Unreadable, fmt::format("The signing key \"{}\" cannot be read: {}",
                                                    file.string(), bytes.error()));
  auto key = Ed25519Key::FromPkcs8Pem(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!key)
    return Fail(KeyProblem::Damaged,
                fmt::format("The signing key \"{}\" is damaged: {}.", file.string(), key.error()));
  KeyResult r;
  r.key = std::move(*key);
  return r;
}

}  // namespace

std::filesystem::path KeyFilePath(const std::filesystem::path& folder) {
  return folder / kKeyFileName;
}

KeyResult LoadInstallationKey(const std::filesystem::path& folder, bool create) {
  const std::filesystem::path file = KeyFilePath(folder);
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(file, ec)) || !create)
    return Read(file);

  std::filesystem::create_directories(folder, ec);
  auto key = Ed25519Key::Generate();
  if (!key)
    return Fail(KeyProblem::CannotCreate, fmt::format("No signing key could be made for \"{}\": {}",
                                                      file.string(), key.error()));
  const std::string pem = key->ToPkcs8Pem();
  const std::filesystem::path tmp = folder / fmt::format(".signing.key.{}.tmp", ::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return Fail(KeyProblem::CannotCreate,
                fmt::format("The signing key \"{}\" cannot be written: {}", file.string(),
                            std::strerror(errno)));
  // The mode is set explicitly: the process's umask may not take rights away
  // that the key must not have, but it must not leave any either.
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, pem) && ::fsync(fd) == 0;
  const int err = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::link(tmp.c_str(), file.c_str()) != 0) {
    const int linkErr = errno;
    ::unlink(tmp.c_str());
    // Another program made the key meanwhile: that one counts.
    if (linkErr == EEXIST) return Read(file);
    return Fail(KeyProblem::CannotCreate,
                fmt::format("The signing key \"{}\" cannot be written: {}", file.string(),
                            std::strerror(linkErr)));
  }
  ::unlink(tmp.c_str());
  if (!ok)
    return Fail(KeyProblem::CannotCreate,
                fmt::format("The signing key \"{}\" cannot be written: {}", file.string(),
                            std::strerror(err)));
  if (const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  KeyResult r;
  r.key = std::move(*key);
  r.created = true;
  r.message = fmt::format("A new signing key was made: \"{}\".", file.string());
  return r;
}

}  // namespace sv::signing
