#pragma once

// The cases every settings store must pass, as a typed test suite. The
// in-memory store runs them in tests/platform; another store runs the same
// cases from its own test executable:
//
//   #include "tests/platform/SettingsStoreContract.h"
//   template <> struct sv::test::SettingsStoreFactory<MyStore> {
//     static constexpr bool kPersistent = true;  // Open() again sees flushed values
//     std::unique_ptr<sv::SettingsStore> Open();  // a store on this factory's storage
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(My, SettingsStoreContract, ::testing::Types<MyStore>);
//
// One factory object lives for one test: every Open() of it reaches the same
// storage (for a file-backed store, a file of the test's own), so a
// persistent store can show that what it flushed comes back.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/SettingsStore.h"

namespace sv::test {

// A default-constructed store held in memory; specialise for stores that
// need storage of their own.
template <typename Store>
struct SettingsStoreFactory {
  static constexpr bool kPersistent = false;
  std::unique_ptr<SettingsStore> Open() { return std::make_unique<Store>(); }
};

template <typename Store>
class SettingsStoreContract : public ::testing::Test {
 protected:
  static constexpr const char* kRoot = "Software\\Orvant Soft\\Sonvera2019";
  SettingsStoreFactory<Store> factory;
  std::unique_ptr<SettingsStore> store = factory.Open();
  SettingsStore& s = *store;
};

TYPED_TEST_SUITE_P(SettingsStoreContract);

TYPED_TEST_P(SettingsStoreContract, NamesAndKeysIgnoreCase) {
  SettingsStore& s = this->s;
  const std::string root = this->kRoot;
  s.WriteInteger(root, "ipPort", 8080);
  EXPECT_TRUE(s.ValueExists("software\\orvant soft\\SONVERA2019", "IPPORT"));
  EXPECT_EQ(s.ReadInteger(root, "ipport", 0), 8080);
  EXPECT_TRUE(s.KeyExists("Software\\Orvant Soft"));  // parents exist
  // A name keeps the spelling it was first written with.
  s.WriteInteger(root, "IPPORT", 8081);
  EXPECT_EQ(s.ValueNames(root), std::vector<std::string>{"ipPort"});
  EXPECT_EQ(s.ReadInteger(root, "ipPort", 0), 8081);
}

TYPED_TEST_P(SettingsStoreContract, TypedValuesRoundTrip) {
  SettingsStore& s = this->s;
  const std::string root = this->kRoot;
  s.WriteBool(root, "b", true);
  s.WriteInteger(root, "i", -2147483647 - 1);
  s.WriteFloat(root, "f", 93.25);
  s.WriteDateTime(root, "d", 46000.5);
  s.WriteString(root, "s", "Lärm");
  s.WriteString(root, "empty", "");
  const std::vector<std::uint8_t> bytes = {0, 1, 0xFF, 0, 0x80};
  s.WriteBinary(root, "raw", bytes);
  EXPECT_TRUE(s.ReadBool(root, "b", false));
  EXPECT_EQ(s.ReadInteger(root, "i", 0), -2147483647 - 1);
  EXPECT_DOUBLE_EQ(s.ReadFloat(root, "f", 0), 93.25);
  EXPECT_DOUBLE_EQ(s.ReadDateTime(root, "d", 0), 46000.5);
  EXPECT_EQ(s.ReadString(root, "s", ""), "Lärm");
  EXPECT_TRUE(s.ValueExists(root, "empty"));
  EXPECT_EQ(s.ReadString(root, "empty", "fallback"), "");
  EXPECT_EQ(s.ReadBinary(root, "raw"), bytes);
  // Doubles are 8-byte binary values.
  const auto raw = s.ReadBinary(root, "f");
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->size(), 8u);
  // A value of another kind gives the fallback.
  EXPECT_EQ(s.ReadInteger(root, "s", -7), -7);
  EXPECT_DOUBLE_EQ(s.ReadFloat(root, "b", 1.5), 1.5);
  EXPECT_DOUBLE_EQ(s.ReadFloat(root, "raw", 1.5), 1.5);  // not 8 bytes
  // Writing a value of another kind replaces the old one.
  s.WriteString(root, "b", "yes");
  EXPECT_EQ(s.ReadString(root, "b", ""), "yes");
  EXPECT_TRUE(s.ReadBool(root, "b", true));
  EXPECT_FALSE(s.ReadBool(root, "b", false));
  EXPECT_TRUE(s.DeleteValue(root, "S"));
  EXPECT_FALSE(s.ValueExists(root, "s"));
}

TYPED_TEST_P(SettingsStoreContract, MissingThingsAreReportedNotCreated) {
  SettingsStore& s = this->s;
  const std::string key = std::string(this->kRoot) + "\\Nowhere";
  EXPECT_FALSE(s.Get(key, "x").has_value());
  EXPECT_FALSE(s.ReadBinary(key, "x").has_value());
  EXPECT_EQ(s.ReadString(key, "x", "fallback"), "fallback");
  EXPECT_TRUE(s.ValueNames(key).empty());
  EXPECT_TRUE(s.SubKeys(key).empty());
  EXPECT_FALSE(s.KeyExists(key));  // reading made nothing
  EXPECT_FALSE(s.DeleteValue(key, "x"));
  EXPECT_FALSE(s.DeleteKey(key));
  s.WriteInteger(key, "y", 1);
  EXPECT_FALSE(s.DeleteValue(key, "x"));
  EXPECT_FALSE(s.ValueExists(key, "x"));
}

TYPED_TEST_P(SettingsStoreContract, MoveAndDeleteKeysWithTheirChildren) {
  SettingsStore& s = this->s;
  const std::string root = this->kRoot;
  const std::string a = root + "\\Presets\\A";
  s.WriteInteger(a, "x", 1);
  s.WriteInteger(a + "\\Sub", "y", 2);
  const std::string b = root + "\\Presets\\B";
  ASSERT_TRUE(s.MoveKey(a, b));
  EXPECT_FALSE(s.KeyExists(a));
  EXPECT_EQ(s.ReadInteger(b, "x", 0), 1);
  EXPECT_EQ(s.ReadInteger(b + "\\sub", "y", 0), 2);
  EXPECT_EQ(s.SubKeys(root + "\\Presets"), std::vector<std::string>{"B"});
  EXPECT_FALSE(s.MoveKey(a, b));  // source gone
  s.WriteInteger(a, "x", 3);
  EXPECT_FALSE(s.MoveKey(a, b));  // target exists
  EXPECT_TRUE(s.DeleteKey(b));
  EXPECT_FALSE(s.KeyExists(b + "\\Sub"));
  EXPECT_TRUE(s.KeyExists(a));
}

// What a persistent store flushed is there, unchanged, when it is opened
// again; a store in memory has nothing to show here.
TYPED_TEST_P(SettingsStoreContract, FlushedValuesSurviveReopening) {
  if constexpr (!SettingsStoreFactory<TypeParam>::kPersistent) {
    GTEST_SKIP() << "the store keeps nothing beyond its lifetime";
  } else {
    const std::string root = this->kRoot;
    const std::vector<std::uint8_t> bytes = {0, 1, 0xFF, 0};
    this->s.WriteInteger(root, "ipPort", 8080);
    this->s.WriteString(root + "\\Presets", "Name", "Lärm");
    this->s.WriteFloat(root, "f", 93.25);
    this->s.WriteBinary(root, "raw", bytes);
    ASSERT_TRUE(this->s.Flush());
    this->store.reset();
    const std::unique_ptr<SettingsStore> again = this->factory.Open();
    EXPECT_EQ(again->ReadInteger(root, "IPPORT", 0), 8080);
    EXPECT_EQ(again->ValueNames(root + "\\Presets"), std::vector<std::string>{"Name"});
    EXPECT_EQ(again->ReadString(root + "\\presets", "name", ""), "Lärm");
    EXPECT_DOUBLE_EQ(again->ReadFloat(root, "f", 0), 93.25);
    EXPECT_EQ(again->ReadBinary(root, "raw"), bytes);
  }
}

TYPED_TEST_P(SettingsStoreContract, StringsThatLookLikeOtherKindsStayStrings) {
  SettingsStore& s = this->s;
  const std::string root = this->kRoot;
  const std::string texts[] = {
      "2019", "-5", "'quoted", "''", "", "a, b", "@ByteArray(x)", "Bühne 1; Halle=2", " 7", "0x10"};
  for (const std::string& t : texts) s.WriteString(root, "v" + t, t);
  for (const std::string& t : texts) {
    const auto v = s.Get(root, "v" + t);
    ASSERT_TRUE(v.has_value()) << t;
    ASSERT_TRUE(std::holds_alternative<std::string>(*v)) << t;
    EXPECT_EQ(std::get<std::string>(*v), t);
  }
  s.WriteInteger(root, "i", 2019);
  EXPECT_TRUE(std::holds_alternative<std::int32_t>(*s.Get(root, "i")));
}

TYPED_TEST_P(SettingsStoreContract, ThePreviousVersionsKeyMovesUnderTheNewName) {
  SettingsStore& s = this->s;
  const std::string root = this->kRoot;
  s.WriteString("Software\\Orvant Soft\\Sonvera2018", "FontName", "Comic Sans MS");
  s.WriteFloat("Software\\Orvant Soft\\Sonvera2018\\Presets", "RLZ", 0.5);
  ASSERT_TRUE(s.MoveKey("software\\orvant soft\\sonvera2018", root));
  EXPECT_EQ(s.ReadString(root, "fontname", ""), "Comic Sans MS");
  EXPECT_DOUBLE_EQ(s.ReadFloat(root + "\\Presets", "rlz", 0), 0.5);
  EXPECT_FALSE(s.KeyExists("Software\\Orvant Soft\\Sonvera2018"));
  EXPECT_EQ(s.SubKeys("Software\\Orvant Soft"), std::vector<std::string>{"Sonvera2019"});
}

REGISTER_TYPED_TEST_SUITE_P(SettingsStoreContract, NamesAndKeysIgnoreCase, TypedValuesRoundTrip,
                            MissingThingsAreReportedNotCreated, MoveAndDeleteKeysWithTheirChildren,
                            FlushedValuesSurviveReopening,
                            StringsThatLookLikeOtherKindsStayStrings,
                            ThePreviousVersionsKeyMovesUnderTheNewName);

}  // namespace sv::test
