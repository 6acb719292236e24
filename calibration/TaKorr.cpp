#include "calibration/TaKorr.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "calibration/TKalibrierung.h"
#include "calibration/TypedNumber.h"
#include "data/TDaten.h"
#include "platform/Cp1252.h"
#include "texts/LangText.h"

namespace sv::calibration {

namespace {

std::string T(int row) {
  return GetLangText(row);
}

std::string ReplaceS(std::string text, const std::string& by) {
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, by);
  return text;
}

// A factor from two amplitudes; 0 when either cannot be used.
double Factor(double num, double den) {
  if (num <= 0 || den <= 0) return 0.0;
  return 20.0 * std::log10(num / den);
}

// A number written with `decimal` as its separator (the locale's), nullopt
// when it is not one.
std::optional<double> ParseWith(const std::string& text, char decimal) {
  return ParseTypedNumber(text, decimal, false);
}

}  // namespace

bool PlaceLineAccepted(const std::string& firstLine) {
  return Utf8Length(firstLine) > 5;
}

int TaKorr::DurationOf(int stored) {
  switch (stored) {
    case 15:
    case 30:
    case 45:
    case 60:
    case 120:
      return stored;
    default:
      return 30;
  }
}

void TaKorr::SetMode(bool isDualMode, const KorrLoudestPoint& previous) {
  dualMode_ = isDualMode;
  meA_ = previous.meA;
  meC_ = previous.meC;
  meF_ = previous.meF;
  meT_ = previous.meT;
  meDauer_ = DurationOf(previous.messDauer);
  mDs_ = meDauer_;
  meVolOut_ = previous.outVol;
  meVolIn_ = previous.inVol;
  meUseTg_ = previous.useTg;
  meTgVol_ = previous.tgVol;
  // A level forgotten after a volume change (-300) starts from the bottom.
  noiseLevel_ = levelTarget_ = std::clamp(previous.tgVol, -60, 0);
  // The previous loudest point is offered only while the mixer is as it was.
  isMeSet_ = meA_ > 0 && meC_ > 0 && meF_ > 0 && meT_ > 1.0 && in_.OutVolume() == meVolOut_ &&
             in_.InVolume() == meVolIn_;
  useMeSet_ = false;
  cIndex_ = 2;
}

void TaKorr::SetCorrMode(int kMode) {
  KorrMode_ = (kMode >= 0 && kMode <= 4) ? kMode : 0;
  if (KorrMode_ == 3 && !dualMode_) KorrMode_ = 0;
}

void TaKorr::SetCorrFileName(const std::string& kFile) {
  std::error_code ec;
  if (!kFile.empty() && std::filesystem::exists(kFile, ec))
    loadFileName_ = kFile;
  else
    loadFileName_.clear();
}

std::string TaKorr::MeSetCaption(const FormatSettings& fs) const {
  if (!isMeSet_) return {};
  return ReplaceS(T(871), FormatDateTime(meT_, fs));
}

void TaKorr::SetDuration(int seconds) {
  mDs_ = DurationOf(seconds);
}

void TaKorr::SetPlaceText(bool immission, int line, const std::string& text) {
  if (line < 0 || line > 3) return;
  (immission ? placeI_ : placeE_)[static_cast<std::size_t>(line)] = Utf8Left(text, 80);
}

const std::string& TaKorr::PlaceText(bool immission, int line) const {
  return (immission ? placeI_ : placeE_)[static_cast<std::size_t>(std::clamp(line, 0, 3))];
}

void TaKorr::SetCalcText(int line, const std::string& text) {
  if (line < 0 || line > 3) return;
  calc_[static_cast<std::size_t>(line)] = Utf8Left(text, 80);
}

const std::string& TaKorr::CalcText(int line) const {
  return calc_[static_cast<std::size_t>(std::clamp(line, 0, 3))];
}

void TaKorr::SetEnteredFactors(const std::string& leq, const std::string& peak,
                               const std::string& flat, char decimal) {
  korrResA_ = ParseWith(leq, decimal).value_or(kInvalid);
  korrResC_ = ParseWith(peak, decimal).value_or(kInvalid);
  // An empty flat field is no factor; an unreadable one is invalid.
  bool blank = true;
  for (char c : flat) blank = blank && c == ' ';
  korrResF_ = blank ? 0.0 : ParseWith(flat, decimal).value_or(kInvalid);
}

void TaKorr::SetFactors(double leq, double peak, double flat) {
  korrResA_ = leq;
  korrResC_ = peak;
  korrResF_ = flat;
}

bool TaKorr::SelectFile(const std::filesystem::path& file) {
  loadFileName_ = file.string();
  dataLoaded_ = false;
  TDaten d;
  if (!d.LoadFromFile(file, true)) return false;
  KorrFileData f;
  for (int i = 0; i < 4; ++i) {
    f.immission[static_cast<std::size_t>(i)] = d.GetKorrImText(i);
    f.measurement[static_cast<std::size_t>(i)] = d.GetKorrEText(i);
  }
  f.leq = d.GetKorrLEQ();
  f.peak = d.GetKorrPeak();
  f.flat = d.GetKorrFlat();
  f.korrTyp = d.GetKorrArt();
  f.korrTime = d.GetKorrTime();
  f.vMicCalTime = d.GetVMicCalDate();
  f.event = d.GetVeranstaltung();
  f.place = d.GetORT();
  file_ = f;
  dataLoaded_ = true;
  return true;
}

std::string TaKorr::FilePanelText(const FormatSettings& fs) const {
  std::error_code ec;
  if (loadFileName_.empty() || std::filesystem::is_directory(loadFileName_, ec)) return T(589);
  if (!dataLoaded_) return T(593) + loadFileName_;
  std::string s = file_.event + "\r\n" + file_.place + "\r\n\r\n" + T(590) +
                  FormatDateTime(file_.korrTime, fs) + "\r\n\r\n" + T(591);
  for (const auto& l : file_.immission)
    if (!l.empty()) s += "\r\n" + l;
  s += "\r\n\r\n" + T(592);
  for (const auto& l : file_.measurement)
    if (!l.empty()) s += "\r\n" + l;
  return s;
}

bool TaKorr::NextVisible() const {
  if (closed_) return false;
  if (isWarnInfo_) {
    switch (warnKind_) {
      case Warn::Volume:
        return false;
      case Warn::Jump:
        return warnTicks_ >= kWarningNextTicks;
      default:
        return true;
    }
  }
  switch (cIndex_) {
    case 1:
      return PlaceOk(true);
    case 6:
    case 12:
      return PlaceOk(false);
    case 3:
      return korrResA_ > kInvalid && korrResC_ > kInvalid && korrResF_ > kInvalid;
    case 5:
      return meMeasured_ && KorrMode_ == 0;
    case 8:
      return false;
    case 13:
      return dataLoaded_;
    default:
      return true;
  }
}

void TaKorr::Go(int index) {
  cIndex_ = index;
  status_.clear();
  note_.clear();
}

void TaKorr::Next() {
  if (!NextVisible()) return;
  if (isWarnInfo_) {
    const Warn w = warnKind_;
    isWarnInfo_ = false;
    warnKind_ = Warn::None;
    if (w == Warn::Jump)
      Go(2);
    else if (w == Warn::Positive)
      Go(10);
    return;
  }
  switch (cIndex_) {
    case 2:  // way of determination
      dataLoaded_ = false;
      switch (KorrMode_) {
        case 0:
          Go(23);
          break;
        case 3:
          Go(21);
          break;
        case 4: {
          Go(13);
          // The file the factors came from last time is selected again.
          std::error_code ec;
          if (!loadFileName_.empty() && std::filesystem::is_regular_file(loadFileName_, ec))
            SelectFile(loadFileName_);
          break;
        }
        default:
          Go(1);
          break;
      }
      break;
    case 21:
      Go(23);
      break;
    case 23:
      messEnd_ = mDs_ * 10;
      if (KorrMode_ == 0 && useMeSet_) {
        // Duration and noise level of the previous measurement.
        mDs_ = meDauer_;
        messEnd_ = mDs_ * 10;
        meMeasured_ = true;
        Go(6);
      } else {
        Go(1);
      }
      break;
    case 1:
      if (KorrMode_ == 0) {
        Go(4);
        // The operator sets the noise level by ear before measuring.
        if (meUseTg_) {
          in_.PinkNoise(true);
          in_.NoiseLevel(noiseLevel_);
        }
      } else if (KorrMode_ == 1)
        Go(12);
      else if (KorrMode_ == 3)
        Go(6);
      else {  // no correction
        korrResA_ = korrResC_ = korrResF_ = 0;
        KorrDate_ = in_.Now();
        Go(10);
      }
      break;
    case 4:
      StartMeasuring(5);
      break;
    case 5:
      Go(6);
      break;
    case 6:
      if (KorrMode_ == 3)
        StartMeasuring(5);
      else
        Go(7);
      break;
    case 7:
      StartMeasuring(8);
      break;
    case 12:
      Go(3);
      break;
    case 3:
      KorrDate_ = in_.Now();
      Go(10);
      break;
    case 13:
      korrResA_ = file_.leq;
      korrResC_ = file_.peak;
      korrResF_ = file_.flat;
      KorrModeLoad_ = file_.korrTyp;
      KorrDate_ = file_.korrTime;
      VKorrDate_ = file_.vMicCalTime;
      placeI_ = file_.immission;
      placeE_ = file_.measurement;
      Go(10);
      break;
    case 10:
      if (in_.IsOutRunning()) in_.PinkNoise(false);
      closed_ = ok_ = true;
      break;
    default:
      break;
  }
}

void TaKorr::Repeat() {
  if (!RepeatVisible()) return;
  isWarnInfo_ = false;
  warnKind_ = Warn::None;
  cIndex_ = 22;
  Go(6);
}

void TaKorr::Cancel() {
  if (in_.IsOutRunning()) in_.PinkNoise(false);
  closed_ = true;
  ok_ = false;
}

void TaKorr::SetNoiseLevel(int db) {
  noiseLevel_ = levelTarget_ = std::clamp(db, -60, 0);
  if (meUseTg_) in_.NoiseLevel(noiseLevel_);
}

void TaKorr::SetLevelTarget(int db) {
  levelTarget_ = std::clamp(db, -60, 0);
}

bool TaKorr::GlideTick() {
  if (noiseLevel_ == levelTarget_) return false;
  const int target = levelTarget_;
  SetNoiseLevel(noiseLevel_ + (noiseLevel_ < target ? 1 : -1));
  levelTarget_ = target;
  return true;
}

std::vector<int> TaKorr::StepRows() const {
  switch (KorrMode_) {
    case 0:
      if (useMeSet_ && cIndex_ != 2) return {635, 880, 638, 639, 642};
      return {635, 880, 636, 637, 638, 639, 642};
    case 1:
      return {635, 636, 638, 640, 642};
    case 2:
      return {635, 636, 642};
    case 3:
      return {635, 641, 880, 636, 638, 643, 642};
    default:
      return {635, 644, 642};
  }
}

int TaKorr::StepOf(int index) const {
  int row = 635;
  switch (index) {
    case 21:
      row = 641;
      break;
    case 23:
      row = 880;
      break;
    case 1:
      row = 636;
      break;
    case 4:
    case 11:
      row = 637;
      break;
    case 5:
      row = KorrMode_ == 3 ? 643 : 637;
      break;
    case 6:
    case 12:
    case 22:
      row = 638;
      break;
    case 7:
    case 8:
      row = 639;
      break;
    case 3:
      row = 640;
      break;
    case 13:
      row = 644;
      break;
    case 10:
      row = 642;
      break;
    default:
      break;
  }
  const std::vector<int> rows = StepRows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == row) return static_cast<int>(i);
  return 0;
}

KorrView TaKorr::View(const FormatSettings& fs) const {
  KorrView v;
  for (int row : StepRows()) v.steps.push_back(T(row));
  v.currentStep = StepOf(cIndex_);
  v.nextCaption = cIndex_ == 10 && !isWarnInfo_ ? "OK" : T(562);
  auto lines = [&v](std::initializer_list<int> rows) {
    for (int r : rows) v.lines.push_back(r < 0 ? std::string() : T(r));
  };
  if (isWarnInfo_) {
    v.title = warnHeader_;
    v.lines.push_back(warnText_);
    return v;
  }
  switch (cIndex_) {
    case 2:
      v.page = KorrPage::Way;
      v.title = T(613);
      lines({618});
      break;
    case 21:
      v.title = T(597);
      lines({598, 599, 600, -1, 601, 602, -1, 603});
      break;
    case 23:
      v.page = KorrPage::Configuration;
      v.title = T(880);
      break;
    case 1:
      v.page = KorrPage::Place;
      v.title = T(636);
      lines({619, 941, 942});
      if (KorrMode_ == 3) lines({620, 621});
      lines({-1, 622});
      break;
    case 6:
    case 12:
      v.page = KorrPage::Place;
      v.placeIsImmission = false;
      v.title = T(638);
      lines({627, 628, -1, 622});
      break;
    case 4:
      v.page = meUseTg_ ? KorrPage::NoiseLevel : KorrPage::Text;
      v.title = T(582);
      lines({608, 609, -1, meUseTg_ ? 588 : 579, 584});
      break;
    case 5:
      v.page = KorrMode_ == 3 ? KorrPage::Monitor : KorrPage::Text;
      v.title = T(KorrMode_ == 3 ? 643 : 605);
      if (KorrMode_ != 3 && meMeasured_)
        lines({611, 612});
      else
        lines({606, 607});
      break;
    case 7:
      v.title = T(630);
      lines({631, 632, -1});
      if (meUseTg_)
        lines({584});
      else
        lines({633, 634, -1, 579});
      break;
    case 8:
      v.page = KorrPage::Monitor;
      v.title = T(630);
      lines({606, 607});
      break;
    case 3:
      v.page = KorrPage::Calculation;
      v.title = T(640);
      lines({623});
      break;
    case 13:
      v.page = KorrPage::File;
      v.title = T(644);
      v.lines.push_back(FilePanelText(fs));
      break;
    case 10:
      v.page = KorrPage::Result;
      v.title = T(594);
      lines({595, 596});
      break;
    default:
      break;
  }
  if (!status_.empty()) v.lines.insert(v.lines.end(), {std::string(), status_});
  if (!note_.empty()) v.lines.push_back(note_);
  return v;
}

void TaKorr::StartMeasuring(int index) {
  Go(index);
  messEnd_ = mDs_ * 10;
  messCount_ = 0;
  firstStartSampling_ = true;
  startDelay_ = 0;
  if (index == 5 && !dualMode_) {
    // The loudest point: the mixer and the noise as they are now are the
    // reference for the measuring position.
    meVolOut_ = in_.OutVolume();
    meVolIn_ = in_.InVolume();
    meTgVol_ = noiseLevel_;
    meMeasured_ = false;
    if (meUseTg_) {
      if (!in_.IsOutRunning()) in_.PinkNoise(true);
      in_.NoiseLevel(meTgVol_);
    }
  } else if (meUseTg_) {
    // The noise level of the loudest point again; the measurement starts a
    // second later.
    if (!in_.IsOutRunning()) in_.PinkNoise(true);
    noiseLevel_ = meTgVol_;
    in_.NoiseLevel(meTgVol_);
    startDelay_ = 10;
  }
  if (dualMode_) meVolOut_ = in_.OutVolume();
}

void TaKorr::StopForWarning(Warn kind, std::string header, std::string text) {
  isWarnInfo_ = true;
  warnKind_ = kind;
  warnHeader_ = std::move(header);
  warnText_ = std::move(text);
  warnTicks_ = 0;
}

void TaKorr::Tick() {
  if (closed_) return;
  if (isWarnInfo_) {
    ++warnTicks_;
    return;
  }
  if (!Measuring() || messCount_ >= messEnd_) return;
  // 1. The engine, the mixer's output and the noise must stay as they were.
  if (!in_.EngineAvailable() || in_.OutVolume() != meVolOut_ ||
      (meUseTg_ && noiseLevel_ != meTgVol_)) {
    StopForWarning(Warn::Volume, T(855), T(860));
    return;
  }
  if (startDelay_ > 0) {
    --startDelay_;
    return;
  }
  const bool two = KorrMode_ == 3;
  // 2. Waiting for a signal.
  if (firstStartSampling_) {
    const double r0 = in_.RmsSlow(false);
    bool present = r0 > AMP_THRES_START;
    latchRmsStart_ = r0;
    if (two) {
      const double r1 = in_.RmsSlow(true);
      present = present && r1 > AMP_THRES_START;
      latchRmsStart_ = r1 > 0 ? r0 / r1 : 0;
    }
    if (!present) {
      status_ = T(933);
      return;
    }
    in_.StartGetKorr();
    messCount_ = 0;
    firstStartSampling_ = false;
    status_ = ReplaceS(T(878), fmt::format("{}", messEnd_ / 10 + 1) + "s");
    return;
  }
  // 3. Stability within +-3 dB of the start.
  double now = in_.RmsSlow(false);
  if (two) {
    const double r1 = in_.RmsSlow(true);
    now = r1 > 0 ? now / r1 : 0;
  }
  const double ratio = latchRmsStart_ > 0 ? now / latchRmsStart_ : 0;
  if (ratio < AMP_JUMP_MIN || ratio > AMP_JUMP_MAX) {
    double a, c, f;
    in_.StopGetKorr(a, c, f);
    if (meUseTg_ && in_.IsOutRunning()) in_.PinkNoise(false);
    StopForWarning(Warn::Jump, T(940), T(934));
    return;
  }
  // 4. Count and show.
  ++messCount_;
  if (messCount_ < messEnd_) {
    status_ = ReplaceS(T(878), fmt::format("{}", (messEnd_ - messCount_) / 10 + 1) + "s");
    if (cIndex_ == 8 || two) {
      double a, c, f;
      in_.GetKorrVal(a, c, f);
      if (two) {
        double ra, rc, rf;
        in_.GetKorrVgl(ra, rc, rf);
        zrA_ = a > 0 ? ra / a : 0;
        zrC_ = c > 0 ? rc / c : 0;
        zrF_ = f > 0 ? rf / f : 0;
      } else {
        zrA_ = a > 0 ? meA_ / a : 0;
        zrC_ = c > 0 ? meC_ / c : 0;
        zrF_ = f > 0 ? meF_ / f : 0;
      }
    }
    return;
  }
  Complete();
}

void TaKorr::Complete() {
  status_ = T(879);
  double a = 0, c = 0, f = 0;
  in_.StopGetKorr(a, c, f);
  if (KorrMode_ == 3) {
    meA_ = a;
    meC_ = c;
    meF_ = f;
    if (meUseTg_ && in_.IsOutRunning()) in_.PinkNoise(false);
    in_.GetKorrVgl(aDirectV_, cDirectV_, fDirectV_);
    const double div = in_.KalDiv();
    korrResA_ = (aDirectV_ > 0 && meA_ > 0) ? Factor(aDirectV_, meA_) + div : 0.0;
    korrResC_ = (cDirectV_ > 0 && meC_ > 0) ? Factor(cDirectV_, meC_) + div : 0.0;
    korrResF_ = (fDirectV_ > 0 && meF_ > 0) ? Factor(fDirectV_, meF_) + div : 0.0;
    KorrDate_ = in_.Now();
    PositiveCheck();
    return;
  }
  if (cIndex_ == 5) {
    meA_ = a;
    meC_ = c;
    meF_ = f;
    meT_ = in_.Now();
    meDauer_ = mDs_;
    meMeasured_ = true;
    if (meUseTg_) {
      in_.NoiseLevel(-90);
      note_ = T(787);
    } else {
      note_ = T(788);
    }
    return;
  }
  // The measuring position.
  if (!in_.EngineAvailable()) a = c = f = -1.0;
  aMess_ = a;
  cMess_ = c;
  fMess_ = f;
  if (aMess_ <= 0 || cMess_ <= 0 || fMess_ <= 0) note_ = T(789);
  korrResA_ = Factor(meA_, aMess_);
  korrResC_ = Factor(meC_, cMess_);
  korrResF_ = Factor(meF_, fMess_);
  KorrDate_ = in_.Now();
  if (in_.IsOutRunning()) in_.NoiseLevel(-90);
  PositiveCheck();
}

void TaKorr::PositiveCheck() {
  if (korrResC_ <= 1 && korrResA_ <= 1) {
    Go(10);
    return;
  }
  std::string text;
  if (korrResC_ > 0) text += T(580) + ": " + FormatKalNumber(korrResC_, 1) + "dB\r\n";
  if (korrResA_ > 0) text += T(581) + ": " + FormatKalNumber(korrResA_, 1) + "dB\r\n";
  text += T(785);
  StopForWarning(Warn::Positive, T(786), text);
}

KorrLoudestPoint TaKorr::GetMeParameter() const {
  KorrLoudestPoint p;
  p.meA = meA_;
  p.meC = meC_;
  p.meF = meF_;
  p.meT = meT_;
  p.messDauer = meDauer_;
  p.outVol = meVolOut_;
  p.inVol = meVolIn_;
  p.useTg = meUseTg_;
  p.tgVol = meTgVol_;
  return p;
}

std::array<double, 3> TaKorr::LiveFactors() const {
  const double div = KorrMode_ == 3 ? in_.KalDiv() : 0.0;
  auto db = [div](double r) { return r > 0 ? 20.0 * std::log10(r) + div : 0.0; };
  return {db(zrA_), db(zrC_), db(zrF_)};
}

KorrColour TaKorr::RatioColour(double ratio) {
  if (ratio > AMP_THRES_HIGH || ratio < AMP_THRES_MIN) return KorrColour::Red;
  if (ratio < AMP_THRES_LOW) return KorrColour::Green;
  return KorrColour::Yellow;
}

std::array<KorrColour, 3> TaKorr::LiveColours() const {
  return {RatioColour(zrA_), RatioColour(zrC_), RatioColour(zrF_)};
}

KorrColour TaKorr::FactorColour(double db) {
  if (db > 0.95 || db < -25) return KorrColour::Red;
  if (db >= -0.95) return KorrColour::Yellow;
  return KorrColour::Green;
}

void StoreCorrection(const TaKorr& k, TDaten& record, TDateTime now) {
  if (!k.Ok()) return;
  for (int i = 0; i < 4; ++i) {
    record.SetKorrImText(k.PlaceText(true, i), i);
    record.SetKorrEText(k.PlaceText(false, i), i);
    record.SetKorrCalcText(k.CalcText(i), i);
  }
  record.SetKorrArt(k.GetCorrMode());
  if (k.DataLoaded()) {
    record.SetCopyMode(record.GetCopyMode() | 2);
    record.SetCopyKorFrom(k.GetCorrFileName());
    record.SetVMicCalTime(k.GetVKorrDate());
    record.SetKorrTime(k.GetCorrDate());
  } else {
    record.SetKorrTime(now);
    record.SetCopyKorFrom("");
    record.SetCopyMode(record.GetCopyMode() & ~2);
  }
  record.SetKorrPeak(k.GetCorrC());
  record.SetKorrLEQ(k.GetCorrA());
  record.SetKorrFlat(k.GetCorrF());
}

}  // namespace sv::calibration
