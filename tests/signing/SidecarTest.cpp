// The signature file: written in the fixed order, read back, and every way
// a line can be wrong named.

#include <gtest/gtest.h>

#include "signing/Encoding.h"
#include "signing/Sidecar.h"

namespace sv::signing {
namespace {

SidecarFields Fields(bool history) {
  SidecarFields f;
  f.file = "Stadtfest 2026.svm";
  f.fileSize = 9228;
  f.fileSha256 = std::string(64, 'a');
  if (history) f.historySha256 = std::string(64, 'b');
  f.chainCount = 1234;
  f.chainHead = std::string(63, 'c') + "d";
  f.runEnd = "2026-05-16T23:00:00+02:00";
  f.signedAt = "2026-05-16T23:12:30+02:00";
  f.origin = SignOrigin::Restored;
  return f;
}

struct Signed {
  SidecarFields fields;
  std::string text;
};

Signed Make(bool history) {
  auto key = Ed25519Key::Generate();
  Signed s;
  s.fields = Fields(history);
  s.fields.keyId = KeyId(key->publicKey());
  s.fields.publicKey = ToBase64(PublicKeyDer(key->publicKey()));
  const std::string part = SidecarSignedPart(s.fields);
  const auto sig = key->Sign({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
  s.text = SidecarText(s.fields, *sig);
  return s;
}

TEST(Sidecar, LinesInTheirOrderTheHistoryOnlyWhenItExists) {
  for (const bool history : {true, false}) {
    const Signed s = Make(history);
    std::vector<std::string> names;
    for (std::size_t pos = 0; pos < s.text.size();) {
      const std::size_t end = s.text.find('\n', pos);
      ASSERT_NE(end, std::string::npos);
      names.push_back(s.text.substr(pos, s.text.find(':', pos) - pos));
      pos = end + 1;
    }
    std::vector<std::string> expected = {"format",      "file",       "file-size",  "file-sha256",
                                         "chain-count", "chain-head", "run-end",    "signed-at",
                                         "origin",      "key-id",     "public-key", "signature"};
    if (history) expected.insert(expected.begin() + 4, "history-sha256");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(s.text.rfind("format: sv2019-sig 1\nfile: Stadtfest 2026.svm\nfile-size: 9228\n", 0),
              0u);
    EXPECT_NE(s.text.find("\norigin: restored after a crash\n"), std::string::npos);
    EXPECT_EQ(s.text.find('\r'), std::string::npos);
    EXPECT_EQ(s.text.back(), '\n');

    const ParsedSidecar p = ParseSidecar(s.text);
    EXPECT_TRUE(p.wellFormed()) << (p.problems.empty() ? "" : p.problems.front());
    EXPECT_EQ(p.signedPart, SidecarSignedPart(s.fields));
    EXPECT_EQ(p.fields.file, s.fields.file);
    EXPECT_EQ(p.fields.fileSize, 9228u);
    EXPECT_EQ(p.fields.historySha256, s.fields.historySha256);
    EXPECT_EQ(p.fields.chainCount, 1234);
    EXPECT_EQ(p.fields.origin, SignOrigin::Restored);
    EXPECT_TRUE(p.originKnown);
    ASSERT_TRUE(p.publicKey && p.signature);
    EXPECT_TRUE(VerifySignature(
        *p.publicKey,
        {reinterpret_cast<const std::uint8_t*>(p.signedPart.data()), p.signedPart.size()},
        *p.signature));
  }
}

TEST(Sidecar, EveryOriginHasItsText) {
  const std::pair<SignOrigin, const char*> origins[] = {
      {SignOrigin::Program, "program"},
      {SignOrigin::Monitor, "monitor"},
      {SignOrigin::Restored, "restored after a crash"},
      {SignOrigin::OfflineAnalysis, "offline analysis"},
      {SignOrigin::SignedLater, "signed later"}};
  for (const auto& [o, text] : origins) {
    EXPECT_STREQ(OriginText(o), text);
    EXPECT_EQ(OriginFromText(text), o);
  }
  EXPECT_FALSE(OriginFromText("Program"));
}

TEST(Sidecar, APathsBesideTheMeasurementFile) {
  EXPECT_EQ(SidecarPath("/m/run.1.svm"), "/m/run.1.svm.sig");
  EXPECT_EQ(HistoryPath("/m/run.1.svm"), "/m/run.1.sqlite");
  EXPECT_EQ(HistoryPath("/m/run"), "/m/run.sqlite");
}

// Each change makes the file ill-formed, and the problem names the line.
TEST(Sidecar, AReaderNamesWhatIsWrong) {
  const std::string good = Make(true).text;
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    const std::size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    t.replace(at, from.size(), to);
    return t;
  };
  struct Case {
    std::string text;
    const char* problem;
  } cases[] = {
      {replace("format: sv2019-sig 1", "format: sv2019-sig 2"), "format"},
      {replace("file-size: 9228", "file-size: 92x8"), "file size"},
      {replace("file-size: 9228", "file-size: 09228"), "file size"},
      {replace("chain-count: 1234", "chain-count: -1"), "chain count"},
      {replace("run-end: 2026-05-16T23:00:00+02:00", "run-end: 2026-05-16 23:00"), "run end"},
      {replace("origin: restored after a crash", "origin: restored"), "origin"},
      {replace("\nfile-size: 9228\n", "\n"), "\"file-size\" line is missing"},
      {replace("chain-count: 1234\nchain-head", "chain-head"), "missing"},
      {replace("format: sv2019-sig 1\nfile: ", "file: "), "missing"},
      {good.substr(0, good.size() - 1), "LF"},
      {replace("\n", "\r\n"), "CR LF"},
      {replace("file: Stadtfest",
               "file: Stadt\xff"
               "fest"),
       "UTF-8"},
      {replace("origin: ", "extra: 1\norigin: "), "\"extra\""},
      {good + "more: 1\n", "signature"},
  };
  for (const Case& c : cases) {
    const ParsedSidecar p = ParseSidecar(c.text);
    ASSERT_FALSE(p.wellFormed()) << c.problem;
    bool named = false;
    for (const auto& s : p.problems) named = named || s.find(c.problem) != std::string::npos;
    EXPECT_TRUE(named) << c.problem << ": " << p.problems.front();
  }
  // A line out of its place.
  std::string swapped = good;
  const auto a = swapped.find("chain-count: 1234\n");
  swapped.erase(a, 18);
  swapped.insert(swapped.find("run-end"), "chain-count: 1234\n");
  EXPECT_FALSE(ParseSidecar(swapped).wellFormed());
}

}  // namespace
}  // namespace sv::signing
