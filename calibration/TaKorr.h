#pragma once

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/TDateTime.h"

namespace sv {
class TDaten;
}

namespace sv::calibration {

// What the correction-factor wizard reads from and asks of the program, on
// the main thread: the engine's correction sums, the slow RMS, the audio
// output (the pink noise) and the system mixer.
class CorrectionInputs {
 public:
  virtual ~CorrectionInputs() = default;
  virtual bool EngineAvailable() = 0;
  // RMS amplitudes in full-scale units (A, C, unweighted); 0 while nothing
  // was accumulated.
  virtual void StartGetKorr() = 0;
  virtual void GetKorrVal(double& a, double& c, double& f) = 0;
  virtual void StopGetKorr(double& a, double& c, double& f) = 0;
  virtual void GetKorrVgl(double& a, double& c, double& f) = 0;
  virtual double RmsSlow(bool second) = 0;
  // Reference minus measurement microphone calibration, dB.
  virtual double KalDiv() = 0;
  // The mixer's output and input volume; nullopt outside the core-audio mode.
  virtual std::optional<int> OutVolume() = 0;
  virtual std::optional<int> InVolume() = 0;
  virtual bool IsOutRunning() = 0;
  // Start (true) the built-in pink noise or stop the output (false).
  virtual void PinkNoise(bool on) = 0;
  // The pink-noise level in dB (-90 silent).
  virtual void NoiseLevel(int db) = 0;
  virtual TDateTime Now() = 0;
};

// The loudest-point measurement the program keeps between two runs of the
// wizard.
struct KorrLoudestPoint {
  double meA = 0, meC = 0, meF = 0;
  TDateTime meT = 0;
  int messDauer = 30;
  std::optional<int> outVol, inVol;
  bool useTg = true;
  int tgVol = -30;
};

// What the wizard took from a measurement file.
struct KorrFileData {
  std::array<std::string, 4> immission, measurement;
  double leq = 0, peak = 0, flat = 0;
  int korrTyp = 0;
  TDateTime korrTime = 0;
  TDateTime vMicCalTime = 0;
  std::string event, place;
};

// A place description may be taken once its first line has more than five
// characters.
bool PlaceLineAccepted(const std::string& firstLine);

// The colour of a factor: red, yellow, green.
enum class KorrColour { Red, Yellow, Green };

// Which controls a step of the wizard shows below its text.
enum class KorrPage {
  Text,           // the text only (information, measuring position's page)
  Way,            // the ways of determination
  Configuration,  // duration, built-in noise, reuse of the loudest point
  Place,          // four description lines (PlaceIsImmission says which)
  NoiseLevel,     // the noise level's buttons, spin box and menu
  Calculation,    // calculation text and the three entered factors
  File,           // the folder tree and the file's side panel
  Monitor,        // the running factors
  Result,         // the final factors with their colour squares
};

// What the window shows of the current step.
struct KorrView {
  KorrPage page = KorrPage::Text;
  std::string title;
  std::vector<std::string> lines;  // the step's text, the status and notes below it
  bool placeIsImmission = true;
  // The right-hand list of the way's steps, the current one highlighted.
  std::vector<std::string> steps;
  int currentStep = 0;
  std::string nextCaption;  // "Next", or "OK" on the result page
};

// The correction-factor wizard without its window: the page sequence of
// every way of determination, the timed measurements with their checks, the
// entered and the loaded factors. The window shows the getters, forwards
// the buttons and runs Tick every 100 ms.
class TaKorr {
 public:
  static inline const double AMP_THRES_START = 0.001;
  static inline const double AMP_THRES_HIGH = std::pow(10.0, 0.0475);
  static inline const double AMP_THRES_LOW = std::pow(10.0, -0.0475);
  static inline const double AMP_THRES_MIN = std::pow(10.0, -1.25);
  static inline const double AMP_JUMP_MAX = std::sqrt(2.0);
  static inline const double AMP_JUMP_MIN = 1.0 / std::sqrt(2.0);
  static constexpr double kInvalid = -1000.0;
  static constexpr int kWarningNextTicks = 30;  // 3 s of 100 ms

  explicit TaKorr(CorrectionInputs& inputs) : in_(inputs) {}

  // The two-microphone mode and the kept loudest-point measurement.
  void SetMode(bool isDualMode, const KorrLoudestPoint& previous);
  void SetCorrMode(int kMode);
  void SetCorrFileName(const std::string& kFile);

  // --- Configuration --------------------------------------------------
  bool MeSetOffered() const { return isMeSet_; }
  // "Use last releavant immission data (%s)" with the time, or empty.
  std::string MeSetCaption(const FormatSettings& fs) const;
  void SetUseMeSet(bool on) { useMeSet_ = on && isMeSet_; }
  // 15, 30, 45, 60 or 120 s; anything else is 30.
  void SetDuration(int seconds);
  int Duration() const { return mDs_; }
  void SetUseTg(bool on) { meUseTg_ = on; }
  bool UseTg() const { return meUseTg_; }
  static int DurationOf(int stored);

  // --- Texts ------------------------------------------------------------
  // Place descriptions: `immission` the loudest point, else the measuring
  // position; four lines of up to 80 characters.
  void SetPlaceText(bool immission, int line, const std::string& text);
  const std::string& PlaceText(bool immission, int line) const;
  void SetCalcText(int line, const std::string& text);
  const std::string& CalcText(int line) const;
  // The entered factors (mode 1), written with `decimal` as the separator.
  void SetEnteredFactors(const std::string& leq, const std::string& peak, const std::string& flat,
                         char decimal);
  // The prefill of the entry fields (two decimals).
  void SetFactors(double leq, double peak, double flat);

  // --- Taking the factors from a file (mode 4) ----------------------------
  // Loads the file's header; false (and the side panel's text) when it
  // cannot be read.
  bool SelectFile(const std::filesystem::path& file);
  const KorrFileData& FileData() const { return file_; }
  std::string FilePanelText(const FormatSettings& fs) const;

  // --- Pages and buttons ----------------------------------------------
  int cIndex() const { return cIndex_; }
  bool IsWarning() const { return isWarnInfo_; }
  const std::string& WarningHeader() const { return warnHeader_; }
  const std::string& WarningText() const { return warnText_; }
  bool NextVisible() const;
  bool RepeatVisible() const { return isWarnInfo_ && warnKind_ == Warn::Positive; }
  void Next();
  void Repeat();
  void Cancel();
  bool Closed() const { return closed_; }
  bool Ok() const { return ok_; }
  // The 100-ms timer (measurements and the warning page's delay).
  void Tick();
  // The noise level's spin box (-60 ... 0 dB): every change sends the level.
  void SetNoiseLevel(int db);
  int NoiseLevel() const { return noiseLevel_; }
  // A double click on the spin box.
  void ResetNoiseLevel() { SetNoiseLevel(-60); }
  // The buttons and the spin box's menu choose a target; every 25 ms the
  // level moves one dB towards it (GlideTick: true when it moved).
  static constexpr int kGlideMs = 25;
  static constexpr std::array<int, 5> kLevelButtons{-50, -40, -30, -20, -10};
  static constexpr std::array<int, 6> kLevelMenu{-60, -50, -40, -30, -20, -10};
  void SetLevelTarget(int db);
  int LevelTarget() const { return levelTarget_; }
  bool GlideTick();
  // The current step as the window shows it.
  KorrView View(const FormatSettings& fs) const;
  // The status line of a measurement page (entries 933, 878, 879, ...).
  const std::string& StatusText() const { return status_; }
  const std::string& NoteText() const { return note_; }
  bool Measuring() const { return cIndex_ == 5 || cIndex_ == 8; }

  // --- Results --------------------------------------------------------
  double GetCorrA() const { return korrResA_; }
  double GetCorrC() const { return korrResC_; }
  double GetCorrF() const { return korrResF_; }
  int GetCorrMode() const { return dataLoaded_ ? KorrModeLoad_ : KorrMode_; }
  const std::string& GetCorrFileName() const { return loadFileName_; }
  bool DataLoaded() const { return dataLoaded_; }
  TDateTime GetCorrDate() const { return KorrDate_; }
  TDateTime GetVKorrDate() const { return VKorrDate_; }
  KorrLoudestPoint GetMeParameter() const;
  int GetMessDauer() const { return meDauer_; }
  bool LoudestPointMeasured() const { return meMeasured_; }
  // The live monitor: running factors and their colours.
  std::array<double, 3> LiveFactors() const;  // A, C, unweighted in dB
  std::array<KorrColour, 3> LiveColours() const;
  static KorrColour RatioColour(double ratio);
  static KorrColour FactorColour(double db);

 private:
  enum class Warn { None, Volume, Jump, Positive };
  void Go(int index);
  void StartMeasuring(int index);
  void StopForWarning(Warn kind, std::string header, std::string text);
  void Complete();
  void PositiveCheck();
  bool PlaceOk(bool immission) const { return PlaceLineAccepted(PlaceText(immission, 0)); }
  std::vector<int> StepRows() const;
  int StepOf(int index) const;

  CorrectionInputs& in_;
  bool isWarnInfo_ = false;
  Warn warnKind_ = Warn::None;
  std::string warnHeader_, warnText_;
  int warnTicks_ = 0;
  int messCount_ = 0, messEnd_ = 300;
  int cIndex_ = 2;
  double cDirectV_ = 0, aDirectV_ = 0, fDirectV_ = 0;
  double cMess_ = 0, aMess_ = 0, fMess_ = 0;
  double korrResA_ = 0, korrResC_ = 0, korrResF_ = 0;
  int levelTarget_ = -60;
  bool dualMode_ = false;
  int KorrMode_ = 0;
  std::string loadFileName_;
  int KorrModeLoad_ = 0;
  TDateTime KorrDate_ = 0, VKorrDate_ = 0;
  bool isMeSet_ = false;
  double meA_ = 0, meC_ = 0, meF_ = 0;
  double zrA_ = 0, zrC_ = 0, zrF_ = 0;
  TDateTime meT_ = 0;
  std::optional<int> meVolOut_, meVolIn_;
  int meTgVol_ = -30;
  bool meUseTg_ = true;
  int meDauer_ = 30;
  int mDs_ = 30;
  bool useMeSet_ = false;
  double latchRmsStart_ = 0;
  bool firstStartSampling_ = false;
  int startDelay_ = 0;
  int noiseLevel_ = -30;
  bool meMeasured_ = false;
  bool dataLoaded_ = false;
  bool closed_ = false, ok_ = false;
  std::array<std::string, 4> placeI_, placeE_, calc_;
  KorrFileData file_;
  std::string status_, note_;
};

// Stores the accepted factors into the live settings record (the dialog
// closed with OK): place and calculation texts, the way, the time, the copy
// source, the three factors.
void StoreCorrection(const TaKorr& k, TDaten& record, TDateTime now);

}  // namespace sv::calibration
