#pragma once

#include <memory>

#include "app/core/EngineSetup.h"
#include "engine/LevelSnapshot.h"
#include "engine/SampleRings.h"

namespace sv {

class MainCommandPoster;
class RecordRing;
class TCalcer;
class TWertCreate;

// The level engine as the program measures with it: the sample rings, the
// calculation with its bookkeeping and the value access, configured through
// the one preset-to-engine mapping (MakeEngineSetup). The measurement
// session and the offline analyser each own one, so both measure with the
// same wiring.
class LevelEngine {
 public:
  // `recordRing` (the event recorder's ring) and `poster` may be null.
  LevelEngine(RecordRing* recordRing, MainCommandPoster* poster);
  ~LevelEngine();
  LevelEngine(const LevelEngine&) = delete;
  LevelEngine& operator=(const LevelEngine&) = delete;

  SampleRings& Rings() { return rings_; }
  EngineState& State() { return state_; }
  TCalcer& Calcer() { return *calcer_; }
  TWertCreate& Werte() { return *werte_; }

  // The calculation's and the bookkeeping's parameters (read at the next
  // setup of the calculation).
  void Configure(const EngineSetup& setup);
  // After a crash of the calculation: a new calculation and value access on
  // the same rings, with the last parameters. The caller stops the old
  // calculation's thread first and starts the new one.
  void Rebuild();

 private:
  SampleRings rings_;
  EngineState state_;
  RecordRing* recordRing_;
  MainCommandPoster* poster_;
  std::unique_ptr<TCalcer> calcer_;
  std::unique_ptr<TWertCreate> werte_;
  EngineSetup setup_;
  bool configured_ = false;
};

}  // namespace sv
