// The signing commands of the tool, run as separate processes: the key,
// sign and verify with their exit codes, the JSON form, and the files that
// restore and analyze --out write, signed and chained.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "data/TDaten.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/ToneFile.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using test::Quote;
using test::RunCli;

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SigningCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::CliPath().empty())
      GTEST_SKIP() << "SV_BUILD_DIR is not set or sv2019-cli is not built";
    env_ = "LC_ALL=C.UTF-8 XDG_CONFIG_HOME=" + Quote((dir / "config").string());
  }
  test::CliResult Run(const std::string& args, const std::string& extraEnv = "") {
    return RunCli(args, env_ + " " + extraEnv);
  }
  std::filesystem::path KeyFile() const { return dir / "config" / "Orvant Soft" / "signing.key"; }
  // A small finished run.
  std::filesystem::path Measurement(const std::string& name) {
    TDaten d;
    d.SetStartTime(EncodeDate(2026, 5, 16) + EncodeTime(20, 0, 0));
    d.SetCalTimeVor(EncodeDate(2026, 5, 16) + EncodeTime(19, 30, 0));
    d.SetCalValVor(114.0);
    d.SetCalTimeNach(EncodeDate(2026, 5, 16) + EncodeTime(21, 0, 0));
    d.SetCalValNach(114.8);
    for (int i = 1; i <= 5; ++i) {
      TSaveIT5 v;
      v.id = i;
      v.TimeStamp = EncodeDate(2026, 5, 16) + EncodeTime(20, i, 0);
      v.Leq = 90 + i;
      d.AddWert(v);
    }
    d.SetStopTime(EncodeDate(2026, 5, 16) + EncodeTime(20, 5, 0));
    const auto file = dir / name;
    EXPECT_TRUE(d.SaveToFile(file));
    return file;
  }
  test::TempDir dir;
  std::string env_;
};

TEST_F(SigningCli, KeyShowAndExportGiveTheKeyOpenSslReads) {
  auto r = Run("key show");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::smatch m;
  const std::string out = r.out;
  ASSERT_TRUE(std::regex_match(
      out, m, std::regex("key-id: ([0-9a-f]{16})\npublic-key: ([A-Za-z0-9+/=]+)\n")))
      << out;
  const std::string id = m[1];
  const std::string der = m[2];
  struct stat st {};
  ASSERT_EQ(::stat(KeyFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The same key the second time.
  EXPECT_EQ(Run("key show").out, out);

  const auto pem = dir / "pub.pem";
  r = Run("key export " + Quote(pem.string()));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string cmd =
      "openssl pkey -pubin -in " + Quote(pem.string()) + " -outform DER | base64 -w0";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[256] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
  ::pclose(p);
  EXPECT_EQ(std::string(buf, n), der);
  EXPECT_EQ(id.size(), 16u);
}

TEST_F(SigningCli, SignAndVerifyWithTheirExitCodes) {
  const auto file = Measurement("run.svm");
  auto r = Run("verify " + Quote(file.string()));
  EXPECT_EQ(r.exitCode, 4) << r.out;
  EXPECT_NE(r.out.find("verdict: not signed"), std::string::npos) << r.out;

  r = Run("sign " + Quote(file.string()));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Signed: " + file.string() + ".sig"), std::string::npos) << r.out;
  EXPECT_NE(Read(file.string() + ".sig").find("\norigin: signed later\n"), std::string::npos);

  const std::string id = Run("key show").out.substr(8, 16);
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  r = Run("verify " + Quote(file.string()) + " --key-id " + upper);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("signature: valid, key id " + id + ", the expected key\n"),
            std::string::npos)
      << r.out;
  // Δ = +0.8 dB: void, printed, and still intact.
  EXPECT_NE(r.out.find("calibration: Calibration drift of +0.8 dB exceeds ±0.5 dB"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("verdict: intact\n"), std::string::npos) << r.out;

  r = Run("verify " + Quote(file.string()) + " --key-id 0000000000000000");
  EXPECT_EQ(r.exitCode, 2) << r.out;

  // In German the sentence follows the language and the number format.
  r = Run("verify " + Quote(file.string()), "LC_ALL=de_DE.UTF-8");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("calibration: Kalibrierabweichung +0,8 dB überschreitet ±0,5 dB"),
            std::string::npos)
      << r.out;

  // The JSON form.
  r = Run("verify " + Quote(file.string()) + " --json");
  EXPECT_EQ(r.exitCode, 0);
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["exit_code"], 0);
  EXPECT_EQ(j["verdict"], "intact");
  EXPECT_EQ(j["origin"], "signed later");
  EXPECT_EQ(j["signature"]["valid"], true);
  EXPECT_EQ(j["signature"]["key_id"], id);
  EXPECT_EQ(j["history"]["state"], "none");
  EXPECT_EQ(j["chain"]["count"], 5);
  EXPECT_EQ(j["chain"]["matches_signed"], true);
  EXPECT_EQ(j["calibration"]["verdict"], "void");
  EXPECT_NEAR(j["calibration"]["drift_db"].get<double>(), 0.8, 1e-9);

  // Changed after signing.
  std::string bytes = Read(file);
  bytes[8100] = static_cast<char>(bytes[8100] ^ 1);
  std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  r = Run("verify " + Quote(file.string()));
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("file hash: differs from the signed SHA-256: the file was changed after "
                       "signing"),
            std::string::npos)
      << r.out;

  // A witness file that is not one.
  std::ofstream(dir / "heads.txt") << "3 not-a-head\n";
  r = Run("verify " + Quote(file.string()) + " --witness " + Quote((dir / "heads.txt").string()));
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
}

TEST_F(SigningCli, AKeyFileOthersCanReadIsRefusedWithExitTwo) {
  const auto file = Measurement("run.svm");
  ASSERT_EQ(Run("key show").exitCode, 0);
  ASSERT_EQ(::chmod(KeyFile().c_str(), 0644), 0);
  const auto r = Run("sign " + Quote(file.string()));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(KeyFile().string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("0644"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".sig"));
}

TEST_F(SigningCli, ARestoredRunIsSignedAsRestoredAfterACrash) {
  TDaten d;
  d.SetStartTime(EncodeDate(2026, 5, 16) + EncodeTime(20, 0, 0));
  d.StartMessung(dir.path());
  for (int i = 1; i <= 4; ++i) {
    TSaveIT5 v;
    v.id = i;
    v.TimeStamp = EncodeDate(2026, 5, 16) + EncodeTime(20, i, 0);
    v.Leq = 90;
    d.AddWert(v);
    d.SecSave(true);
  }
  const auto out = dir / "restored.svm";
  auto r = Run("restore " + Quote(dir.path().string()) + " " + Quote(out.string()));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Signed: " + out.string() + ".sig"), std::string::npos) << r.out;
  r = Run("verify " + Quote(out.string()));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("origin: restored after a crash\n"), std::string::npos) << r.out;
}

// The heads analyze prints after each block are what verify recomputes.
TEST_F(SigningCli, AnalyzeOutPrintsTheChainAfterEveryBlockAndSigns) {
  const auto wav = dir / "show.wav";
  test::WriteTone(wav, 150, 0.3);
  const auto preset = dir / "minute.sup";
  std::ofstream(preset) << "[Messung 1]\nMode=0\nParameter=60\nGelb=95\nRot=99\nStatus=1\n"
                           "[Messung 2]\nMode=0\nParameter=10\nGelb=95\nRot=99\nStatus=2\n"
                           "[Messung 3]\nMode=1\nParameter=2\nGelb=130\nRot=135\nStatus=1\n"
                           "[Info]\nVorschrift=Test\n";
  const auto svm = dir / "show.svm";
  auto r =
      Run("analyze " + Quote(wav.string()) + " --start 2026-06-01T20:00:30 --cal 114 " +
          "--interval 10 --preset " + Quote(preset.string()) + " --out " + Quote(svm.string()));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line, previous, witness;
  int blocks = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("Chain ", 0) == 0) {
      EXPECT_EQ(previous.rfind("Block ", 0), 0u) << previous;
      EXPECT_TRUE(std::regex_match(line, std::regex("Chain [0-9]+: [0-9a-f]{16}"))) << line;
      witness += line + "\n";
      ++blocks;
    }
    previous = line;
  }
  EXPECT_EQ(blocks, 3) << r.out;
  EXPECT_NE(r.out.find("Signed: " + svm.string() + ".sig"), std::string::npos) << r.out;
  std::ofstream(dir / "heads.txt") << witness;
  r = Run("verify " + Quote(svm.string()) + " --witness " + Quote((dir / "heads.txt").string()));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("origin: offline analysis\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("witness line 3: i = "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace sv
