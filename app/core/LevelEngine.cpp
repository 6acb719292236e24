/*
 * Wires rings, state, calculation and value access together and can replace the last two after a
 * crash.
 */
#include "app/core/LevelEngine.h"

#include "engine/TCalcer.h"
#include "engine/TWertCreate.h"

namespace sv {

LevelEngine::LevelEngine(RecordRing* recordRing, MainCommandPoster* poster)
    : recordRing_(recordRing), poster_(poster) {
  Rebuild();
}

LevelEngine::~LevelEngine() = default;

void LevelEngine::Configure(const EngineSetup& setup) {
  setup_ = setup;
  configured_ = true;
  calcer_->SetParameters(setup.calcer);
  calcer_->Blocks().SetParameters(setup.blocks);
}

void LevelEngine::Rebuild() {
  // The value access was built on the old calculation's Blocks(), so it has to go before that
  // calculation is destroyed.
  werte_.reset();
  calcer_ = std::make_unique<TCalcer>(rings_, recordRing_, state_, poster_);
  werte_ = std::make_unique<TWertCreate>(state_, calcer_->Blocks());
  if (configured_) Configure(setup_);
}

}  // namespace sv
