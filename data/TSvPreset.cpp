/*
 * Builds the built-in preset and defines the process-wide preset variables.
 */
#include "data/TSvPreset.h"

namespace sv {

TSvPreset DinPreset() {
  return TSvPreset{};
}

TSvPreset CurrentPreset;
int CurrentPresetId = -2;

}  // namespace sv
