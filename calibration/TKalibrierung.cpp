#include "calibration/TKalibrierung.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "calibration/TypedNumber.h"
#include "platform/Cp1252.h"
#include "texts/LangText.h"

namespace sv::calibration {

namespace {

// q = 3 / log10(2): the 3-dB exchange of the Leq energies.
const double kQ = 3.0 / std::log10(2.0);

std::string T(int row) {
  return GetLangText(row);
}

std::string ReplaceS(std::string text, const std::string& by) {
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, by);
  return text;
}

}  // namespace

std::string FormatKalNumber(double v, int decimals) {
  std::string s = fmt::format("{:.{}f}", v, decimals);
  if (s == "-0" || s == "-0.0" || s == "-0.00") s.erase(0, 1);
  if (CurrentLanguage() == kLangGerman)
    for (char& c : s)
      if (c == '.') c = ',';
  return s;
}

std::optional<double> ParseKalNumber(const std::string& text) {
  return ParseTypedNumber(text, '.', true);
}

void TKalibrierung::SetMode(const KalSetup& setup) {
  calMode_ = setup.calMode == 1 ? 1 : 0;
  Kal_Pos_ = setup.kalPos == 2 ? 2 : 1;
  Berechnungs_art_ = setup.calArt == 1 ? 1 : 0;
  // The comparison stays offered for a record that already uses it.
  enableVgl_ = setup.comparisonOption || setup.calArt == 1;
  KalM_ = calResM_ = Last_Result_ = setup.lastM;
  KalR_ = calResR_ = setup.lastR;
  Cal_Time_M_ = setup.lastMTime;
  Cal_Time_R_ = setup.lastRTime;
  refVal_ = oldKalRef_ = setup.refVal;
  refValOk_ = true;
  highestLimit_ = setup.highestLimit;
  calText_ = setup.calText;
  KalMode_ = 1;
  KalMic_ = 1;
  MicCalGood_ = false;
  outcome_ = KalOutcome::Open;
  ShowPage(Kal_Pos_ == 1 && MethodOffered() ? KalPage::Method : KalPage::Description);
}

void TKalibrierung::SetMicChoice(int choice) {
  if (calMode_ != 1) return;
  if (choice == 0) {
    KalMode_ = 2;
    KalMic_ = 1;
  } else {
    KalMode_ = 1;
    KalMic_ = choice == 2 ? 2 : 1;
  }
}

void TKalibrierung::SetCalText(int line, const std::string& text) {
  if (line < 0 || line > 1) return;
  calText_[static_cast<std::size_t>(line)] = Utf8Left(text, 60);
}

const std::string& TKalibrierung::GetCalText(int line) const {
  return calText_[line == 1 ? 1 : 0];
}

bool TKalibrierung::SetRefValText(const std::string& text) {
  const auto v = ParseKalNumber(text);
  refValOk_ = v.has_value();
  if (v) refVal_ = *v;
  return refValOk_;
}

bool TKalibrierung::RefValAccepted() const {
  if (!refValOk_) return false;
  const double high = Berechnungs_art_ == 1 ? 120.0 : 140.0;
  return refVal_ >= 70.0 && refVal_ <= high;
}

int TKalibrierung::GetProz() const {
  if (page_ != KalPage::Measuring) return -1;
  return tick_ * 100 / kMeasureTicks;
}

int TKalibrierung::GetMicId() const {
  switch (page_) {
    case KalPage::Preparation:
    case KalPage::LiveLevel:
    case KalPage::Measuring:
    case KalPage::Warning:
    case KalPage::Result:
      return KalMic_;
    default:
      return 0;
  }
}

void TKalibrierung::ShowPage(KalPage p) {
  // Every page change stops the timers: a tick belongs to one page only.
  page_ = p;
  tick_ = 0;
}

bool TKalibrierung::RightVisible() const {
  switch (page_) {
    case KalPage::Method:
    case KalPage::Description:
    case KalPage::Preparation:
      return true;
    case KalPage::Nominal:
    case KalPage::Reference:
      return RefValAccepted();
    case KalPage::LiveLevel:
      return live_.readings >= kLiveReadingsForNext;
    case KalPage::Warning:
      return warnungOk_;
    case KalPage::Result:
      return true;
    default:
      return false;
  }
}

int TKalibrierung::RightCaption() const {
  switch (page_) {
    case KalPage::Preparation:
      return 561;
    case KalPage::Result:
      return (KalMic_ == 1 && KalMode_ == 2) ? 562 : 939;
    default:
      return 562;
  }
}

bool TKalibrierung::MiddleVisible() const {
  return page_ == KalPage::Warning || page_ == KalPage::Result;
}

int TKalibrierung::MiddleCaption() const {
  return 938;
}

void TKalibrierung::RightButton() {
  if (!RightVisible()) return;
  switch (page_) {
    case KalPage::Method:
      ShowPage(KalPage::Description);
      break;
    case KalPage::Description:
      ShowPage(Berechnungs_art_ == 1 ? KalPage::Reference : KalPage::Nominal);
      break;
    case KalPage::Nominal:
    case KalPage::Reference:
      ShowPage(KalPage::Preparation);
      break;
    case KalPage::Preparation:
      StartLiveLevel();
      break;
    case KalPage::LiveLevel:
      StartMeasuring();
      break;
    case KalPage::Warning:
      ShowPage(KalPage::Result);
      break;
    case KalPage::Result:
      Apply();
      break;
    default:
      break;
  }
}

void TKalibrierung::MiddleButton() {
  if (MiddleVisible()) ShowPage(KalPage::Preparation);
}

void TKalibrierung::ControlKal(int cMode) {
  if (page_ == KalPage::Closed) return;
  switch (cMode) {
    case 0:
      outcome_ = KalOutcome::Cancel;
      ShowPage(KalPage::Closed);
      break;
    case 1:
      if (page_ == KalPage::Preparation) StartLiveLevel();
      break;
    case 3:
      if (page_ == KalPage::Result) Apply();
      break;
    case 4:
      MiddleButton();
      break;
    case 5:
      RightButton();
      break;
    case 6:
      outcome_ = KalOutcome::Ok;
      ShowPage(KalPage::Closed);
      break;
    default:
      break;
  }
}

void TKalibrierung::StartLiveLevel() {
  ShowPage(KalPage::LiveLevel);
  live_ = {};
  aClatch_ = {};
  clpos_ = 0;
  (void)in_.Peak(KalMic_);  // a peak held from before belongs to no reading
}

double TKalibrierung::MaximumLevel() const {
  if (page_ == KalPage::Measuring && iCCounter_ > 0 && cLatch_ > 0)
    return refVal_ - 10.0 * std::log10(cLatch_ / iCCounter_);
  if (page_ == KalPage::LiveLevel || page_ == KalPage::Measuring)
    return live_.valid ? live_.display : 0.0;
  return resultMeasured_ ? ResultMaxLevel() : 0.0;
}

void TKalibrierung::StartMeasuring() {
  resultMeasured_ = false;
  ShowPage(KalPage::Measuring);
  volRef_ = in_.CaptureVolume();
  cLatch_ = lLatch_ = 0;
  iCCounter_ = iACounter_ = 0;
}

void TKalibrierung::Tick() {
  if (page_ == KalPage::LiveLevel) LiveTick();
  if (page_ == KalPage::Measuring) MeasureTick();
}

void TKalibrierung::LiveTick() {
  const double p = in_.Peak(KalMic_);
  aClatch_[static_cast<std::size_t>(clpos_ % 2)] = p * p;
  ++clpos_;
  KalLiveLevel& l = live_;
  ++l.readings;
  if (clpos_ < 2) return;
  const double mean = (aClatch_[0] + aClatch_[1]) / 2;
  l.valid = true;
  l.dbfs = mean > 0 ? 10.0 * std::log10(mean) : -200.0;
  l.display = refVal_ - l.dbfs;
  l.lowInput = l.dbfs < kLowInputDb;
  const double e = l.display;
  if (l.lowInput)
    l.barStep = 1;
  else if (e < 120)
    l.barStep = 2;
  else if (e < 130)
    l.barStep = 3;
  else if (e < 136)
    l.barStep = 4;
  else if (e < 141)
    l.barStep = 5;
  else
    l.barStep = 6;
  const double rms = in_.RmsSlow(KalMic_);
  l.crest = rms > 0 ? l.dbfs - 20.0 * std::log10(rms) : 0.0;
  crestVal_ = l.crest;
}

void TKalibrierung::MeasureTick() {
  ++tick_;
  // 1. The input volume must stay as it was when the measurement began.
  if (in_.CaptureVolume() != volRef_) {
    ShowWarning(T(855), T(856), false);
    return;
  }
  // 2.-4. Settle, then hold the slow RMS within +-1.5 dB.
  const double s = in_.RmsSlow(KalMic_);
  // The peak is read every tick so that each reading holds 250 ms only.
  const double p = in_.Peak(KalMic_);
  if (tick_ <= kSettleTicks) {
    lowLimit_ = s / limitFactor;
    highLimit_ = s * limitFactor;
    cLatch_ = 0;
    iCCounter_ = 0;
  } else {
    if (s < lowLimit_ || s > highLimit_) {
      ShowWarning(T(940), T(935), false);
      return;
    }
    cLatch_ += p * p;
    ++iCCounter_;
    if (tick_ < kLeqFromTick) {
      lLatch_ = 0;
      iACounter_ = 0;
    } else {
      const double e = in_.CalLeqEnergy(KalMic_);
      lLatch_ += e * e;
      ++iACounter_;
    }
  }
  if (tick_ >= kMeasureTicks) FinishMeasuring();
}

void TKalibrierung::FinishMeasuring() {
  const double peak =
      iCCounter_ > 0 && cLatch_ > 0 ? 10.0 * std::log10(cLatch_ / iCCounter_) : -200.0;
  const double leq =
      iACounter_ > 0 && lLatch_ > 0 ? kQ * std::log10(std::sqrt(lLatch_ / iACounter_)) : -200.0;
  const double cal = refVal_ - leq;
  const double maxLevel = refVal_ - peak;
  crestVal_ = peak - leq;
  maxDb_ = cal;
  resultMeasured_ = true;
  if (KalMic_ == 2) {
    messValR_ = leq;
    cMessR_ = peak;
    calResR_ = cal;
    maxDBCR_ = maxLevel;
  } else {
    messValM_ = leq;
    cMessM_ = peak;
    calResM_ = cal;
    maxDBCM_ = maxLevel;
  }
  const std::string crest = FormatKalNumber(crestVal_, 1);
  if (Kal_Pos_ == 1 && KalMic_ == 1 && maxLevel < highestLimit_) {
    ShowWarning(T(559),
                T(560) + FormatKalNumber(std::round(maxLevel), 0) + " dB" + "\r\n" +
                    ReplaceS(T(558), FormatKalNumber(std::round(highestLimit_), 0)) + "\r\n\r\n" +
                    T(528) + crest,
                true);
    return;
  }
  if (Kal_Pos_ == 2 && std::abs(cal - Last_Result_) > 1.0) {
    ShowWarning(T(556),
                T(557) + " " + FormatKalNumber(std::abs(cal - Last_Result_), 1) + " dB. " + "\r\n" +
                    T(528) + crest,
                true);
    return;
  }
  ShowPage(KalPage::Result);
}

void TKalibrierung::ShowWarning(std::string header, std::string text, bool usable) {
  warnungHeader_ = std::move(header);
  warnungText_ = std::move(text);
  warnungOk_ = usable;
  ShowPage(KalPage::Warning);
}

std::string TKalibrierung::ResultText() const {
  const bool next = KalMic_ == 1 && KalMode_ == 2;
  return T(527) + FormatKalNumber(std::round(ResultMaxLevel()), 0) + "dB.\r\n" + T(528) +
         FormatKalNumber(crestVal_, 1) + " dB.\r\n" + T(529) + "\r\n\r\n" +
         (next ? T(530) + "\r\n" + T(531) : T(532) + "\r\n" + T(533));
}

void TKalibrierung::Apply() {
  const TDateTime now = in_.Now();
  if (KalMic_ == 1) {
    KalM_ = calResM_;
    Cal_Time_M_ = now;
    if (KalMode_ == 2) {
      // The reference microphone follows; the measurement microphone's
      // value is kept even if that one is cancelled.
      MicCalGood_ = true;
      KalMic_ = 2;
      ShowPage(KalPage::Preparation);
      return;
    }
  } else {
    KalR_ = calResR_;
    Cal_Time_R_ = now;
  }
  outcome_ = KalOutcome::Ok;
  ShowPage(KalPage::Closed);
}

KalView TKalibrierung::View() const {
  KalView v;
  const bool mR = KalMic_ == 2 && page_ != KalPage::Method && page_ != KalPage::Description &&
                  page_ != KalPage::Nominal && page_ != KalPage::Reference;
  const bool comparison = Berechnungs_art_ == 1;
  const std::string nl = "\r\n";
  switch (page_) {
    case KalPage::Method:
      v.title = T(492);
      v.methodChoice = enableVgl_;
      v.micChoice = calMode_ == 1;
      break;
    case KalPage::Description:
      v.title = T(KalMic_ == 2 && KalMode_ == 1 ? 517 : 516);
      v.body = T(552);
      v.description = true;
      v.descriptionRow = comparison ? 515 : 514;
      break;
    case KalPage::Nominal:
      v.title = T(537);
      v.body = T(553) + nl + T(554);
      v.reference = true;
      v.referenceRow = 494;
      v.referenceOffers = true;
      break;
    case KalPage::Reference:
      v.title = T(495);
      v.body = T(544);
      v.reference = true;
      v.referenceRow = 543;
      break;
    case KalPage::Preparation:
      v.title = T(mR ? 498 : 496);
      if (comparison)
        v.body = T(mR ? 519 : 518) + " " + T(520) + nl + T(521) + nl + nl + T(526);
      else
        v.body = T(mR ? 524 : 525) + nl + T(522) + nl + T(523) + nl + nl + T(526);
      break;
    case KalPage::LiveLevel:
      v.title = T(mR ? 498 : 496);
      v.level = true;
      v.barStep = live_.valid ? live_.barStep : 0;
      if (live_.valid && live_.lowInput) {
        v.levelText = "---";
        v.body = T(604) + nl + T(comparison ? 511 : 512);
      } else if (live_.valid) {
        v.levelText = FormatKalNumber(std::round(live_.display), 0) + " dB";
        v.body = T(915) + ": " + FormatKalNumber(live_.crest, 1);
      }
      break;
    case KalPage::Measuring:
      v.title = T(MeasuringLabel());
      v.progress = true;
      break;
    case KalPage::Warning:
      v.title = warnungHeader_;
      v.body = warnungText_;
      break;
    case KalPage::Result:
      v.title = T(mR ? 517 : 516);
      v.body = ResultText();
      break;
    case KalPage::Closed:
      break;
  }
  return v;
}

std::string TKalibrierung::GetInfoText() const {
  if (page_ == KalPage::Warning) return warnungHeader_ + "\r\n" + warnungText_;
  if (page_ == KalPage::Result) return ResultText();
  return {};
}

int TKalibrierung::RemoteState() const {
  switch (page_) {
    case KalPage::LiveLevel:
      return kKalLiveLevel;
    case KalPage::Measuring:
      return kKalMeasuring;
    case KalPage::Result:
      return kKalResult;
    case KalPage::Warning:
      return warnungOk_ ? kKalWarningUsable : kKalWarning;
    default:
      return Berechnungs_art_ == 1 ? kKalWaitComparison : kKalWaitCalibrator;
  }
}

}  // namespace sv::calibration
