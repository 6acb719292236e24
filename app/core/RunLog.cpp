#include "app/core/RunLog.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "report/TAuswertung.h"
#include "texts/LangText.h"

namespace sv {

// With decimals 1 the value is first rounded to four significant digits: 94.9496 becomes 9.495e+01
// and reaches FormatLevel as 94.95.
std::string FormatRunLevel(double v, int decimals, const FormatSettings& fs) {
  if (!std::isfinite(v)) return fmt::format("{}", v);
  if (decimals < 0) decimals = 0;
  // Significant digits first, then the decimals, as the display rounds.
  const std::string sig = fmt::format("{:.{}e}", v, decimals + 2);
  // Starting from v keeps the value usable if std::from_chars fails, as it then leaves its target
  // unchanged.
  double rounded = v;
  std::from_chars(sig.data(), sig.data() + sig.size(), rounded);
  return TAuswertung::FormatLevel(rounded, decimals, fs, true);
}

void RunLog::Clear() {
  lines_.clear();
  startLineIndex_ = 0;
  provisional_ = false;
  lastSummary_ = -1;
}

void RunLog::Note(const std::string& line) {
  if (provisional_ && startLineIndex_ >= 0 && startLineIndex_ < static_cast<int>(lines_.size())) {
    lines_.insert(lines_.begin() + startLineIndex_, line);
    ++startLineIndex_;
  } else {
    lines_.push_back(line);
  }
}

std::string RunLog::DateCommaTime(TDateTime t) const {
  return FormatShortDate(t, fs_) + ", " + FormatLongTime(t, fs_);
}

void RunLog::Begin(TDateTime start, const std::string& runName, bool fixedRaster) {
  lines_.push_back(DateTimeText(start) + GetLangText(40));
  lines_.push_back("");
  lines_.push_back(runName + ".SVM");
  lines_.push_back("***");
  if (fixedRaster) {
    startLineIndex_ = static_cast<int>(lines_.size());
    lines_.push_back(DateCommaTime(start) + " " + GetLangText(425));
  } else {
    startLineIndex_ = 0;
  }
  provisional_ = fixedRaster;
  lastSummary_ = -1;
}

void RunLog::BlockSummary(const TBlockDaten5& b, const Labels& labels, int leqLimit, int decimals,
                          bool runContinues) {
  if (!provisional_ && b.id == lastSummary_) return;
  lastSummary_ = b.id;
  if (startLineIndex_ >= 0 && startLineIndex_ < static_cast<int>(lines_.size()))
    lines_.resize(static_cast<std::size_t>(startLineIndex_));
  lines_.push_back(DateCommaTime(b.start) + " " + GetLangText(425));
  if (b.leq > 0)
    lines_.push_back(labels.leqLabel + ": " + FormatRunLevel(b.leq, decimals, fs_) + " " +
                     labels.leqUnit);
  if (b.LeqHighTime > 0)
    lines_.push_back(fmt::format("LEQ > {}dB ", leqLimit) + GetLangText(575) + " " +
                     DateTimeText(b.LeqHighTime));
  if (b.dBCMax > 0)
    lines_.push_back(DateTimeText(b.maxTime) + ": Peak " + FormatRunLevel(b.dBCMax, decimals, fs_) +
                     " " + labels.peakUnit);
  lines_.push_back(DateCommaTime(b.ende) + " " + GetLangText(426));
  lines_.push_back("***");
  provisional_ = runContinues;
  if (runContinues) {
    startLineIndex_ = static_cast<int>(lines_.size());
    lines_.push_back(DateCommaTime(b.ende) + " " + GetLangText(425));
  }
}

void RunLog::LeqHigh(int leqLimit, TDateTime since) {
  lines_.push_back(fmt::format("LEQ > {} dB ", leqLimit) + GetLangText(575) + " " +
                   DateTimeText(since));
}

void RunLog::MaximaLines(const Labels& labels, double leqKMax, TDateTime leqKMaxTime, double leqMax,
                         TDateTime leqMaxTime, int decimals) {
  auto at = [&](TDateTime t) {
    return GetLangText(118) + FormatLongTime(t, fs_) + GetLangText(119) + FormatShortDate(t, fs_);
  };
  const std::vector<std::string> six = {labels.leqKMaxLabel + GetLangText(117) +
                                            FormatRunLevel(leqKMax, decimals, fs_) + labels.leqUnit,
                                        at(leqKMaxTime),
                                        "***",
                                        labels.leqMaxLabel + GetLangText(117) +
                                            FormatRunLevel(leqMax, decimals, fs_) + labels.leqUnit,
                                        at(leqMaxTime),
                                        "***"};
  // An index of 0 means no maxima yet. After Begin on an empty log the first call appends at 4;
  // the next finds 4 + 6 = 10 lines and replaces those six, so LeqHigh notes below them stay.
  if (startLineIndex_ == 0 || startLineIndex_ + 6 > static_cast<int>(lines_.size())) {
    startLineIndex_ = static_cast<int>(lines_.size());
    lines_.insert(lines_.end(), six.begin(), six.end());
  } else {
    for (int i = 0; i < 6; ++i) lines_[static_cast<std::size_t>(startLineIndex_ + i)] = six[i];
  }
}

void RunLog::End(TDateTime stop) {
  lines_.push_back(DateTimeText(stop) + GetLangText(64));
}

}  // namespace sv
