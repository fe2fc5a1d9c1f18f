#include "EngineScenario.h"
#include "formant/FormantVoice.h"
#include "lanes/LaneRenderer.h"

#include <benchmark/benchmark.h>

namespace
{
void noLock(int, void*) {}

// Cost of rendering `voices` sounding, gliding voices; reported per voice-sample and as the
// fraction of real time one second of audio takes.
void engineRender(benchmark::State& state, RenderPath path)
{
    const int voices = static_cast<int>(state.range(0));
    const double rate = static_cast<double>(state.range(1));
    FormantChannel channel(&noLock, nullptr, rendererFor(path));
    channel.setParameter(EngineParameter::sustain, 1.0f);
    channel.setParameter(EngineParameter::release, 1.0f);
    EngineScenario scenario{voices, rate, 512, false};
    renderScenario(channel, scenario, 4, {}); // every voice is sounding from here on

    const int blocks = static_cast<int>(rate / 512.0 / 4.0); // a quarter of a second
    double sink = 0.0;
    for (auto _ : state)
    {
        renderScenario(channel, scenario, blocks, [&](const float* f) { sink += f[0]; });
        benchmark::DoNotOptimize(sink);
    }
    const double samples = static_cast<double>(state.iterations()) * blocks * 512.0;
    state.counters["ns/voice-sample"] = benchmark::Counter(
        samples * voices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
    state.counters["realtime-x"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
}

void laneRender(benchmark::State& state)
{
    engineRender(state, RenderPath::lanes);
}
void plainRender(benchmark::State& state)
{
    engineRender(state, RenderPath::plain);
}
} // namespace

BENCHMARK(laneRender)
    ->ArgNames({"voices", "rate"})
    ->ArgsProduct({{1, 8, 24}, {48000, 96000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(plainRender)
    ->ArgNames({"voices", "rate"})
    ->ArgsProduct({{1, 8, 24}, {48000, 96000}})
    ->Unit(benchmark::kMillisecond);
