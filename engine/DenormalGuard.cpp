/*
 * Makes the calling thread's SSE unit treat denormal numbers as zero and restores the saved
 * control register on destruction; built without SSE, the guard does nothing.
 */
#include "engine/DenormalGuard.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define SV_HAVE_MXCSR 1
#endif

namespace sv {
namespace {
#ifdef SV_HAVE_MXCSR
constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x0040;
#endif
}  // namespace

DenormalGuard::DenormalGuard() {
#ifdef SV_HAVE_MXCSR
  saved_ = _mm_getcsr();
  _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
#endif
}

DenormalGuard::~DenormalGuard() {
#ifdef SV_HAVE_MXCSR
  // Restores the whole register, so nested guards must end in reverse order.
  _mm_setcsr(saved_);
#endif
}

bool DenormalGuard::Active() {
#ifdef SV_HAVE_MXCSR
  const unsigned m = _mm_getcsr();
  return (m & kFlushToZero) && (m & kDenormalsAreZero);
#else
  return false;
#endif
}

}  // namespace sv
