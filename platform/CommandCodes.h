#pragma once

#include <cstdint>

namespace sv {

// Every command code of the main command message, each named once. Senders
// post one of these with its argument; the main window (or the headless
// session) handles them in posting order. Codes that no table lists are
// ignored by the receiver.
enum CommandCode : int {
  kCmdRestartGraphTimer = 0,
  kCmdRedrawGraph = 2,     // redraw the graph bitmap
  kCmdStopAudioInput = 3,  // the ASIO sample rate changed
  kCmdBringUpForLimit = 4,
  kCmdFrontForClipping = 5,  // argument 1
  kCmdSetChannelMode = 8,    // argument: 1 one input, 3 two inputs
  kCmdMaximaLines = 11,
  kCmdRepaintClock = 14,  // argument 1
  kCmdEvaluateReadiness = 15,
  kCmdRepaintMeters = 16,   // argument 2 from the meter thread
  kCmdDeviceLost = 17,      // argument kArgDeviceNotResponding
  kCmdPinkNoise = 18,       // argument 1 start, 0 stop
  kCmdPinkNoiseLevel = 19,  // argument: level in dB
  kCmdShowCommandLineFile = 20,
  kCmdInfoWindowAction = 21,  // argument: the button chosen
  kCmdProtocolViewer = 22,    // 2 close it, 3 it has closed itself
  kCmdLayoutMeters = 25,
  kCmdInitSetup = 26,
  kCmdReadinessAfterAudio = 27,
  kCmdHintsCancelled = 28,
  kCmdHintsSaved = 29,
  kCmdSoundCardLine = 31,
  kCmdShowHighestPeak = 32,  // 0 of the interval, 1 of the run
  kCmdLogBlockSummary = 42,  // argument: block index
  kCmdAddClipCount = 44,     // argument: clipped samples
  kCmdLiveValues = 45,       // kArgFetchLiveValues, or another value to repaint only
  kCmdNewPeakMax = 46,
  kCmdIntervalClosed = 47,  // argument: id of the last interval value
  kCmdNewLeqMax = 48,
  kCmdBlockClosed = 49,  // argument: closed blocks (0 after a setup)
  kCmdRepaintLowerDisplay = 50,
  kCmdRepaintGraph = 51,
  kCmdStopMeasurement = 52,  // argument: stop mode
  kCmdUpdateServerInfo = 53,
  kCmdBlockLeqHigh = 54,  // argument 2
  kCmdPeakState = 55,     // argument: state 0..2
  kCmdLeqKState = 56,
  kCmdLeqState = 57,
  kCmdIntervalButton = 70,
  kCmdLanguage = 71,       // argument: 1 German, 2 English
  kCmdEngineProblem = 72,  // argument: kArgCalcerCrash, kArgRecordDataProblem, kArgRecorderProblem
  kCmdRecorderEnded = 74,  // argument: track number
  kCmdRepaintGraphToo = 256,
  kCmdForgetUpperTexts = 257,
  kCmdCrashBackup = 258,
  kCmdInputVolume = 259,  // argument: kWasVolumeChanged ... (3 is ignored)
  kCmdLoudestPointParams = 260,
  kCmdKalShowLevel = 261,  // to the calibration dialog
  kCmdKalCancel = 262,     // to the calibration dialog
  kCmdKalRepeat = 263,     // to the calibration dialog: its middle button
  kCmdKalStep = 264,       // argument: the calibration step for the web page
  kCmdKalRemote = 265,     // argument: remote control on (1) or off (0)
  kCmdKalApply = 266,      // to the calibration dialog
  kCmdKalNext = 267,       // to the calibration dialog: its right-hand button
  kCmdCorrectionTextsClosed = 268,
  kCmdOpenHints = 269,  // argument: 0 centred, 1 at the top-left corner
  kCmdEndWindowDone = 270,
  kCmdEndWindowCalibrate = 271,
  kCmdWebPeakReset = 280,  // a web client asked to reset the peak hold
};

// Arguments with a fixed meaning.
inline constexpr std::intptr_t kArgFetchLiveValues = 15;     // with kCmdLiveValues
inline constexpr std::intptr_t kArgDeviceNotResponding = 2;  // with kCmdDeviceLost
inline constexpr std::intptr_t kArgBlockLeqHigh = 2;         // with kCmdBlockLeqHigh
inline constexpr std::intptr_t kArgCalcerCrash = 0;          // with kCmdEngineProblem
inline constexpr std::intptr_t kArgRecordDataProblem = 1;    // with kCmdEngineProblem
inline constexpr std::intptr_t kArgRecorderProblem = 2;      // with kCmdEngineProblem

}  // namespace sv
