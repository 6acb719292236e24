#include "app/core/TOfflineAnalysis.h"

#include "app/core/EngineSetup.h"
#include "app/core/LevelEngine.h"
#include "app/core/RunHistory.h"

#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <memory>

#include <fmt/format.h>

#include "data/FileAccess.h"
#include "data/TDaten.h"
#include "engine/SampleRings.h"
#include "engine/TCalcer.h"
#include "engine/TCalcerBlocks.h"
#include "engine/TWertCreate.h"
#include "history/HistoryFile.h"
#include "platform/MainCommand.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// Lets the unique_ptr close the file on each early return.
struct SndFileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

// 40 ticks make one second, which is the 40 used in FramesBefore and for the buffer size.
constexpr std::int64_t kTickMs = 25;

// libsndfile scales integer codes by 1/2^(bits-1); the engine's convention
// is that the largest positive code is +1.0.
double IntegerRescale(int format) {
  // A full-scale 16-bit sample arrives as 32767/32768 and becomes 1.0 after the factor; the most
  // negative code then lies slightly below -1.0. Float and other subtypes are left as they are.
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 128.0 / 127.0;
    case SF_FORMAT_PCM_16:
      return 32768.0 / 32767.0;
    case SF_FORMAT_PCM_24:
      return 8388608.0 / 8388607.0;
    case SF_FORMAT_PCM_32:
      return 2147483648.0 / 2147483647.0;
    default:
      return 1.0;
  }
}

bool SupportedContainer(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_AIFF:
      return true;
    default:
      return false;
  }
}

// Frames of tick k: 25 ms of audio, spread evenly at 44.1 kHz.
std::int64_t FramesBefore(std::int64_t k, std::int32_t rate) {
  // Counts the frames before tick k from the start, so rounding never adds up. At 44100 Hz the
  // counts are 0, 1102, 2205, which gives ticks of 1102 and 1103 frames in turn; at 48000 Hz each
  // tick has 1200.
  return k * rate / 40;
}

// The events of a saved image carry the wall-clock time of their storing;
// an offline run stamps them with the simulated time instead.
void RestampEvents(std::vector<std::uint8_t>& image, const std::vector<SpecialEventEntry>& events) {
  const std::size_t n = events.size();
  // The sizes are unsigned, so an image too short for n events must be turned away before the
  // subtraction below wraps around.
  if (n == 0 || image.size() < kEndMarkerSize + n * kSmsSize) return;
  // Expects the events as the last n records before the end marker, in the order they were raised.
  // With two events, the first starts two record sizes before the marker.
  const std::size_t first = image.size() - kEndMarkerSize - n * kSmsSize;
  for (std::size_t i = 0; i < n; ++i) {
    auto span = std::span<std::uint8_t, kSmsSize>(image.data() + first + i * kSmsSize, kSmsSize);
    TSMS s = DecodeSms(span);
    TS100 expected;
    expected.SetUtf8(events[i].text);
    if (!(s.meldung == expected)) return;  // not the layout expected: keep as stored
    s.zeitpunkt = events[i].time;
    EncodeSms(s, span);
  }
}

// Maps the kind of write failure to a message that tells the user what to do. A status that tests
// true means success.
Status WriteImage(const std::filesystem::path& file, const std::vector<std::uint8_t>& image) {
  const FileStatus st = WriteFileReplacing(file, image);
  if (st) return Status();
  switch (st.kind()) {
    case FileErrorKind::NotFound:
    case FileErrorKind::NoPermission:
      return Status::Fail(fmt::format(
          "The measurement file '{}' cannot be written: the folder is missing or not writable "
          "({}). Choose another --out path.",
          file.string(), st.error()));
    case FileErrorKind::DiskFull:
      return Status::Fail(
          fmt::format("The measurement file '{}' could not be written: the disk is full ({}).",
                      file.string(), st.error()));
    default:
      return Status::Fail(fmt::format("The measurement file '{}' could not be written: {}.",
                                      file.string(), st.error()));
  }
}

}  // namespace

Result<AnalysisResult> AnalyzeRecording(const AnalysisOptions& o,
                                        const AnalysisProgress& progress) {
  using R = Result<AnalysisResult>;
  const std::string name = o.audioFile.string();
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndFileCloser> sf(sf_open(name.c_str(), SFM_READ, &info));
  if (!sf) {
    return R::Fail(fmt::format("'{}' cannot be read as audio ({}). Give a WAV, FLAC or AIFF file.",
                               name, sf_strerror(nullptr)));
  }
  if (!SupportedContainer(info.format)) {
    return R::Fail(fmt::format(
        "'{}' is not a WAV, FLAC or AIFF file; convert the recording to one of these first.",
        name));
  }
  if (!MeasurableRate(info.samplerate)) {
    return R::Fail(fmt::format(
        "'{}' has a sample rate of {} Hz; only 44100, 48000 and 96000 Hz recordings can be "
        "analysed. Resample it first (for example: sox IN -r 48000 OUT).",
        name, info.samplerate));
  }
  const int channels = info.channels;
  if (o.channel < 1 || o.channel > channels) {
    return R::Fail(fmt::format("'{}' has {} channel(s); --channel must be between 1 and {}.", name,
                               channels, channels));
  }
  const bool two = o.refChannel != 0;
  if (two && (o.refChannel < 1 || o.refChannel > channels || o.refChannel == o.channel)) {
    return R::Fail(fmt::format(
        "'{}' has {} channel(s); --ref-channel must be another channel between 1 and {}.", name,
        channels, channels));
  }
  const TSvPreset& preset = o.preset;
  if (const std::string why = PresetWindowProblem(preset, info.samplerate); !why.empty())
    return R::Fail(why + " Choose another preset.");
  int lang = CurrentLanguage();
  if (lang != kLangGerman && lang != kLangEnglish) {
    lang = SystemUiLanguage();
    SetCurrentLanguage(lang);
  }

  sf_command(sf.get(), SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  const double rescale = IntegerRescale(info.format);
  const std::int32_t rate = info.samplerate;

  AnalysisResult res;
  res.sampleRate = rate;
  res.weightingNotice = WeightingNotice(o.weighting, rate, lang);
  res.fixedRaster = preset.paM1 > 0;
  res.leqLabel = LeqWindowLabel(preset.idM1, preset.paM1, true, lang);
  res.peakLabel = PeakQuantityName(preset.idM3, preset.paM3, lang);
  res.leqUnit = LevelUnitName(preset.idM1);
  res.peakUnit = LevelUnitName(preset.idM3);

  // The run record, filled as the measurement start fills it.
  const TDateTime startLocal = o.startLocal > 0 ? o.startLocal : Now();
  auto prot = std::make_unique<TDaten>();
  prot->SetNKS(preset.naKoS);
  prot->SetMaxLEQ(static_cast<int>(std::lround(preset.roM1)));
  prot->SetWarnLEQ(static_cast<int>(std::lround(preset.geM1)));
  prot->SetMaxPeak(static_cast<int>(std::lround(preset.roM3)));
  prot->SetWarnPeak(static_cast<int>(std::lround(preset.geM3)));
  prot->SetLeqFilter(preset.idM1);
  prot->SetCFilter(preset.idM3);
  prot->SetLEQDauer(preset.paM1);
  prot->SetLEQKurzDauer(preset.paM2);
  prot->SetPeakWerte(preset.paM3);
  prot->SetVorschrift(preset.vor);
  prot->SetForceProt(preset.stM1, preset.stM2, preset.stM3);
  if (o.calDb != 0) {
    // As an accepted calibration before the run stores it: without a valid
    // time the value would be dropped when the file is loaded, and the input
    // clips at the level of full scale.
    prot->SetCalValVor(o.calDb);
    prot->SetCalTimeVor(o.calTimeLocal > 0 ? o.calTimeLocal : startLocal);
    prot->SetRechMax(o.calDb);
  }
  prot->SetKorrLEQ(o.korrLeq);
  prot->SetKorrPeak(o.korrPeak);
  prot->SetSoundCard(o.audioFile.filename().string());
  if (o.intervalSec > 0) prot->SetDrawInterval(o.intervalSec);
  const int interval = prot->GetDrawInterval() > 0 ? prot->GetDrawInterval() : 10;
  prot->SetSVVersion(CurrentSvVersion());
  prot->SetStartTime(startLocal);
  if (!o.outFile.empty()) prot->SetSaveName(o.outFile.string());

  // The engine as the live program wires it, on the same mapping of preset,
  // calibration and record.
  QueuedCommandPoster poster;
  LevelEngine engine(nullptr, &poster);
  SampleRings* rings = &engine.Rings();
  rings->SetChannelMode(two ? kChannelModeTwo : kChannelModeOne);
  rings->SetSampleRate(rate);
  TCalcer* calcer = &engine.Calcer();
  TWertCreate& werte = engine.Werte();
  const std::int64_t t0 = DateTimeToMs(LocalToUtc(startLocal));
  EngineInputs in;
  in.sampleRate = rate;
  in.weighting = o.weighting;
  in.sampleClockUnixMs = t0 - DateTimeToMs(kUnixEpoch);
  in.leqHeadroomDb = o.calDb + o.korrLeq;
  in.peakHeadroomDb = o.calDb + o.korrPeak;
  in.saveIntervalSec = interval;
  in.durationMin = 0;
  in.leqLimitDb = prot->GetRealLeqLimit();
  in.leqWarnDb = prot->GetRealLeqWarn();
  in.peakLimitDb = prot->GetRealPeakLimit();
  in.peakWarnDb = prot->GetRealPeakWarn();
  engine.Configure(MakeEngineSetup(preset, in));

  std::atomic<std::int32_t> clips{0};  // no meters offline
  TRunRecorder recorder(werte, *prot, nullptr, nullptr, clips);
  TDateTime nowLocal = startLocal;
  TLimitEvents events([&nowLocal] { return nowLocal; });
  events.onEvent = [&res](const SpecialEventEntry& e) { res.events.push_back(e); };
  events.BeginRun(prot.get(), res.leqLabel, res.peakLabel, res.fixedRaster, false);

  auto clockAt = [&](std::int64_t k) {
    TickTime t;
    t.utc = MsToDateTime(t0 + k * kTickMs);
    t.local = UtcToLocal(t.utc);
    return t;
  };
  bool durationElapsed = false;
  // A run written to a file gets its history, as a live run does: written
  // beside the file under a name of its own while the analysis runs, and
  // put in its place with the file at the end.
  RunHistory history;
  std::filesystem::path historyPart;
  if (!o.outFile.empty()) {
    if (history::HistoryPathFor(o.outFile) == o.outFile)
      return R::Fail(fmt::format(
          "'{}' ends in .sqlite, the extension of the history written beside a measurement "
          "file; give the measurement file another extension (.svm)",
          o.outFile.string()));
    historyPart = o.outFile;
    historyPart += ".history-part";
    history::HistoryRunInfo hi;
    history::SetStartInThisZone(hi, *in.sampleClockUnixMs / 1000);
    hi.sampleRate = rate;
    hi.weighting = std::string(WeightingName(EffectiveWeighting(o.weighting, rate)));
    hi.calibrationDb = o.calDb;
    hi.korrLeqDb = o.korrLeq;
    hi.korrPeakDb = o.korrPeak;
    hi.channel = fmt::format("{}, channel {}", o.audioFile.filename().string(), o.channel);
    hi.preset = preset.vor;
    hi.measurementFile = o.outFile.filename().string();
    history.Begin(historyPart, hi, *in.sampleClockUnixMs);
    if (auto failure = history.TakeFailure()) return R::Fail(*failure);
  }
  // An analysis that fails leaves no half history behind.
  struct PartRemover {
    RunHistory& h;
    const std::filesystem::path& part;
    ~PartRemover() {
      if (!h.Active()) return;
      (void)h.Settle({});
      (void)history::RemoveHistoryFile(part);
    }
  } partRemover{history, historyPart};
  // The whole run's energies from the engine's second summaries.
  double framesAll = 0, energyA = 0, energyC = 0, energyZ = 0;
  auto takeSeconds = [&] {
    SecondSummary s;
    while (calcer->PopSecond(s)) {
      framesAll += s.frames;
      energyA += s.meanSquareA * s.frames;
      energyC += s.meanSquareC * s.frames;
      energyZ += s.meanSquareZ * s.frames;
      res.seconds.push_back(s);
      history.Take(HistoryRowOf(s, o.calDb), s.Complete());
    }
  };
  auto dispatch = [&] {
    takeSeconds();
    for (const MainCommand& c : poster.TakeAll()) {
      switch (c.code) {
        case kCmdNewPeakMax:
          recorder.FetchPeakMax();
          break;
        case kCmdIntervalClosed:
          recorder.StoreNewValues(static_cast<int>(c.argument));
          break;
        case kCmdNewLeqMax:
          recorder.FetchLeqMax();
          break;
        case kCmdBlockClosed:
          recorder.AppendBlock(static_cast<int>(c.argument));
          break;
        case kCmdStopMeasurement:
          durationElapsed = true;
          break;
        case kCmdPeakState:
          events.OnPeakState(static_cast<int>(c.argument));
          break;
        case kCmdLeqKState:
          events.OnLeqKState(static_cast<int>(c.argument));
          break;
        case kCmdLeqState:
          events.OnLeqState(static_cast<int>(c.argument));
          break;
        default:
          break;
      }
    }
  };

  // The first tick only sets up.
  calcer->ResetCalculation();
  {
    const TickTime t = clockAt(0);
    nowLocal = t.local;
    calcer->Tick(t);
  }
  recorder.Begin(startLocal);
  dispatch();

  const std::int64_t total = info.frames > 0 ? info.frames : 0;
  const int maxFrames = rate / 40 + 1;
  std::vector<double> cur(static_cast<std::size_t>(maxFrames) * channels);
  std::vector<double> next(cur.size());
  auto readTick = [&](std::int64_t k, std::vector<double>& buf) {
    const sf_count_t want = FramesBefore(k + 1, rate) - FramesBefore(k, rate);
    return static_cast<std::int64_t>(sf_readf_double(sf.get(), buf.data(), want));
  };
  const int c1 = o.channel - 1, c2 = two ? o.refChannel - 1 : 0;
  double* meas = rings->MeasRing();
  double* ref = rings->RefRing();

  std::int64_t k = 0;
  std::int64_t nCur = readTick(0, cur);
  if (nCur <= 0) return R::Fail(fmt::format("'{}' contains no audio samples.", name));
  std::int64_t lastTickMs = t0;
  while (true) {
    const std::int64_t nNext = durationElapsed ? 0 : readTick(k + 1, next);
    std::int32_t idx = rings->WriteIndexForWriter();
    const std::int32_t ringLength = rings->Length();
    for (std::int64_t f = 0; f < nCur; ++f) {
      const double* frame = cur.data() + f * channels;
      meas[idx] = frame[c1] * rescale;
      if (two) ref[idx] = frame[c2] * rescale;
      idx = SampleRings::WrapIndex(idx + 1, ringLength);
    }
    rings->PublishWriteIndex(idx);
    res.frames += nCur;
    if (nNext <= 0) calcer->StopIt();
    const TickTime t = clockAt(k + 1);
    nowLocal = t.local;
    lastTickMs = t0 + (k + 1) * kTickMs;
    calcer->Tick(t);
    dispatch();
    if (nNext <= 0) break;
    std::swap(cur, next);
    nCur = nNext;
    ++k;
    if (progress && (k % 4000) == 0) progress(res.frames, total);
  }
  if (progress) progress(res.frames, total);
  calcer->FinishSeconds();
  takeSeconds();

  const double leq120 = werte.GetLeq120();
  const double leqFull = werte.GetLeqFull();
  const auto stop = recorder.StopRecording(
      [&] { return calcer->Blocks().WaitStopped(std::chrono::milliseconds(0)); }, leq120, leqFull,
      false);
  events.EndRun();
  (void)stop;

  res.start = startLocal;
  res.stop = prot->GetStopTime();
  res.maxima = recorder.Maxima();
  res.leq120 = leq120;
  res.leqFull = leqFull;
  res.weighting = werte.GetWeighting();
  const double offset = in.leqHeadroomDb;
  auto level = [&](double energy) {
    return energy > 0 && framesAll > 0 ? 10.0 * std::log10(energy / framesAll) + offset : 0.0;
  };
  res.leqFullA = level(energyA);
  res.leqFullC = level(energyC);
  res.leqFullZ = level(energyZ);
  res.lafMax = werte.GetMaxLaf();
  res.lasMax = werte.GetMaxLas();
  const int nBlocks = prot->GetNumBlocks();
  const std::int64_t stepMs =
      res.fixedRaster ? static_cast<std::int64_t>(preset.paM1 / 60) * 60000 : 0;
  for (int i = 0; i < nBlocks; ++i) {
    AnalysisBlock b;
    b.block = prot->GetBlock(i);
    if (stepMs > 0) {
      const bool startsOnBoundary = i > 0 || (t0 % stepMs) == 0;
      const bool endsOnBoundary = i < nBlocks - 1 || (lastTickMs % stepMs) == 0;
      b.complete = startsOnBoundary && endsOnBoundary;
    }
    res.blocks.push_back(b);
  }
  const int nValues = prot->GetWerteAnzahl();
  for (int i = 0; i < nValues; ++i) res.values.push_back(prot->GetWert(i));

  if (!o.outFile.empty()) {
    std::vector<std::uint8_t> image = prot->SaveToBytes();
    RestampEvents(image, res.events);
    const Status st = WriteImage(o.outFile, image);
    if (!st) return R::Fail(st.error());
    res.saved = true;
    history.SetRunKey("weighting", std::string(WeightingName(res.weighting.kind)));
    if (auto failure = history.TakeFailure()) return R::Fail(*failure);
    if (const Status moved = history.Settle(o.outFile); !moved) return R::Fail(moved.error());
  }
  return res;
}

}  // namespace sv
