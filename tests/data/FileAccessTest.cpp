// The one whole-file read and the one crash-safe replacement: what they do
// on failure and how they name it.

#include "data/FileAccess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "tests/data/ScopedTmpfs.h"
#include "tests/support/TempDir.h"

namespace sv {
namespace {

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Entries(const std::filesystem::path& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// Clears the injected write error however the test ends.
struct InjectedWriteError {
  explicit InjectedWriteError(int e) { SetInjectedWriteErrorForTests(e); }
  ~InjectedWriteError() { SetInjectedWriteErrorForTests(0); }
};

TEST(FileAccess, ReadOfAMissingFileSaysNotFoundAndNamesIt) {
  test::TempDir dir;
  for (const auto& p : {dir / "none.svm", dir / "no-folder" / "x.svm"}) {
    const FileBytes r = ReadWholeFile(p, 1024);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.kind(), FileErrorKind::NotFound) << p;
    EXPECT_NE(r.error().find(p.string()), std::string::npos) << r.error();
  }
  std::ofstream(dir / "big.svm") << std::string(2000, 'x');
  EXPECT_EQ(ReadWholeFile(dir / "big.svm", 1024).kind(), FileErrorKind::TooLarge);
  const FileBytes fine = ReadWholeFile(dir / "big.svm", 4096);
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(fine->size(), 2000u);
}

// Whatever stops a write, the old file stays as it was and no temporary file
// is left behind.
TEST(FileAccess, FailedWriteLeavesTheOldFileIntact) {
  const std::string old = "old complete file";
  const std::string big(256 * 1024, 'n');  // more than the small disk holds

  {  // a disk that fills up while writing
    test::ScopedTmpfs disk("64k", false);
    test::TempDir fallback;
    const auto folder = disk.mounted() ? disk.path() : fallback.path();
    ASSERT_TRUE(WriteFileReplacing(folder / "run.svm", old));
    std::optional<InjectedWriteError> inject;
    if (!disk.mounted()) inject.emplace(ENOSPC);
    const FileStatus st = WriteFileReplacing(folder / "run.svm", big);
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(st.kind(), FileErrorKind::DiskFull) << st.error();
    EXPECT_NE(st.error().find("run.svm"), std::string::npos) << st.error();
    EXPECT_EQ(Slurp(folder / "run.svm"), old);
    EXPECT_EQ(Entries(folder), 1);
  }
  {  // a read-only target
    test::TempDir dir;
    ASSERT_TRUE(WriteFileReplacing(dir / "run.svm", old));
    std::filesystem::permissions(dir / "run.svm", std::filesystem::perms::all,
                                 std::filesystem::perm_options::remove);
    const FileStatus st = WriteFileReplacing(dir / "run.svm", std::string("new"));
    EXPECT_EQ(st.kind(), FileErrorKind::NoPermission) << st.error();
    EXPECT_EQ(Slurp(dir / "run.svm"), old);
    EXPECT_EQ(Entries(dir.path()), 1);
  }
  {  // success replaces the whole file and keeps its permission bits
    test::TempDir dir;
    ASSERT_TRUE(WriteFileReplacing(dir / "p.sup", old));
    std::filesystem::permissions(
        dir / "p.sup", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(WriteFileReplacing(dir / "p.sup", std::string("new")));
    EXPECT_EQ(Slurp(dir / "p.sup"), "new");
    EXPECT_EQ(std::filesystem::status(dir / "p.sup").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(Entries(dir.path()), 1);
  }
}

}  // namespace
}  // namespace sv
