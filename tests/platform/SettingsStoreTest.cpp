/*
 * Runs the shared store cases on the in-memory store; the reopening case skips itself.
 */
#include "platform/SettingsStore.h"
#include "tests/platform/SettingsStoreContract.h"

namespace sv::test {

INSTANTIATE_TYPED_TEST_SUITE_P(Memory, SettingsStoreContract,
                               ::testing::Types<MemorySettingsStore>);

}  // namespace sv::test
