#include "regulations/Regulation.h"

namespace sv::regulations {

const char* QuantityName(Quantity q) {
  switch (q) {
    case Quantity::LAeq:
      return "LAeq";
    case Quantity::LCeq:
      return "LCeq";
    case Quantity::LZeq:
      return "LZeq";
    case Quantity::LCpeak:
      return "LCpeak";
    case Quantity::LAFmax:
      return "LAFmax";
    case Quantity::LASmax:
      return "LASmax";
  }
  return "?";
}

std::optional<Quantity> ParseQuantity(std::string_view name) {
  for (const Quantity q : kAllQuantities) {
    if (name == QuantityName(q)) return q;
  }
  return std::nullopt;
}

const char* WindowName(WindowKind w) {
  switch (w) {
    case WindowKind::Fixed:
      return "fixed";
    case WindowKind::Moving:
      return "moving";
    case WindowKind::Whole:
      return "whole";
  }
  return "?";
}

std::optional<WindowKind> ParseWindow(std::string_view name) {
  for (const WindowKind w : {WindowKind::Fixed, WindowKind::Moving, WindowKind::Whole}) {
    if (name == WindowName(w)) return w;
  }
  return std::nullopt;
}

const char* VerdictName(Verdict v) {
  switch (v) {
    case Verdict::Kept:
      return "kept";
    case Verdict::Warning:
      return "warning";
    case Verdict::Exceeded:
      return "exceeded";
    case Verdict::NoData:
      return "no data";
  }
  return "?";
}

bool IsMaximum(Quantity q) {
  return q == Quantity::LCpeak || q == Quantity::LAFmax || q == Quantity::LASmax;
}

bool TakesPeakCorrection(Quantity q) {
  return q == Quantity::LCpeak;
}

bool IsOver(double value, double level) {
  return value - level > 0.05 + 1e-9;
}

Verdict Worse(Verdict a, Verdict b) {
  auto rank = [](Verdict v) {
    switch (v) {
      case Verdict::NoData:
        return 0;
      case Verdict::Kept:
        return 1;
      case Verdict::Warning:
        return 2;
      case Verdict::Exceeded:
        return 3;
    }
    return 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

std::optional<double> LevelIn(const history::HistoryRow& r, Quantity q) {
  switch (q) {
    case Quantity::LAeq:
      return r.la;
    case Quantity::LCeq:
      return r.lc;
    case Quantity::LZeq:
      return r.lz;
    case Quantity::LCpeak:
      return r.lcpeak;
    case Quantity::LAFmax:
      return r.lafMax;
    case Quantity::LASmax:
      return r.lasMax;
  }
  return std::nullopt;
}

std::int64_t ClockWindowIndex(std::int64_t t, int offset, std::int64_t n) {
  const std::int64_t local = t + offset;
  std::int64_t k = local / n;
  if (local % n != 0 && local < 0) --k;
  return k;
}

}  // namespace sv::regulations
