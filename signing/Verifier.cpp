#include "signing/Verifier.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <exception>

#include "data/FileAccess.h"
#include "signing/Encoding.h"
#include "signing/HashChain.h"
#include "signing/IsoTime.h"
#include "signing/MeasurementImage.h"
#include "signing/Sidecar.h"

namespace sv::signing {
namespace {

// Which failure decides the exit code: the first of these that applies.
int Precedence(int code) {
  switch (code) {
    case kVerifyUnsigned:
      return 0;
    case kVerifySignature:
      return 1;
    case kVerifyChanged:
      return 2;
    case kVerifyWitness:
      return 3;
    default:
      return 4;
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Short(const std::string& hex) {
  return hex.substr(0, 16);
}

class Report {
 public:
  explicit Report(VerifyReport& r) : r_(r) {}
  void Ok(const std::string& name, std::string text) {
    r_.lines.push_back({name, std::move(text), true});
  }
  void Bad(const std::string& name, std::string text, int code, std::string verdict) {
    r_.lines.push_back({name, std::move(text), false});
    Fail(code, std::move(verdict));
  }
  void Fail(int code, std::string verdict) {
    if (!failed_ || Precedence(code) < Precedence(r_.exitCode)) {
      r_.exitCode = code;
      r_.verdict = std::move(verdict);
      failed_ = true;
    }
  }
  void Finish() {
    if (!failed_) {
      r_.exitCode = kVerifyIntact;
      r_.verdict = "intact";
    }
    r_.lines.push_back({"verdict", r_.verdict, !failed_});
  }

 private:
  VerifyReport& r_;
  bool failed_ = false;
};

}  // namespace

const char* HistoryStateName(VerifyReport::History h) {
  switch (h) {
    case VerifyReport::History::None:
      return "none";
    case VerifyReport::History::Matches:
      return "matches";
    case VerifyReport::History::Differs:
      return "differs";
    case VerifyReport::History::Missing:
      return "missing";
    case VerifyReport::History::Unsigned:
      return "unsigned";
    case VerifyReport::History::Unreadable:
      return "unreadable";
  }
  return "";
}

VerifyReport VerifyMeasurementFile(const VerifyOptions& o) {
  VerifyReport r;
  Report out(r);
  r.sidecar = SidecarPath(o.file);
  try {
    // The file itself, read once for its hash and its chain.
    const FileBytes bytes = ReadWholeFile(o.file, kMaxMeasurementFileSize);
    r.fileReadable = bytes.ok();
    std::optional<MeasurementImage> image;
    std::string unreadable;
    if (bytes.ok()) {
      r.fileSize = bytes->size();
      r.fileSha256 = ToHex(Sha256(std::span<const std::uint8_t>(*bytes)));
      auto read = ReadMeasurementImage(bytes.value());
      if (read)
        image = std::move(*read);
      else
        unreadable = read.error();
    } else {
      unreadable = bytes.error();
    }
    auto calibration = [&] {
      if (!image) return;
      r.drift = JudgeCalibrationDrift(*image->record);
      r.driftSentence = DriftSentence(*r.drift, o.language, o.format);
      out.Ok("calibration", r.driftSentence);
    };

    std::error_code ec;
    if (!std::filesystem::exists(r.sidecar, ec)) {
      out.Bad("signature file", fmt::format("none: \"{}\" does not exist", r.sidecar.string()),
              kVerifyUnsigned,
              fmt::format("not signed: there is no signature file \"{}\"", r.sidecar.string()));
      calibration();
      out.Finish();
      return r;
    }
    const FileBytes sigBytes = ReadWholeFile(r.sidecar, 64 * 1024);
    if (!sigBytes.ok()) {
      out.Bad("signature file", sigBytes.error(), kVerifySignature,
              "the signature file cannot be read");
      calibration();
      out.Finish();
      return r;
    }
    const ParsedSidecar p = ParseSidecar(
        std::string_view(reinterpret_cast<const char*>(sigBytes->data()), sigBytes->size()));
    const SidecarFields& f = p.fields;

    // Origin.
    if (p.originKnown) r.origin = OriginText(f.origin);
    out.Ok("origin", r.origin ? *r.origin : std::string("unknown (no valid \"origin\" line)"));

    // File hash.
    r.signedFileSha256 = f.fileSha256;
    r.signedFileSize = f.fileSize;
    r.nameAtSigning = f.file;
    const std::string name = o.file.filename().string();
    r.renamed = !f.file.empty() && f.file != name;
    if (!r.fileReadable) {
      out.Bad("file hash", fmt::format("the file cannot be read: {}", bytes.error()),
              kVerifyChanged, "the signed file cannot be read");
    } else if (r.fileSha256 == f.fileSha256 && r.fileSize == f.fileSize) {
      r.fileMatches = true;
      out.Ok("file hash", fmt::format("matches the signed SHA-256 ({} bytes)", r.fileSize));
    } else if (r.renamed) {
      out.Bad("file hash",
              fmt::format("differs from the signed SHA-256 of \"{}\": the signature file "
                          "belongs to another file, or the file was changed after signing ({} "
                          "bytes now, {} signed)",
                          f.file, r.fileSize, f.fileSize),
              kVerifyChanged, "the file differs from the file that was signed");
    } else {
      out.Bad("file hash",
              fmt::format("differs from the signed SHA-256: the file was changed after signing "
                          "({} bytes now, {} signed)",
                          r.fileSize, f.fileSize),
              kVerifyChanged, "the file was changed after signing");
    }

    // History.
    const std::filesystem::path history = HistoryPath(o.file);
    const bool historyThere = std::filesystem::exists(history, ec);
    r.signedHistorySha256 = f.historySha256;
    const std::string hname = history.filename().string();
    if (!historyThere && !f.historySha256) {
      r.history = VerifyReport::History::None;
      out.Ok("history hash", "no history");
    } else if (!historyThere) {
      r.history = VerifyReport::History::Missing;
      out.Bad("history hash",
              fmt::format("MISSING: the signed history \"{}\" is not beside the file", hname),
              kVerifyChanged, "the signed history is missing");
    } else if (auto d = DigestFile(history); !d) {
      r.history = VerifyReport::History::Unreadable;
      out.Bad("history hash", d.error(), kVerifyChanged, "the history cannot be read");
    } else {
      r.historySha256 = ToHex(d->sha256);
      if (!f.historySha256) {
        r.history = VerifyReport::History::Unsigned;
        out.Bad(
            "history hash",
            fmt::format("UNSIGNED: \"{}\" lies beside the file but was not signed with it", hname),
            kVerifyChanged, "an unsigned history lies beside the file");
      } else if (*r.historySha256 == *f.historySha256) {
        r.history = VerifyReport::History::Matches;
        out.Ok("history hash", fmt::format("matches the signed SHA-256 of \"{}\"", hname));
      } else {
        r.history = VerifyReport::History::Differs;
        out.Bad("history hash",
                fmt::format("differs from the signed SHA-256: the history \"{}\" was changed "
                            "after signing",
                            hname),
                kVerifyChanged, "the history was changed after signing");
      }
    }

    // Signature.
    if (p.publicKey)
      r.keyId = KeyId(*p.publicKey);
    else
      r.keyId = f.keyId;
    const bool valid =
        p.signature && p.publicKey &&
        VerifySignature(
            *p.publicKey,
            std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(p.signedPart.data()), p.signedPart.size()),
            *p.signature);
    if (!valid) {
      std::string why = "the signature does not match the signature file's lines";
      if (!p.signature || !p.publicKey) why = p.problems.empty() ? why : p.problems.front();
      out.Bad("signature",
              fmt::format("INVALID: the sidecar or the file was altered after signing ({})", why),
              kVerifySignature,
              "the signature is invalid: the sidecar or the file was altered after signing");
    } else if (!p.wellFormed()) {
      out.Bad("signature",
              fmt::format("valid, key id {}, but the signature file is damaged: {}", r.keyId,
                          p.problems.front()),
              kVerifySignature, "the signature file is damaged");
    } else {
      r.signatureValid = true;
      std::string text = fmt::format("valid, key id {}", r.keyId);
      bool expected = true;
      std::string expectedText;
      if (o.expectedKeyId) {
        expected = Lower(*o.expectedKeyId) == r.keyId;
        expectedText = Lower(*o.expectedKeyId);
      } else if (o.expectedKey) {
        expected = *o.expectedKey == *p.publicKey;
        expectedText = KeyId(*o.expectedKey);
      }
      if (o.expectedKeyId || o.expectedKey) {
        r.expectedKeyMatches = expected;
        if (expected) {
          out.Ok("signature", text + ", the expected key");
        } else {
          out.Bad("signature", text + fmt::format(", NOT the expected key {}", expectedText),
                  kVerifySignature,
                  fmt::format("signed with key {}, not with the expected key {}", r.keyId,
                              expectedText));
        }
      } else {
        out.Ok("signature", text);
      }
    }

    // The chain, against the signed head and the witnesses.
    r.signedChainCount = f.chainCount;
    r.signedChainHead = f.chainHead;
    if (!image) {
      out.Bad("chain", fmt::format("cannot be recomputed: {}", unreadable), kVerifyChanged,
              "the chain cannot be recomputed from the file");
    } else {
      const ChainResult chain = ComputeChain(image->chain);
      r.chainComputed = true;
      r.chainCount = chain.count();
      r.chainHead = ToHex(chain.head());
      r.chainMatchesSigned = r.chainCount == f.chainCount && r.chainHead == f.chainHead;
      const std::string now = fmt::format("{} records, head {}", r.chainCount, Short(r.chainHead));
      if (r.chainMatchesSigned) {
        out.Ok("chain", now + ": matches the signed head");
      } else {
        out.Bad("chain",
                fmt::format("{}: DIFFERS from the signed head ({} records, head {}): records "
                            "were changed, added or removed after signing",
                            now, f.chainCount, Short(f.chainHead)),
                kVerifyChanged, "the chain differs from the signed head");
      }
      for (const WitnessLine& w : o.witness) {
        VerifyReport::Witness rw;
        rw.line = w.line;
        rw.i = w.i;
        rw.head = w.head;
        const std::string label = fmt::format("witness line {}", w.line);
        if (w.i > chain.count()) {
          r.witness.push_back(rw);
          out.Bad(label,
                  fmt::format("i = {}: the file's chain has only {} records", w.i, chain.count()),
                  kVerifyWitness,
                  fmt::format("the chain differs from witness line {} (i = {}): the file holds "
                              "only {} records",
                              w.line, w.i, chain.count()));
          continue;
        }
        const std::string have = ToHex(chain.At(w.i));
        rw.matches = have.compare(0, w.head.size(), w.head) == 0;
        std::string when;
        if (w.i > 0) {
          rw.recordTime = chain.order[static_cast<std::size_t>(w.i - 1)].time;
          const std::string iso = FormatIsoLocal(*rw.recordTime);
          when = iso.empty() ? " (its time stamp is damaged)" : " at " + iso;
        }
        r.witness.push_back(rw);
        if (rw.matches) {
          out.Ok(label, fmt::format("i = {}: matches", w.i));
        } else {
          out.Bad(label,
                  fmt::format("i = {}: DIFFERS (the file gives {}, the witness {}): record {}{} "
                              "or one before it is not what was witnessed",
                              w.i, have.substr(0, w.head.size()), w.head, w.i, when),
                  kVerifyWitness,
                  fmt::format("the chain differs from witness line {}: i = {}, record {}{}", w.line,
                              w.i, w.i, when));
        }
      }
    }

    // The name, the time of signing.
    if (r.renamed)
      out.Ok("name at signing",
             fmt::format("\"{}\" (renamed since; a rename is no change)", f.file));
    r.runEnd = f.runEnd;
    r.signedAt = f.signedAt;
    const auto end = ParseIsoUtc(f.runEnd);
    const auto at = ParseIsoUtc(f.signedAt);
    if (end && at) {
      r.signedAfterSeconds = (*at - *end) * kSecondsPerDay;
      out.Ok("signed", fmt::format("{} after the run's end (run end {}, signed {})",
                                   FormatSpan(*r.signedAfterSeconds), f.runEnd, f.signedAt));
    } else {
      out.Ok("signed",
             fmt::format("at {}; the run's end is unknown",
                         f.signedAt.empty() ? std::string("an unknown time") : f.signedAt));
    }
    calibration();
  } catch (const std::exception& e) {
    out.Bad("check", e.what(), kVerifyChanged, std::string("the check failed: ") + e.what());
  }
  out.Finish();
  return r;
}

}  // namespace sv::signing
