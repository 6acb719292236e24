// The festival view's costs per operation: what a meter spends per second
// (a live payload, a stored value through the queue on disk with its fsync)
// and what the hub spends per message and per page poll. The real-broker
// figures (a meter's share of a core, 50 meters at one hub, the page's lag)
// come from bench/festival_load.mjs.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "festival/DiskQueue.h"
#include "festival/MeterMessages.h"
#include "festival/hub/HubState.h"
#include "festival/hub/InboundMessage.h"

namespace {

using namespace sv;
using namespace sv::festival;

LiveSet MakeLive() {
  LiveSet l;
  l.time = Now();
  l.leqShort = 97.43;
  l.leqWindow = 96.2;
  l.lcpeak = 131.1;
  l.leqShortState = LimitState::Normal;
  l.leqWindowState = LimitState::Warning;
  l.peakState = LimitState::Normal;
  return l;
}

TSaveIT5 MakeValue(int id) {
  TSaveIT5 v;
  v.id = id;
  v.TimeStamp = Now();
  v.Leq = 96.2;
  v.LeqK = 97.4;
  v.Peak = 131.1;
  return v;
}

void BM_LivePayload(benchmark::State& state) {
  const LiveSet l = MakeLive();
  for (auto _ : state) benchmark::DoNotOptimize(LiveJson(l));
}
BENCHMARK(BM_LivePayload);

void BM_ValuePayload(benchmark::State& state) {
  const TSaveIT5 v = MakeValue(7);
  for (auto _ : state) benchmark::DoNotOptimize(ValueJson("stage-a/2024-07-13T20:00:05Z", v));
}
BENCHMARK(BM_ValuePayload);

// One stored value into the queue (written and synced) and out again once
// the broker has it: what every value of a run costs the meter on disk.
void BM_QueueAppendAndRemove(benchmark::State& state) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("sv2019-bench-queue-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto q = DiskQueue::Open(dir / "q.queue");
  if (!q) {
    state.SkipWithError(q.error().c_str());
    return;
  }
  const std::string payload = ValueJson("stage-a/2024-07-13T20:00:05Z", MakeValue(7));
  int i = 0;
  for (auto _ : state) {
    (void)(*q)->Append({{"sv2019/stage-a/value", payload}});
    auto m = (*q)->NextAfter(0);
    (void)(*q)->Remove(m->seq);
    ++i;
  }
  q->reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_QueueAppendAndRemove)->Unit(benchmark::kMicrosecond);

// The hub's work per live message: check it and update the meter's state.
void BM_HubLiveMessage(benchmark::State& state) {
  HubState hub;
  hub.BrokerUp(NowUtc());
  const std::string payload = LiveJson(MakeLive());
  for (auto _ : state) {
    auto r = ReadInbound("sv2019/stage-a/live", payload);
    hub.Apply(std::get<InboundMessage>(r), false, NowUtc());
  }
}
BENCHMARK(BM_HubLiveMessage);

// One poll of the page with 50 meters.
void BM_HubPage50Meters(benchmark::State& state) {
  HubState hub;
  hub.BrokerUp(NowUtc());
  const std::string live = LiveJson(MakeLive());
  for (int m = 1; m <= 50; ++m) {
    const std::string id = "meter-" + std::to_string(m);
    auto s =
        ReadInbound(TopicFor(id, MessageKind::Status),
                    StatusOnlineJson({id, "Stage " + std::to_string(m), "1.0"}, {}, std::nullopt));
    hub.Apply(std::get<InboundMessage>(s), false, NowUtc());
    auto l = ReadInbound(TopicFor(id, MessageKind::Live), live);
    hub.Apply(std::get<InboundMessage>(l), false, NowUtc());
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string json = hub.PageJson(NowUtc());
    bytes = json.size();
    benchmark::DoNotOptimize(json);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_HubPage50Meters)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
