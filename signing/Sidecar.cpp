#include "signing/Sidecar.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <map>

#include "platform/Cp1252.h"
#include "signing/Encoding.h"
#include "signing/IsoTime.h"

namespace sv::signing {
namespace {

constexpr const char* kOriginTexts[] = {"program", "monitor", "restored after a crash",
                                        "offline analysis", "signed later"};

// The names of the lines before the signature, in their order.
constexpr const char* kLineNames[] = {"format",         "file",        "file-size",  "file-sha256",
                                      "history-sha256", "chain-count", "chain-head", "run-end",
                                      "signed-at",      "origin",      "key-id",     "public-key"};
constexpr std::size_t kHistoryLine = 4;

bool IsLowerHex(std::string_view s, std::size_t n) {
  if (s.size() != n) return false;
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

template <typename T>
bool WholeNumber(std::string_view s, T& out) {
  if (s.empty() || s.size() > 19 || (s.size() > 1 && s[0] == '0')) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool IsoOrUnknown(std::string_view s) {
  return s == kUnknownTime || ParseIsoUtc(s).has_value();
}

}  // namespace

const char* OriginText(SignOrigin origin) {
  return kOriginTexts[static_cast<int>(origin)];
}

std::optional<SignOrigin> OriginFromText(std::string_view text) {
  for (int i = 0; i < 5; ++i)
    if (text == kOriginTexts[i]) return static_cast<SignOrigin>(i);
  return std::nullopt;
}

std::filesystem::path SidecarPath(const std::filesystem::path& measurementFile) {
  std::filesystem::path p = measurementFile;
  p += ".sig";
  return p;
}

std::filesystem::path HistoryPath(const std::filesystem::path& measurementFile) {
  std::filesystem::path p = measurementFile;
  p.replace_extension(".sqlite");
  return p;
}

std::string SidecarSignedPart(const SidecarFields& f) {
  std::string out;
  out += fmt::format("format: {}\n", kSidecarFormat);
  out += fmt::format("file: {}\n", f.file);
  out += fmt::format("file-size: {}\n", f.fileSize);
  out += fmt::format("file-sha256: {}\n", f.fileSha256);
  if (f.historySha256) out += fmt::format("history-sha256: {}\n", *f.historySha256);
  out += fmt::format("chain-count: {}\n", f.chainCount);
  out += fmt::format("chain-head: {}\n", f.chainHead);
  out += fmt::format("run-end: {}\n", f.runEnd);
  out += fmt::format("signed-at: {}\n", f.signedAt);
  out += fmt::format("origin: {}\n", OriginText(f.origin));
  out += fmt::format("key-id: {}\n", f.keyId);
  out += fmt::format("public-key: {}\n", f.publicKey);
  return out;
}

std::string SidecarText(const SidecarFields& fields, const Signature& signature) {
  return SidecarSignedPart(fields) + "signature: " + ToBase64(signature) + "\n";
}

bool ParsedSidecar::Has(std::string_view name) const {
  return std::find(present.begin(), present.end(), name) != present.end();
}

ParsedSidecar ParseSidecar(std::string_view text) {
  ParsedSidecar p;
  auto problem = [&](std::string s) { p.problems.push_back(std::move(s)); };
  if (!IsValidUtf8(text)) problem("it is not valid UTF-8");
  if (text.find('\r') != std::string_view::npos) problem("its lines end in CR LF, not LF");
  if (text.find('\0') != std::string_view::npos) problem("it holds a NUL byte");
  if (text.empty() || text.back() != '\n') problem("its last line does not end in LF");

  std::vector<std::pair<std::size_t, std::string_view>> lines;  // start offset, text
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(pos, text.substr(pos, end - pos));
    pos = end + 1;
  }
  if (lines.empty()) {
    problem("it is empty");
    return p;
  }

  constexpr std::string_view kSig = "signature: ";
  const auto& last = lines.back();
  if (last.second.substr(0, kSig.size()) == kSig) {
    p.signedPart = std::string(text.substr(0, last.first));
    const auto sig = FromBase64(last.second.substr(kSig.size()));
    if (sig && sig->size() == 64) {
      Signature s{};
      std::copy(sig->begin(), sig->end(), s.begin());
      p.signature = s;
    } else {
      problem("the signature line holds no 64-byte signature in Base64");
    }
    lines.pop_back();
  } else {
    problem("the last line is not the \"signature:\" line");
  }

  // Lines by name (the first of each) and in order.
  std::map<std::string, std::string, std::less<>> byName;
  std::size_t expected = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string_view line = lines[k].second;
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos || colon == 0) {
      problem(fmt::format("line {} (\"{}\") is not \"name: value\"", k + 1, line));
      continue;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 2);
    if (byName.count(name) != 0) {
      problem(fmt::format("line {}: \"{}\" appears twice", k + 1, name));
      continue;
    }
    byName.emplace(std::string(name), std::string(value));
    p.present.emplace_back(name);
    if (expected == kHistoryLine && name != kLineNames[kHistoryLine]) ++expected;
    if (expected < std::size(kLineNames) && name == kLineNames[expected]) {
      ++expected;
    } else {
      problem(fmt::format("line {}: \"{}\" where \"{}\" belongs", k + 1, name,
                          expected < std::size(kLineNames) ? kLineNames[expected] : "signature"));
    }
  }
  for (std::size_t i = 0; i < std::size(kLineNames); ++i) {
    if (i != kHistoryLine && byName.count(kLineNames[i]) == 0)
      problem(fmt::format("the \"{}\" line is missing", kLineNames[i]));
  }
  for (const auto& entry : byName) {
    const std::string& name = entry.first;
    if (std::find_if(std::begin(kLineNames), std::end(kLineNames),
                     [&](const char* n) { return name == n; }) == std::end(kLineNames))
      problem(fmt::format("\"{}\" is no line of a signature file", name));
  }

  auto get = [&](const char* name) -> const std::string* {
    const auto it = byName.find(name);
    return it == byName.end() ? nullptr : &it->second;
  };
  SidecarFields& f = p.fields;
  if (const auto* v = get("format"); v && *v != kSidecarFormat)
    problem(fmt::format("the format is \"{}\", not \"{}\"", *v, kSidecarFormat));
  if (const auto* v = get("file")) {
    f.file = *v;
    if (v->empty() || v->find('/') != std::string::npos)
      problem("the \"file\" line holds no file name");
  }
  if (const auto* v = get("file-size"); v && !WholeNumber(*v, f.fileSize))
    problem(fmt::format("the file size \"{}\" is no whole number", *v));
  if (const auto* v = get("file-sha256")) {
    f.fileSha256 = *v;
    if (!IsLowerHex(*v, 64)) problem("the \"file-sha256\" line holds no SHA-256 in hex");
  }
  if (const auto* v = get("history-sha256")) {
    f.historySha256 = *v;
    if (!IsLowerHex(*v, 64)) problem("the \"history-sha256\" line holds no SHA-256 in hex");
  }
  if (const auto* v = get("chain-count"); v && !WholeNumber(*v, f.chainCount))
    problem(fmt::format("the chain count \"{}\" is no whole number", *v));
  if (const auto* v = get("chain-head")) {
    f.chainHead = *v;
    if (!IsLowerHex(*v, 64)) problem("the \"chain-head\" line holds no SHA-256 in hex");
  }
  if (const auto* v = get("run-end")) {
    f.runEnd = *v;
    if (!IsoOrUnknown(*v)) problem(fmt::format("the run end \"{}\" is no ISO 8601 time", *v));
  }
  if (const auto* v = get("signed-at")) {
    f.signedAt = *v;
    if (!ParseIsoUtc(*v)) problem(fmt::format("the signing time \"{}\" is no ISO 8601 time", *v));
  }
  if (const auto* v = get("origin")) {
    if (const auto o = OriginFromText(*v)) {
      f.origin = *o;
      p.originKnown = true;
    } else {
      problem(fmt::format("the origin \"{}\" is none of the known ones", *v));
    }
  }
  if (const auto* v = get("public-key")) {
    f.publicKey = *v;
    const auto der = FromBase64(*v);
    if (der) p.publicKey = PublicKeyFromDer(*der);
    if (!p.publicKey) problem("the \"public-key\" line holds no Ed25519 public key");
  }
  if (const auto* v = get("key-id")) {
    f.keyId = *v;
    if (!IsLowerHex(*v, 16))
      problem("the key id is not 16 hex digits");
    else if (p.publicKey && KeyId(*p.publicKey) != *v)
      problem("the key id does not belong to the public key");
  }
  return p;
}

}  // namespace sv::signing
