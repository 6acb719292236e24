// The tamper corpus: a signed run, changed in every way that matters, each
// giving its exit code and a message that names what changed; and the
// README's OpenSSL commands agreeing with verify on every signature.

#include <gtest/gtest.h>

#include <functional>

#include "signing/Encoding.h"
#include "signing/Signer.h"
#include "signing/Verifier.h"
#include "tests/signing/SigningFixtures.h"
#include "tests/support/TempDir.h"

namespace sv::signing {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::ReadText;
using test::WriteText;

constexpr int kMinutes = 45;

// The OpenSSL check exactly as the README shows it.
std::string ReadmeOpenSslCheck() {
  const std::string readme = ReadText(fs::path(SV_PROJECT_ROOT) / "README.md");
  const std::size_t marker = readme.find("<!-- openssl-check -->");
  const std::size_t begin = readme.find("```sh\n", marker);
  const std::size_t end = readme.find("```", begin + 6);
  if (marker == std::string::npos || begin == std::string::npos || end == std::string::npos)
    return {};
  return readme.substr(begin + 6, end - begin - 6);
}

class TamperCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::HaveOpenSsl())
        << "openssl is missing; scripts/install-packages.sh installs it";
    header_ = test::RunHeader();
    stored_ = test::RunRecords(kMinutes);
    witness_ = test::WitnessText(header_, stored_);
    Save(dir_ / "run.svm", stored_);
    WriteText(dir_ / "run.sqlite", std::string("SQLite format 3") + std::string(200, '\x01'));
    ASSERT_TRUE(Sign(dir_ / "run.svm", SignOrigin::Program).ok);
    WriteText(dir_ / "heads.txt", witness_);
    auto key = LoadInstallationKey(keys_, false);
    ASSERT_TRUE(key) << key.message;
    publicKey_ = key.key->publicKey();
    WriteText(dir_ / "signing-pub.pem", PublicKeyPem(publicKey_));
  }

  void Save(const fs::path& file, const std::vector<test::StoredRecord>& records) {
    TDaten d;
    test::FillRun(d, header_, records);
    ASSERT_TRUE(d.SaveToFile(file));
  }

  SignResult Sign(const fs::path& file, SignOrigin origin) {
    SignRequest r;
    r.file = file;
    r.origin = origin;
    r.keyFolder = keys_;
    r.signedAt = test::LocalAt(2026, 5, 16, 20, 50, 0);
    return SignMeasurementFile(r);
  }

  // A copy of the signed run in a folder of its own.
  fs::path Copy(const std::string& name) {
    const fs::path to = dir_ / name;
    fs::create_directories(to);
    for (const char* f : {"run.svm", "run.svm.sig", "run.sqlite", "heads.txt", "signing-pub.pem"})
      fs::copy_file(dir_ / f, to / f);
    return to;
  }

  VerifyReport Verify(const fs::path& file, bool witness = true) {
    VerifyOptions o;
    o.file = file;
    if (witness) o.witness = *ParseWitness(witness_);
    return VerifyMeasurementFile(o);
  }

  // The README's commands on `file`: true when OpenSSL verified the
  // signature with the exported key.
  bool OpenSslVerifies(const fs::path& file) {
    std::string script = ReadmeOpenSslCheck();
    const std::size_t f = script.find("f=run.svm");
    EXPECT_NE(f, std::string::npos) << "the README's OpenSSL check is not where it was";
    script.replace(f, 9, "f=" + Quote(file.filename().string()));
    const auto s = test::RunShell("cd " + Quote(file.parent_path().string()) + " && " + script);
    const bool verified = s.out.find("Signature Verified Successfully") != std::string::npos;
    EXPECT_EQ(verified, s.exitCode == 0) << s.out;
    return verified;
  }

  static const VerifyReport::Line* LineOf(const VerifyReport& r, const std::string& name) {
    for (const auto& l : r.lines)
      if (l.name == name) return &l;
    return nullptr;
  }

  test::TempDir dir_;
  fs::path keys_ = dir_ / "config";
  TsaveItHeader9 header_;
  std::vector<test::StoredRecord> stored_;
  std::string witness_;
  PublicKey publicKey_{};
};

TEST_F(TamperCorpus, TheSignedRunIsIntactAndItsLiveHeadsHold) {
  const VerifyReport r = Verify(dir_ / "run.svm");
  EXPECT_EQ(r.exitCode, kVerifyIntact) << r.verdict;
  EXPECT_EQ(r.verdict, "intact");
  EXPECT_EQ(r.origin, std::optional<std::string>("program"));
  EXPECT_EQ(r.history, VerifyReport::History::Matches);
  EXPECT_TRUE(r.signatureValid);
  EXPECT_EQ(r.keyId, KeyId(publicKey_));
  EXPECT_EQ(r.witness.size(), 4u);
  for (const auto& w : r.witness) EXPECT_TRUE(w.matches) << w.i;
  // The lines in their order, the verdict last.
  std::vector<std::string> names;
  for (const auto& l : r.lines) names.push_back(l.name);
  const std::vector<std::string> expected = {"origin",         "file hash",      "history hash",
                                             "signature",      "chain",          "witness line 2",
                                             "witness line 3", "witness line 4", "witness line 5",
                                             "signed",         "calibration",    "verdict"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(LineOf(r, "signed")->text.rfind("5 min 00 s after the run's end", 0), 0u)
      << LineOf(r, "signed")->text;
  // 114.0 after, 114.2 before.
  EXPECT_EQ(LineOf(r, "calibration")->text,
            "Calibration check passed: before and after differ by -0.2 dB (limit ±0.5 dB).");
  EXPECT_TRUE(OpenSslVerifies(dir_ / "run.svm"));
}

struct TamperCase {
  const char* name;
  std::function<void(const fs::path& folder)> change;
  int exitCode;
  const char* line;    // the check whose line names the change
  const char* phrase;  // what that line says
};

TEST_F(TamperCorpus, EveryChangeGivesItsCodeAndSaysWhatChanged) {
  const std::size_t blocks = 4;
  const std::size_t value6 = kHeader9Size + blocks * kBlockDaten5Size + 5 * kSaveIT5Size + 36;
  auto sidecarLine = [](const std::string& name) {
    return [name](const fs::path& folder) {
      const fs::path sig = folder / "run.svm.sig";
      const std::string text = ReadText(sig);
      const std::size_t at = text.find("\n" + name + ": ");
      ASSERT_NE(at, std::string::npos) << name;
      // The last character of the value: a digit, a hex digit, a letter.
      test::FlipByte(sig, text.find('\n', at + 1) - 1);
    };
  };
  const TamperCase cases[] = {
      {"a flipped byte in the file",
       [&](const fs::path& f) { test::FlipByte(f / "run.svm", value6); }, kVerifyChanged,
       "file hash", "the file was changed after signing"},
      {"a flipped byte in the history",
       [](const fs::path& f) { test::FlipByte(f / "run.sqlite", 40); }, kVerifyChanged,
       "history hash", "the history \"run.sqlite\" was changed after signing"},
      {"the signed history removed", [](const fs::path& f) { fs::remove(f / "run.sqlite"); },
       kVerifyChanged, "history hash", "MISSING"},
      {"a flipped byte in the file's size", sidecarLine("file-size"), kVerifySignature, "signature",
       "the sidecar or the file was altered after signing"},
      {"a flipped byte in the file's hash", sidecarLine("file-sha256"), kVerifySignature,
       "signature", "the sidecar or the file was altered after signing"},
      {"a flipped byte in the history's hash", sidecarLine("history-sha256"), kVerifySignature,
       "signature", "the sidecar or the file was altered after signing"},
      {"a flipped byte in the chain's head", sidecarLine("chain-head"), kVerifySignature,
       "signature", "the sidecar or the file was altered after signing"},
      {"a flipped byte in the run's end", sidecarLine("run-end"), kVerifySignature, "signature",
       "the sidecar or the file was altered after signing"},
      {"a flipped byte in the origin", sidecarLine("origin"), kVerifySignature, "signature",
       "the sidecar or the file was altered after signing"},
      {"a flipped byte in the key", sidecarLine("public-key"), kVerifySignature, "signature",
       "the sidecar or the file was altered after signing"},
      {"a flipped byte in the signature's padding", sidecarLine("signature"), kVerifySignature,
       "signature", "the sidecar or the file was altered after signing"},
      {"a flipped byte in the signature",
       [](const fs::path& f) {
         const std::string text = ReadText(f / "run.svm.sig");
         test::FlipByte(f / "run.svm.sig", text.find("\nsignature: ") + 12);
       },
       kVerifySignature, "signature", "the sidecar or the file was altered after signing"},
      {"the sidecar missing", [](const fs::path& f) { fs::remove(f / "run.svm.sig"); },
       kVerifyUnsigned, "signature file", "does not exist"},
  };
  for (const TamperCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = Copy(std::string("case-") + std::to_string(&c - cases));
    c.change(folder);
    const VerifyReport r = Verify(folder / "run.svm");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.verdict;
    const VerifyReport::Line* line = LineOf(r, c.line);
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->ok);
    EXPECT_NE(line->text.find(c.phrase), std::string::npos) << line->text;
    EXPECT_NE(r.verdict, "intact");
    if (fs::exists(folder / "run.svm.sig")) {
      const VerifyReport::Line* sig = LineOf(r, "signature");
      ASSERT_NE(sig, nullptr);
      EXPECT_EQ(OpenSslVerifies(folder / "run.svm"), sig->text.rfind("valid", 0) == 0) << sig->text;
    }
  }
}

TEST_F(TamperCorpus, ASidecarOfAnotherRunDoesNotFit) {
  const fs::path other = dir_ / "other";
  fs::create_directories(other);
  Save(other / "b.svm", test::RunRecords(kMinutes, 0.5));
  ASSERT_TRUE(Sign(other / "b.svm", SignOrigin::Program).ok);
  const fs::path folder = Copy("another");
  fs::copy_file(other / "b.svm.sig", folder / "run.svm.sig", fs::copy_options::overwrite_existing);
  const VerifyReport r = Verify(folder / "run.svm", false);
  EXPECT_EQ(r.exitCode, kVerifyChanged) << r.verdict;
  EXPECT_TRUE(r.signatureValid);
  EXPECT_NE(LineOf(r, "file hash")
                ->text.find("of \"b.svm\": the signature file belongs to "
                            "another file"),
            std::string::npos)
      << LineOf(r, "file hash")->text;
  EXPECT_FALSE(LineOf(r, "chain")->ok);
  EXPECT_TRUE(OpenSslVerifies(folder / "run.svm"));
}

// One value removed and the sidecar's size and hash written anew: the
// signature no longer fits its lines.
TEST_F(TamperCorpus, AValueRemovedAndTheHashRecomputedBreaksTheSignature) {
  const fs::path folder = Copy("removed");
  auto fewer = stored_;
  for (auto it = fewer.begin(); it != fewer.end(); ++it) {
    if (it->kind == test::StoredRecord::Value && it->value.id == 17) {
      fewer.erase(it);
      break;
    }
  }
  fs::remove(folder / "run.svm");
  Save(folder / "run.svm", fewer);
  const std::string svm = ReadText(folder / "run.svm");
  std::string sig = ReadText(folder / "run.svm.sig");
  auto set = [&](const std::string& name, const std::string& value) {
    const std::size_t at = sig.find("\n" + name + ": ") + 1;
    const std::size_t end = sig.find('\n', at);
    sig.replace(at, end - at, name + ": " + value);
  };
  set("file-size", std::to_string(svm.size()));
  set("file-sha256", ToHex(Sha256(svm)));
  WriteText(folder / "run.svm.sig", sig);

  const VerifyReport r = Verify(folder / "run.svm", false);
  EXPECT_EQ(r.exitCode, kVerifySignature) << r.verdict;
  EXPECT_NE(LineOf(r, "signature")->text.find("altered after signing"), std::string::npos);
  EXPECT_TRUE(r.fileMatches);  // the recomputed hash fits: only the signature tells
  // The chain names what changed: one record fewer than signed.
  const std::string chain = LineOf(r, "chain")->text;
  EXPECT_NE(chain.find(std::to_string(r.signedChainCount - 1) + " records"), std::string::npos)
      << chain;
  EXPECT_NE(chain.find("DIFFERS"), std::string::npos) << chain;
  EXPECT_FALSE(OpenSslVerifies(folder / "run.svm"));
}

// Rewritten and signed again with the same key: hashes, signature and signed
// head all fit; only the heads noted while the run went tell, at the first
// block after the change.
TEST_F(TamperCorpus, ARewriteSignedWithTheSameKeyFailsAtTheRightWitness) {
  const fs::path folder = Copy("resigned");
  auto edited = stored_;
  for (auto& s : edited)
    if (s.kind == test::StoredRecord::Value && s.value.id == 17) s.value.Leq -= 3.0;
  fs::remove(folder / "run.svm");
  Save(folder / "run.svm", edited);
  SignRequest req;
  req.file = folder / "run.svm";
  req.origin = SignOrigin::SignedLater;
  req.keyFolder = keys_;
  ASSERT_TRUE(SignMeasurementFile(req).ok);

  const VerifyReport r = Verify(folder / "run.svm");
  EXPECT_EQ(r.exitCode, kVerifyWitness) << r.verdict;
  EXPECT_TRUE(r.signatureValid);
  EXPECT_TRUE(r.fileMatches);
  EXPECT_TRUE(r.chainMatchesSigned);
  ASSERT_EQ(r.witness.size(), 4u);
  // Value 17 lies in the second block (20:10 to 20:20): the first head
  // still holds, the second is the first that differs (witness line 3).
  EXPECT_TRUE(r.witness[0].matches);
  EXPECT_FALSE(r.witness[1].matches);
  const std::string i = std::to_string(r.witness[1].i);
  EXPECT_NE(r.verdict.find("witness line 3: i = " + i + ", record " + i), std::string::npos)
      << r.verdict;
  ASSERT_TRUE(r.witness[1].recordTime);
  EXPECT_NEAR(*r.witness[1].recordTime, test::LocalAt(2026, 5, 16, 20, 20, 0, 10), 1e-9);
  EXPECT_TRUE(OpenSslVerifies(folder / "run.svm"));
}

TEST_F(TamperCorpus, ARenameIsNoChange) {
  const fs::path folder = Copy("renamed");
  fs::rename(folder / "run.svm", folder / "Stadtfest.svm");
  fs::rename(folder / "run.svm.sig", folder / "Stadtfest.svm.sig");
  fs::rename(folder / "run.sqlite", folder / "Stadtfest.sqlite");
  const VerifyReport r = Verify(folder / "Stadtfest.svm");
  EXPECT_EQ(r.exitCode, kVerifyIntact) << r.verdict;
  EXPECT_TRUE(r.renamed);
  ASSERT_NE(LineOf(r, "name at signing"), nullptr);
  EXPECT_EQ(LineOf(r, "name at signing")->text,
            "\"run.svm\" (renamed since; a rename is no change)");
}

TEST_F(TamperCorpus, AnUnsignedHistoryBesideTheFileIsSaid) {
  const fs::path folder = Copy("unsigned-history");
  fs::rename(folder / "run.sqlite", folder / "later.sqlite");
  SignRequest req;
  req.file = folder / "run.svm";
  req.keyFolder = keys_;
  ASSERT_TRUE(SignMeasurementFile(req).ok);
  fs::rename(folder / "later.sqlite", folder / "run.sqlite");
  const VerifyReport r = Verify(folder / "run.svm");
  EXPECT_EQ(r.exitCode, kVerifyChanged) << r.verdict;
  EXPECT_NE(LineOf(r, "history hash")->text.find("UNSIGNED"), std::string::npos);
  EXPECT_EQ(r.origin, std::optional<std::string>("signed later"));
}

TEST_F(TamperCorpus, TheExpectedKeyIsCheckedById) {
  VerifyOptions o;
  o.file = dir_ / "run.svm";
  std::string upper = KeyId(publicKey_);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  o.expectedKeyId = upper;
  VerifyReport r = VerifyMeasurementFile(o);
  EXPECT_EQ(r.exitCode, kVerifyIntact) << r.verdict;
  EXPECT_EQ(r.expectedKeyMatches, std::optional<bool>(true));

  o.expectedKeyId.reset();
  o.expectedKey = Ed25519Key::Generate()->publicKey();
  r = VerifyMeasurementFile(o);
  EXPECT_EQ(r.exitCode, kVerifySignature) << r.verdict;
  EXPECT_NE(r.verdict.find("not with the expected key"), std::string::npos) << r.verdict;
  EXPECT_EQ(r.expectedKeyMatches, std::optional<bool>(false));
}

TEST_F(TamperCorpus, AKeyFileOthersCanReadSignsNothingAndLeavesTheFile) {
  const fs::path folder = Copy("open-key");
  fs::remove(folder / "run.svm.sig");
  const std::string before = ReadText(folder / "run.svm");
  fs::permissions(KeyFilePath(keys_), fs::perms::others_read, fs::perm_options::add);
  SignRequest req;
  req.file = folder / "run.svm";
  req.keyFolder = keys_;
  const SignResult s = SignMeasurementFile(req);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.keyProblem, KeyProblem::OpenToOthers);
  EXPECT_NE(s.error.find(KeyFilePath(keys_).string()), std::string::npos) << s.error;
  EXPECT_NE(s.error.find("0604"), std::string::npos) << s.error;
  EXPECT_FALSE(fs::exists(folder / "run.svm.sig"));
  EXPECT_EQ(ReadText(folder / "run.svm"), before);
  EXPECT_EQ(Verify(folder / "run.svm").exitCode, kVerifyUnsigned);
}

}  // namespace
}  // namespace sv::signing
