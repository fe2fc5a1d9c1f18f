// Nothing the engine or the processor does may reach the C library's generators: they take a
// process-wide lock that parallel instances would wait on, and share one sequence that any code
// in the process can reseed. The allocation tests' lock count cannot see that lock (it is the
// C library's own), so these count the calls themselves.

#include "CRandomHooks.h"

#include "EngineScenario.h"
#include "ProcessorTestSupport.h"
#include "QuillomereAudioProcessor.h"
#include "lanes/LaneRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testsupport;

namespace
{
void noLock(int, void*) {}

const RenderPath paths[] = {RenderPath::lanes, RenderPath::plain};

const char* nameOf(RenderPath path)
{
    return path == RenderPath::lanes ? "lanes" : "plain";
}
} // namespace

// The hooks see calls from this binary's code, the engine and the processor among it;
// without this, a test below would pass whatever the code calls.
TEST(CLibraryRandom, TheHooksCountEveryCall)
{
    crandomhooks::reset();
    std::srand(5);
    std::rand();
    srandom(5);
    random();
    EXPECT_EQ(crandomhooks::calls(), 4);
}

namespace
{
// From building the shared tables to tearing the channel down, through the busy workload
// (notes starting, gliding, released and stolen).
void playTheEngine(RenderPath path)
{
    {
        FormantChannel channel(&noLock, nullptr, rendererFor(path));
        renderScenario(channel, EngineScenario{24, 48000.0, 256, true}, 200, {});
    }
}

// The processor from construction to destruction, rendering blocks of a phrase.
void playTheProcessor(RenderPath path)
{
    const double rate = 48000.0;
    const int blockSize = 128;
    const auto blocks = splitIntoBlocks(busyPhrase(rate), 300, blockSize);
    QuillomereAudioProcessor p;
    p.synthChannel.reset(
        new FormantChannel(&QuillomereAudioProcessor::callbackLockHook, &p, rendererFor(path)));
    p.prepareToPlay(rate, blockSize);
    const auto out = renderBlocks(p, blocks, blockSize);
    EXPECT_GT(out.peak(), 0.0f) << nameOf(path) << ": the phrase must sound";
}
} // namespace

// The engine and the processor, with the channel on either render path.
TEST(CLibraryRandom, NeitherTheEngineNorTheProcessorCallsIt)
{
    struct Run
    {
        const char* what;
        void (*play)(RenderPath);
    };
    const Run runs[] = {{"the engine", playTheEngine}, {"the processor", playTheProcessor}};
    for (const Run& run : runs)
        for (const RenderPath path : paths)
        {
            crandomhooks::reset();
            run.play(path);
            EXPECT_EQ(crandomhooks::calls(), 0) << run.what << ", " << nameOf(path);
        }
}
