#pragma once

// The compiled-in rows behind GetLangText; only the lookup reads them.

#include <string_view>

#include "texts/LangText.h"

namespace sv::detail {

struct LangRow {
  std::string_view german;
  std::string_view english;
};

extern const LangRow kLangRows[kLangTextCount];

}  // namespace sv::detail
