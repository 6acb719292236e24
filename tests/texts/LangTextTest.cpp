#include "app/texts/LangText.h"

#include <gtest/gtest.h>

namespace sv {
namespace {

TEST(LangText, OutOfRangeAndUnknownLanguage) {
  EXPECT_EQ(GetLangText(955, kLangEnglish), "Invalid String ID: 955");
  EXPECT_EQ(GetLangText(-1, kLangGerman), "Ungültiger Textindex -1");
  EXPECT_EQ(GetLangText(5, 3), "Invalid Language: 3");
}

}  // namespace
}  // namespace sv
