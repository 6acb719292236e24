#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/EngineKernels.h"

namespace sv {

// The test listings show the path by name, not as raw bytes.
inline void PrintTo(KernelPath p, std::ostream* os) {
  *os << (p == KernelPath::Avx2 ? "Avx2" : "Portable");
}

}  // namespace sv

namespace sv::test {

// Runs a test on one kernel path (skipped where the CPU lacks it) and puts
// the detected path back afterwards.
class KernelPathTest : public ::testing::TestWithParam<KernelPath> {
 protected:
  void SetUp() override {
    if (!SelectKernelPath(GetParam())) GTEST_SKIP() << "CPU lacks AVX2/FMA";
  }
  void TearDown() override { SelectKernelPath(DetectedKernelPath()); }
};

inline std::string KernelPathName(const ::testing::TestParamInfo<KernelPath>& info) {
  return info.param == KernelPath::Avx2 ? "Avx2" : "Portable";
}

}  // namespace sv::test
