#pragma once

namespace sv {

// Makes libgcrypt ready for use, once per process, for every part of the
// program that uses it (sealed presets, signatures). Locked memory is not
// used: the sealed presets' key protects shipped files only, and the
// signing key lives in a file of its owner, so it would add nothing but
// warnings for a user without the right to lock memory.
void InitCryptoLibrary();

}  // namespace sv
