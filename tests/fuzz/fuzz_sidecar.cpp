// libFuzzer target for the signature-file reader and the witness-file
// reader: never a crash, and a signature file read as well-formed writes
// back to exactly its own bytes (so a reader and the writer cannot disagree
// about what was signed).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "signing/Ed25519Key.h"
#include "signing/Sidecar.h"
#include "signing/Witness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const sv::signing::ParsedSidecar p = sv::signing::ParseSidecar(text);
  if (p.signature && p.publicKey) {
    (void)sv::signing::VerifySignature(
        *p.publicKey,
        {reinterpret_cast<const std::uint8_t*>(p.signedPart.data()), p.signedPart.size()},
        *p.signature);
  }
  if (p.wellFormed()) {
    if (!p.signature) __builtin_trap();
    if (sv::signing::SidecarText(p.fields, *p.signature) != text) __builtin_trap();
  }
  (void)sv::signing::ParseWitness(text);
  return 0;
}
