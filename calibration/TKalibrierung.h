#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/TDateTime.h"

namespace sv::calibration {

// What the level calibration reads from the level engine, on the main
// thread. The session gives the live engine, tests a scripted one.
class CalibrationInputs {
 public:
  virtual ~CalibrationInputs() = default;
  // Linear full-scale peak amplitude of microphone `mic` (1 measurement,
  // 2 reference) since the previous call (read and reset).
  virtual double Peak(int mic) = 0;
  // Linear slow RMS of the microphone.
  virtual double RmsSlow(int mic) = 0;
  // The short-window Leq energy of the microphone (no offsets).
  virtual double CalLeqEnergy(int mic) = 0;
  // The core-audio capture volume; nullopt for the other audio modes.
  virtual std::optional<int> CaptureVolume() = 0;
  // Local time.
  virtual TDateTime Now() = 0;
};

// The wizard's pages.
enum class KalPage {
  Method,       // calibrator or comparison (and which microphones)
  Description,  // the two description lines
  Nominal,      // calibrator: the nominal level
  Reference,    // comparison: the meter's reading
  Preparation,  // instructions before the live level
  LiveLevel,    // the level is shown; the measurement may start
  Measuring,    // 80 ticks of 250 ms
  Warning,      // a check failed (see WarningUsable)
  Result,       // the result of one microphone
  Closed,       // the wizard has ended (see Outcome)
};

enum class KalOutcome { Open, Ok, Cancel };

// The states the web page shows (the argument of the calibration step
// message).
inline constexpr int kKalWaitCalibrator = 0;
inline constexpr int kKalLiveLevel = 1;
inline constexpr int kKalMeasuring = 2;
inline constexpr int kKalResult = 3;
inline constexpr int kKalWarning = 4;
inline constexpr int kKalWarningUsable = 5;
inline constexpr int kKalWaitComparison = 6;

// What SetMode hands the wizard.
struct KalSetup {
  int calMode = 0;                // 0 one microphone, 1 two microphones
  int kalPos = 1;                 // 1 before a measurement, 2 after
  int calArt = 0;                 // the record's method: 0 calibrator, 1 comparison
  bool comparisonOption = false;  // the options offer the comparison method
  double lastM = 0;               // the measurement microphone's last value
  TDateTime lastMTime = 0;
  double lastR = 0;  // the reference microphone's last value
  TDateTime lastRTime = 0;
  double refVal = 94.0;                // the stored reference level
  double highestLimit = 0;             // the largest of the preset's three limits, dB
  std::array<std::string, 2> calText;  // the record's description lines
};

// The live level display (every 250 ms while the level is shown).
struct KalLiveLevel {
  bool valid = false;     // two readings were taken
  bool lowInput = false;  // below -60 dB re full scale
  double dbfs = 0;        // d
  double display = 0;     // refVal - d
  int barStep = 1;        // 1 red (low input), 2, 3 red, 4 yellow, 5, 6 green
  double crest = 0;       // d - slow RMS level
  int readings = 0;
};

// What the window shows of the current page.
struct KalView {
  std::string title;
  std::string body;
  bool methodChoice = false;     // calibrator or comparison
  bool micChoice = false;        // which microphones (two-microphone mode)
  bool description = false;      // the two description lines
  int descriptionRow = 514;      // their label: calibrator (514) or meter (515)
  bool reference = false;        // the nominal level or the meter's reading
  int referenceRow = 494;        // its label
  bool referenceOffers = false;  // the nominal levels offered (94, 114, previous)
  bool level = false;            // the live level and its bar
  std::string levelText;         // "117 dB", "---" below -60 dB(FS)
  int barStep = 0;               // 1 ... 6
  bool progress = false;         // the measurement's progress bar
};

// The level calibration of one or two microphones: the logic of the
// calibration wizard without its window. The window forwards the buttons,
// runs Tick every 250 ms on the pages with a timer and shows the getters.
class TKalibrierung {
 public:
  static constexpr int kMeasureTicks = 80;
  static constexpr int kSettleTicks = 9;
  static constexpr int kLeqFromTick = 61;
  static constexpr int kLiveReadingsForNext = 5;
  static constexpr double kLowInputDb = -60.0;

  explicit TKalibrierung(CalibrationInputs& inputs) : in_(inputs) {}

  void SetMode(const KalSetup& setup);

  // --- Pages and buttons ----------------------------------------------
  KalPage Page() const { return page_; }
  KalOutcome Outcome() const { return outcome_; }
  // 0 cancel, 1 show the live level, 3 apply, 4 repeat, 5 next, 6 close
  // with OK. A mode the current page does not offer does nothing.
  void ControlKal(int cMode);
  // The right-hand and the middle button: visible, caption (text-table row).
  bool RightVisible() const;
  int RightCaption() const;
  bool MiddleVisible() const;
  int MiddleCaption() const;
  void RightButton();
  void MiddleButton();
  // The 250-ms timer of the live level and of the measurement.
  void Tick();

  // --- Method page ----------------------------------------------------
  bool MethodOffered() const { return enableVgl_ || calMode_ == 1; }
  bool ComparisonOffered() const { return enableVgl_; }
  void SetMethod(int berechnungsArt) { Berechnungs_art_ = berechnungsArt == 1 ? 1 : 0; }
  // Two microphones: 0 both, 1 measurement only, 2 reference only.
  void SetMicChoice(int choice);
  int Method() const { return Berechnungs_art_; }
  // --- Description page -----------------------------------------------
  void SetCalText(int line, const std::string& text);
  const std::string& GetCalText(int line) const;
  // --- Nominal level / meter reading ------------------------------------
  // Parses the entered value (either decimal separator); false when it is
  // not a number. The value is kept either way the page shows it.
  bool SetRefValText(const std::string& text);
  void SetRefVal(double v) {
    refVal_ = v;
    refValOk_ = true;
  }
  double GetRefVal() const { return refVal_; }
  double OldRefVal() const { return oldKalRef_; }
  // Whether the entered reference level may be confirmed.
  bool RefValAccepted() const;

  // --- Results --------------------------------------------------------
  double GetCalM() const { return KalM_; }
  double GetCalR() const { return KalR_; }
  TDateTime GetCTM() const { return Cal_Time_M_; }
  TDateTime GetCTR() const { return Cal_Time_R_; }
  bool GetMCG() const { return MicCalGood_; }
  double GetCrest() const { return crestVal_; }
  double GetMaxDb() const { return maxDb_; }
  // The maximum level (the level at which the input clips) as far as it is
  // known now: from the live level, from the peaks measured so far, then
  // the measurement's result; 0 before any reading. What the maximum-level
  // warning speaks of, for the web page.
  double MaximumLevel() const;
  int GetProz() const;
  int GetMicId() const;
  int KalPos() const { return Kal_Pos_; }
  int CalMode() const { return calMode_; }
  void SetRefVol(std::optional<int> v) { volRef_ = v; }
  std::optional<int> GetRefVol() const { return volRef_; }
  // The microphone's result of the last measurement.
  double ResultCal() const { return KalMic_ == 2 ? calResR_ : calResM_; }
  double ResultMaxLevel() const { return KalMic_ == 2 ? maxDBCR_ : maxDBCM_; }
  double ResultCrest() const { return crestVal_; }
  double MeasuredLeq() const { return KalMic_ == 2 ? messValR_ : messValM_; }
  double MeasuredPeak() const { return KalMic_ == 2 ? cMessR_ : cMessM_; }
  const KalLiveLevel& LiveLevel() const { return live_; }
  // The label while measuring (entry 501 or 502).
  int MeasuringLabel() const { return KalMic_ == 2 ? 502 : 501; }

  // --- Texts ------------------------------------------------------------
  const std::string& WarningHeader() const { return warnungHeader_; }
  const std::string& WarningText() const { return warnungText_; }
  bool WarningUsable() const { return warnungOk_; }
  // The result page's lines.
  std::string ResultText() const;
  // The current page as the window shows it.
  KalView View() const;
  // The text the web page shows with a warning.
  std::string GetInfoText() const;
  // The state the web page shows.
  int RemoteState() const;

  // Remote control (ticked on the dialog).
  void SetIpEnabled(bool on) { ipEnabled_ = on; }
  bool IpEnabled() const { return ipEnabled_; }

 private:
  void ShowPage(KalPage p);
  void StartLiveLevel();
  void StartMeasuring();
  void LiveTick();
  void MeasureTick();
  void FinishMeasuring();
  void ShowWarning(std::string header, std::string text, bool usable);
  void Apply();

  CalibrationInputs& in_;
  KalPage page_ = KalPage::Description;
  KalOutcome outcome_ = KalOutcome::Open;

  int calMode_ = 0;
  int Kal_Pos_ = 1;
  int Berechnungs_art_ = 0;
  int KalMode_ = 1;
  int KalMic_ = 1;
  double refVal_ = 94.0;
  bool refValOk_ = true;
  double oldKalRef_ = 94.0;
  double messValM_ = 0, messValR_ = 0;
  double cMessM_ = 0, cMessR_ = 0;
  double calResM_ = 0, calResR_ = 0;
  double maxDBCM_ = 0, maxDBCR_ = 0;
  double KalM_ = 0, KalR_ = 0;
  TDateTime Cal_Time_M_ = 0, Cal_Time_R_ = 0;
  double Last_Result_ = 0;
  bool MicCalGood_ = false;
  bool resultMeasured_ = false;  // the last measurement finished (its maximum level holds)
  static constexpr double limitFactor = 1.1885022274370185;  // 10^0.075
  double lowLimit_ = 0, highLimit_ = 0;
  double cLatch_ = 0, lLatch_ = 0;
  int iCCounter_ = 0, iACounter_ = 0;
  std::array<double, 2> aClatch_{};
  int clpos_ = 0;
  double crestVal_ = 0, maxDb_ = 0;
  std::optional<int> volRef_;
  bool enableVgl_ = false;
  std::string warnungHeader_, warnungText_;
  bool warnungOk_ = false;
  std::array<std::string, 2> calText_;
  double highestLimit_ = 0;
  bool ipEnabled_ = false;

  int tick_ = 0;  // measurement tick, 1-based while measuring
  KalLiveLevel live_;
};

// Numbers for the operator: `decimals` places with the separator of the
// current language (comma in German), no locale involved.
std::string FormatKalNumber(double v, int decimals);
// Parses a number written with '.' or ','; nullopt when it is not one.
std::optional<double> ParseKalNumber(const std::string& text);

}  // namespace sv::calibration
