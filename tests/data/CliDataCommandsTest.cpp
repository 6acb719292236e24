// The measurement-file commands of the command-line tool, run as a separate
// process: clear errors and a non-zero exit for bad input, never a crash.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "data/TDaten.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// exitCode stays -1 when the command could not be started or the shell itself was ended by a
// signal.
struct CliRun {
  int exitCode = -1;
  bool signaled = false;
  std::string out;
};

class CliData : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("SV_BUILD_DIR");
    if (build == nullptr) GTEST_SKIP() << "SV_BUILD_DIR is not set (scripts/run-tests.sh sets it)";
    cli_ = std::filesystem::path(build) / "cli" / "sv2019-cli";
    if (!std::filesystem::exists(cli_)) GTEST_SKIP() << cli_ << " is not built";
    SetCurrentLanguage(kLangEnglish);
  }
  CliRun Exec(const std::string& args) {
    CliRun r;
    // A restored file is signed with a key made in the test's own folder.
    const std::string cmd = "XDG_CONFIG_HOME=" + Q(dir / "config") + " timeout 60 " +
                            cli_.string() + " " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.signaled = WIFSIGNALED(st) || r.exitCode > 128;
    return r;
  }
  std::string Q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
  std::filesystem::path cli_;
  test::TempDir dir;
};

TEST_F(CliData, InfoCsvUpgradeAndRestore) {
  TDaten d;
  d.SetVeranstaltung("Stadtfest");
  // Comes before the values are added, since a start empties the record. It also makes this folder
  // the one the restore command reads at the end.
  d.StartMessung(dir.path());
  for (int i = 1; i <= 5; ++i) {
    TSaveIT5 v;
    v.id = i;
    v.TimeStamp = 45000.5 + i / 1440.0;
    v.Leq = 90;
    v.LeqK = 91;
    v.Peak = 101.26;
    d.AddWert(v);
    d.SecSave(true);
  }
  // Value file 1 holds all 5 values (calls 1, 3, 5); make it the newer one,
  // since both may carry the same time stamp.
  std::filesystem::last_write_time(
      dir / "werteBackup2.svb",
      std::filesystem::file_time_type::clock::now() - std::chrono::seconds(30));
  const auto file = dir / "m.svm";
  ASSERT_TRUE(d.SaveToFile(file));

  CliRun r = Exec("info " + Q(file));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Stadtfest"), std::string::npos);
  EXPECT_NE(r.out.find("Values:"), std::string::npos);

  const auto csv = dir / "m.csv";
  r = Exec("csv " + Q(file) + " " + Q(csv) + " --sep tab --decimal comma --peak --no-header");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::ifstream f(csv);
  std::string line;
  std::getline(f, line);
  // 101.26 rounded to one decimal, with the comma and the tabs the options ask for.
  EXPECT_NE(line.find("\t101,3\t"), std::string::npos) << line;
  // The same target a second time: the tool must refuse and name the option that allows
  // overwriting.
  r = Exec("csv " + Q(file) + " " + Q(csv));
  EXPECT_NE(r.exitCode, 0) << "exists without --yes";
  EXPECT_NE(r.out.find("--yes"), std::string::npos);

  r = Exec("upgrade " + Q(file) + " " + Q(dir / "u.svm"));
  EXPECT_EQ(r.exitCode, 0) << r.out;

  r = Exec("restore " + Q(dir.path()) + " " + Q(dir / "r.svm"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(dir / "r.svm", false));
  EXPECT_EQ(back.GetWerteAnzahl(), 5);
}

TEST_F(CliData, BadInputGivesAClearErrorAndNoCrash) {
  const auto garbage = dir / "garbage.svm";
  {
    std::ofstream f(garbage, std::ios::binary);
    // Byte 0 is the version, 9. The four bytes from 7160 are the value count, lowest byte first,
    // and the zeros elsewhere give the 0 blocks and 0 events of the expected message. A file of
    // 10000 bytes cannot hold that many values.
    std::string bytes(10000, '\0');
    bytes[0] = 9;
    bytes[7160] = '\xFF';
    bytes[7161] = '\xFF';
    bytes[7162] = '\xFF';
    bytes[7163] = '\x7F';  // 2^31 - 1 values
    f << bytes;
  }
  const auto truncated = dir / "short.svm";
  // The braces list seven single characters, zeros included, which is the 7 in the expected
  // message.
  std::ofstream(truncated, std::ios::binary) << std::string{9, 0, 0, 0, 'a', 'b', 'c'};
  const auto unknown = dir / "v42.svm";
  // replace puts 0x2A, which is 42, in place of the first byte.
  std::ofstream(unknown, std::ios::binary) << std::string(9000, '\0').replace(0, 1, 1, '\x2A');
  const auto empty = dir / "empty.svm";
  std::ofstream(empty, std::ios::binary).flush();
  // Each command states the file and what is wrong with it; none shows the
  // window program's question, which nobody could answer here.
  struct Case {
    std::string args;
    std::string named;  // part of the message
  };
  const std::string counts = "the header lists 0 blocks, 2147483647 values and 0 events";
  const Case cases[] = {
      {"info " + Q(garbage), counts},
      {"info " + Q(truncated), "ends inside its header (7 of"},
      {"info " + Q(dir / "missing.svm"), "missing.svm"},
      {"info " + Q(unknown), "unknown file version 42"},
      {"info " + Q(empty), "the file is empty"},
      {"csv " + Q(garbage) + " " + Q(dir / "o.csv"), counts},
      {"report " + Q(garbage), counts},
      {"report " + Q(unknown), "unknown file version 42"},
      {"report " + Q(truncated), "ends inside its header"},
      {"upgrade " + Q(truncated) + " " + Q(dir / "o.svm"), "ends inside its header"},
      {"upgrade " + Q(unknown) + " " + Q(dir / "o.svm"), "unknown file version 42"},
      {"restore " + Q(dir.path()) + " " + Q(dir / "o2.svm"), "error:"},
  };
  for (const Case& c : cases) {
    const CliRun r = Exec(c.args);
    EXPECT_FALSE(r.signaled) << c.args << "\n" << r.out;
    EXPECT_NE(r.exitCode, 0) << c.args;
    EXPECT_NE(r.out.find(c.named), std::string::npos) << c.args << "\n" << r.out;
    // The first 20 characters of the question are enough to recognise it.
    EXPECT_EQ(r.out.find(GetLangText(784, kLangEnglish).substr(0, 20)), std::string::npos)
        << c.args << "\n"
        << r.out;
    EXPECT_EQ(r.out.find("Reset"), std::string::npos) << c.args << "\n" << r.out;
    // The input file is the first quoted word of the arguments, so the text between the first two
    // quotes is its path. The restore case has a folder there, and the missing file is already
    // looked for by name.
    if (c.args.rfind("restore", 0) != 0 && c.named != "missing.svm") {
      const std::string file = c.args.substr(c.args.find('\'') + 1);
      EXPECT_NE(r.out.find(file.substr(0, file.find('\''))), std::string::npos)
          << "the message names the file\n"
          << r.out;
    }
  }
  // A refused upgrade must not leave a target file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "o.svm"));
}

}  // namespace
}  // namespace sv
