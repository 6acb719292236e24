#include <gtest/gtest.h>

#include "platform/SettingsStore.h"

namespace sv {
namespace {

constexpr const char* kRoot = "Software\\Orvant Soft\\Sonvera2019";

TEST(MemorySettingsStore, NamesAndKeysIgnoreCase) {
  MemorySettingsStore s;
  s.WriteInteger(kRoot, "ipPort", 8080);
  EXPECT_TRUE(s.ValueExists("software\\orvant soft\\SONVERA2019", "IPPORT"));
  EXPECT_EQ(s.ReadInteger(kRoot, "ipport", 0), 8080);
  EXPECT_TRUE(s.KeyExists("Software\\Orvant Soft"));  // parents exist
  EXPECT_EQ(s.ValueNames(kRoot), std::vector<std::string>{"ipPort"});
}

TEST(MemorySettingsStore, TypedValuesRoundTrip) {
  MemorySettingsStore s;
  s.WriteBool(kRoot, "b", true);
  s.WriteFloat(kRoot, "f", 93.25);
  s.WriteDateTime(kRoot, "d", 46000.5);
  s.WriteString(kRoot, "s", "Lärm");
  EXPECT_TRUE(s.ReadBool(kRoot, "b", false));
  EXPECT_DOUBLE_EQ(s.ReadFloat(kRoot, "f", 0), 93.25);
  EXPECT_DOUBLE_EQ(s.ReadDateTime(kRoot, "d", 0), 46000.5);
  EXPECT_EQ(s.ReadString(kRoot, "s", ""), "Lärm");
  // Doubles are 8-byte binary values.
  const auto raw = s.ReadBinary(kRoot, "f");
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->size(), 8u);
  // A value of another kind gives the fallback.
  EXPECT_EQ(s.ReadInteger(kRoot, "s", -7), -7);
  EXPECT_DOUBLE_EQ(s.ReadFloat(kRoot, "b", 1.5), 1.5);
  EXPECT_TRUE(s.DeleteValue(kRoot, "S"));
  EXPECT_FALSE(s.ValueExists(kRoot, "s"));
}

TEST(MemorySettingsStore, MoveAndDeleteKeysWithTheirChildren) {
  MemorySettingsStore s;
  const std::string a = std::string(kRoot) + "\\Presets\\A";
  s.WriteInteger(a, "x", 1);
  s.WriteInteger(a + "\\Sub", "y", 2);
  const std::string b = std::string(kRoot) + "\\Presets\\B";
  ASSERT_TRUE(s.MoveKey(a, b));
  EXPECT_FALSE(s.KeyExists(a));
  EXPECT_EQ(s.ReadInteger(b, "x", 0), 1);
  EXPECT_EQ(s.ReadInteger(b + "\\sub", "y", 0), 2);
  EXPECT_EQ(s.SubKeys(std::string(kRoot) + "\\Presets"), std::vector<std::string>{"B"});
  EXPECT_FALSE(s.MoveKey(a, b));  // source gone
  s.WriteInteger(a, "x", 3);
  EXPECT_FALSE(s.MoveKey(a, b));  // target exists
  EXPECT_TRUE(s.DeleteKey(b));
  EXPECT_FALSE(s.KeyExists(b + "\\Sub"));
  EXPECT_TRUE(s.KeyExists(a));
}

}  // namespace
}  // namespace sv
