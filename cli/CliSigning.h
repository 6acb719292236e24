#pragma once

// Signing in the commands of the tool: the installation key beside the
// settings file the tool shares with the program, and the sidecar of a
// measurement file a command has just written. A file whose signing fails
// stays as it was saved, unsigned, and the tool says so.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "signing/Signer.h"

namespace sv::cli {

// Signs `file` with `origin`; prints where the signature went (on `out`) or
// why the file stays unsigned (stderr). True when it was signed.
bool SignWrittenFile(const std::filesystem::path& file, signing::SignOrigin origin,
                     std::FILE* out = stdout);

// The lines "Chain <i>: <head>" of a measurement file, one after each of its
// blocks (index in the file's block array): the heads its chain reaches
// there. Empty when the file cannot be read.
std::vector<std::string> BlockChainLines(const std::filesystem::path& file);

}  // namespace sv::cli
