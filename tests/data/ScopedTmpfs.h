#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace sv::test {

// A small tmpfs mounted on a fresh folder for the life of the object, to
// meet a full disk or a read-only file system for real. Mounting needs
// root (or CAP_SYS_ADMIN); where it fails, mounted() is false and the test
// uses the write-error seam instead.
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::string& size, bool readOnly) : path_(dir_ / "mnt") {
    std::filesystem::create_directory(path_);
    const std::string options = "size=" + size;
    mounted_ =
        ::mount("tmpfs", path_.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
  }
  ~ScopedTmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  TempDir dir_;
  std::filesystem::path path_;
  bool mounted_ = false;
};

}  // namespace sv::test
