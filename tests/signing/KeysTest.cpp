// The key and its file forms: RFC 8032 values, the PKCS#8 and
// SubjectPublicKeyInfo encodings checked against OpenSSL in both
// directions, and the installation key file's rules.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "signing/Ed25519Key.h"
#include "signing/Encoding.h"
#include "signing/InstallationKey.h"
#include "tests/signing/SigningFixtures.h"
#include "tests/support/TempDir.h"

namespace sv::signing {
namespace {

using test::Quote;
using test::RunShell;
using test::Shell;

std::vector<std::uint8_t> Bytes(const std::string& hex) {
  return *FromHex(hex);
}

std::span<const std::uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Encoding, HexAndBase64RoundTripAndRejectWhatIsNotTheirs) {
  const std::vector<std::uint8_t> data = {0x00, 0xff, 0x10, 0x7f, 0x80};
  EXPECT_EQ(ToHex(data), "00ff107f80");
  EXPECT_EQ(*FromHex("00FF107f80"), data);
  for (const char* bad : {"0", "0g", "zz"}) EXPECT_FALSE(FromHex(bad)) << bad;
  struct Case {
    const char* text;
    const char* base64;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ToBase64(Span(c.text)), c.base64);
    const auto back = FromBase64(c.base64);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->begin(), back->end()), c.text);
  }
  // Blanks, missing padding, padding inside, bits left over, other alphabets.
  for (const char* bad : {"Zm9", "Zm 9v", "Zg=", "Z===", "Zg==Zm9v", "Zh==", "Zm9_"})
    EXPECT_FALSE(FromBase64(bad)) << bad;
}

// RFC 8032, section 7.1, tests 1 and 2.
TEST(Ed25519, GivesTheRfc8032KeysAndSignatures) {
  struct Case {
    const char* seed;
    const char* publicKey;
    const char* message;
    const char* signature;
  } cases[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
       "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
       "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
  };
  for (const Case& c : cases) {
    const auto seed = Bytes(c.seed);
    auto key = Ed25519Key::FromSeed(std::span<const std::uint8_t, 32>(seed.data(), 32));
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(ToHex(key->publicKey()), c.publicKey);
    const auto message = Bytes(c.message);
    auto sig = key->Sign(message);
    ASSERT_TRUE(sig) << sig.error();
    EXPECT_EQ(ToHex(*sig), c.signature);
    EXPECT_TRUE(VerifySignature(key->publicKey(), message, *sig));
    Signature bad = *sig;
    bad[10] ^= 1;
    EXPECT_FALSE(VerifySignature(key->publicKey(), message, bad));
    const std::vector<std::uint8_t> other = {1, 2, 3};
    EXPECT_FALSE(VerifySignature(key->publicKey(), other, *sig));
  }
}

TEST(Ed25519, KeyIdIsTheStartOfTheSha256OfTheRawPublicKey) {
  const auto seed = Bytes("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  auto key = Ed25519Key::FromSeed(std::span<const std::uint8_t, 32>(seed.data(), 32));
  ASSERT_TRUE(key);
  const std::string id = KeyId(key->publicKey());
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id, ToHex(Sha256(key->publicKey())).substr(0, 16));
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

class WithOpenSsl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::HaveOpenSsl())
        << "openssl is missing; scripts/install-packages.sh installs it";
  }
  std::string P(const std::string& name) { return Quote((dir / name).string()); }
  test::TempDir dir;
};

// Our PEM and DER are what OpenSSL writes for the same key, and a key OpenSSL
// made reads here with the public key OpenSSL gives for it.
TEST_F(WithOpenSsl, ReadsOurKeysAndWeReadItsKeys) {
  auto ours = Ed25519Key::Generate();
  ASSERT_TRUE(ours) << ours.error();
  test::WriteText(dir / "ours.pem", ours->ToPkcs8Pem());
  Shell s = RunShell("openssl pkey -in " + P("ours.pem") + " -pubout -out " + P("ours.pub.pem"));
  ASSERT_EQ(s.exitCode, 0) << s.out;
  EXPECT_EQ(test::ReadText(dir / "ours.pub.pem"), PublicKeyPem(ours->publicKey()));
  s = RunShell("openssl pkey -in " + P("ours.pem") + " -pubout -outform DER -out " +
               P("ours.pub.der"));
  ASSERT_EQ(s.exitCode, 0) << s.out;
  const std::string der = test::ReadText(dir / "ours.pub.der");
  EXPECT_EQ(std::vector<std::uint8_t>(der.begin(), der.end()), PublicKeyDer(ours->publicKey()));
  // OpenSSL rewrites our private key to the same bytes.
  s = RunShell("openssl pkey -in " + P("ours.pem") + " -out " + P("again.pem"));
  ASSERT_EQ(s.exitCode, 0) << s.out;
  EXPECT_EQ(test::ReadText(dir / "again.pem"), ours->ToPkcs8Pem());

  s = RunShell("openssl genpkey -algorithm ed25519 -out " + P("theirs.pem") +
               " && openssl pkey -in " + P("theirs.pem") + " -pubout -out " + P("theirs.pub.pem"));
  ASSERT_EQ(s.exitCode, 0) << s.out;
  auto theirs = Ed25519Key::FromPkcs8Pem(test::ReadText(dir / "theirs.pem"));
  ASSERT_TRUE(theirs) << theirs.error();
  auto theirPublic = PublicKeyFromPem(test::ReadText(dir / "theirs.pub.pem"));
  ASSERT_TRUE(theirPublic) << theirPublic.error();
  EXPECT_EQ(theirs->publicKey(), *theirPublic);
}

TEST_F(WithOpenSsl, SignaturesCheckBothWays) {
  auto key = Ed25519Key::Generate();
  ASSERT_TRUE(key);
  const std::string message = "format: sv2019-sig 1\nfile: run.svm\n";
  test::WriteText(dir / "msg", message);
  test::WriteText(dir / "key.pem", key->ToPkcs8Pem());
  test::WriteText(dir / "pub.pem", PublicKeyPem(key->publicKey()));
  auto sig = key->Sign(Span(message));
  ASSERT_TRUE(sig);
  test::WriteText(dir / "ours.sig", std::string(sig->begin(), sig->end()));
  Shell s = RunShell("openssl pkeyutl -verify -pubin -inkey " + P("pub.pem") + " -rawin -in " +
                     P("msg") + " -sigfile " + P("ours.sig"));
  EXPECT_EQ(s.exitCode, 0) << s.out;
  EXPECT_NE(s.out.find("Signature Verified Successfully"), std::string::npos) << s.out;

  s = RunShell("openssl pkeyutl -sign -inkey " + P("key.pem") + " -rawin -in " + P("msg") +
               " -out " + P("theirs.sig"));
  ASSERT_EQ(s.exitCode, 0) << s.out;
  const std::string theirs = test::ReadText(dir / "theirs.sig");
  ASSERT_EQ(theirs.size(), 64u);
  Signature t{};
  std::copy(theirs.begin(), theirs.end(), t.begin());
  EXPECT_EQ(t, *sig);  // Ed25519 signatures are deterministic
  EXPECT_TRUE(VerifySignature(key->publicKey(), Span(message), t));
}

TEST(InstallationKey, IsMadeOnceWithModeSixHundredEvenUnderAPermissiveUmask) {
  test::TempDir dir;
  const auto folder = dir / "config" / "Orvant Soft";
  const mode_t old = ::umask(0);
  KeyResult first = LoadInstallationKey(folder, true);
  ::umask(old);
  ASSERT_TRUE(first) << first.message;
  EXPECT_TRUE(first.created);
  struct stat st {};
  ASSERT_EQ(::stat(KeyFilePath(folder).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  KeyResult second = LoadInstallationKey(folder, true);
  ASSERT_TRUE(second) << second.message;
  EXPECT_FALSE(second.created);
  EXPECT_EQ(second.key->publicKey(), first.key->publicKey());
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(InstallationKey, AKeyOthersCanUseIsRefusedNamingTheFileAndItsMode) {
  test::TempDir dir;
  ASSERT_TRUE(LoadInstallationKey(dir.path(), true));
  const auto file = KeyFilePath(dir.path());
  for (const unsigned mode : {0644u, 0640u, 0604u, 0660u, 0602u}) {
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    const KeyResult r = LoadInstallationKey(dir.path(), true);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.problem, KeyProblem::OpenToOthers);
    EXPECT_NE(r.message.find(file.string()), std::string::npos) << r.message;
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", mode);
    EXPECT_NE(r.message.find(octal), std::string::npos) << r.message;
  }
  ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
  EXPECT_TRUE(LoadInstallationKey(dir.path(), true));
}

TEST(InstallationKey, ADamagedOrMissingKeyIsSaid) {
  test::TempDir dir;
  EXPECT_EQ(LoadInstallationKey(dir.path(), false).problem, KeyProblem::Unreadable);
  const auto file = KeyFilePath(dir.path());
  const std::string damaged = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
  test::WriteText(file, damaged);
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  const KeyResult r = LoadInstallationKey(dir.path(), true);
  EXPECT_EQ(r.problem, KeyProblem::Damaged);
  EXPECT_NE(r.message.find(file.string()), std::string::npos);
  // A damaged key is never replaced by a new one: files signed with it
  // would no longer belong to this installation's key.
  EXPECT_EQ(test::ReadText(file), damaged);
}

}  // namespace
}  // namespace sv::signing
