/*
 * Checks what the processor tells a host about itself: its buses and parameters, which bus layouts
 * it accepts, how its static callback-lock hook nests, and that createEditor returns the singer
 * editor bound to this same processor. Each test builds its own processor, so no test depends on
 * another's state.
 */
#include "QuillomereAudioProcessor.h"
#include "QuillomereAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Set = juce::AudioChannelSet;
using Layout = juce::AudioProcessor::BusesLayout;

// Input and output buses are added in the order listed, so the first set given becomes bus 0 on
// its side.
Layout layoutOf(std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
{
    Layout layout;
    for (const auto& s : inputs)
        layout.inputBuses.add(s);
    for (const auto& s : outputs)
        layout.outputBuses.add(s);
    return layout;
}
} // namespace

// What JUCE derives from the buses and parameters the processor sets up; the host tests check
// the name and the instrument category as the wrappers report them.
TEST(ProcessorDescription, OffersHostsAStereoOutputAndNoParameters)
{
    QuillomereAudioProcessor p;
    EXPECT_EQ(p.getTotalNumInputChannels(), 0);
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(p.getBusCount(false), 1);
    EXPECT_TRUE(p.getParameters().isEmpty());
    EXPECT_EQ(p.getBypassParameter(), nullptr);
}

TEST(ProcessorDescription, AcceptsOnlyTwoOutputChannelsWithoutInput)
{
    const auto twoOddChannels =
        Set::channelSetWithChannels({juce::AudioChannelSet::centre, juce::AudioChannelSet::LFE});
    struct Case
    {
        const char* name;
        Layout layout;
        bool supported;
    };
    // Together the cases give the rule: an input bus must be absent or disabled, the first output
    // bus must have exactly two channels of any kind, and further output buses after it are
    // accepted whatever they hold.
    const Case cases[] = {
        {"no input, stereo out", layoutOf({}, {Set::stereo()}), true},
        {"disabled input, stereo out", layoutOf({Set::disabled()}, {Set::stereo()}), true},
        {"stereo input", layoutOf({Set::stereo()}, {Set::stereo()}), false},
        {"mono input", layoutOf({Set::mono()}, {Set::stereo()}), false},
        {"mono out", layoutOf({}, {Set::mono()}), false},
        {"no buses", layoutOf({}, {}), false},
        {"two channels that are not left and right", layoutOf({}, {twoOddChannels}), true},
        {"two discrete channels", layoutOf({}, {Set::discreteChannels(2)}), true},
        {"six channels out", layoutOf({}, {Set::create5point1()}), false},
        {"stereo then a mono bus", layoutOf({}, {Set::stereo(), Set::mono()}), true},
        {"stereo then a 7.1 bus", layoutOf({}, {Set::stereo(), Set::create7point1()}), true},
        {"mono then stereo", layoutOf({}, {Set::mono(), Set::stereo()}), false},
    };

    QuillomereAudioProcessor p;
    for (const auto& c : cases)
        EXPECT_EQ(p.isBusesLayoutSupported(c.layout), c.supported) << c.name;
}

TEST(ProcessorDescription, CallbackLockHookTakesAndReleasesTheCallbackLock)
{
    QuillomereAudioProcessor p;
    // Probes from a second thread because the callback lock re-enters: a tryEnter on the thread
    // that holds it would always succeed. If the probe does get the lock, it releases it at once
    // so the next probe starts clean.
    const auto heldElsewhere = [&p]
    {
        bool held = false;
        std::thread probe(
            [&]
            {
                held = !p.getCallbackLock().tryEnter();
                if (!held)
                    p.getCallbackLock().exit();
            });
        probe.join();
        return held;
    };

    QuillomereAudioProcessor::callbackLockHook(1, &p);
    QuillomereAudioProcessor::callbackLockHook(1, &p); // re-entrant
    EXPECT_TRUE(heldElsewhere());
    // One exit per enter: after this first release the lock is still held through the second
    // enter.
    QuillomereAudioProcessor::callbackLockHook(0, &p);
    EXPECT_TRUE(heldElsewhere());
    QuillomereAudioProcessor::callbackLockHook(0, &p);
    EXPECT_FALSE(heldElsewhere());
}

TEST(ProcessorDescription, CreatesTheSingerEditorForItself)
{
    // The editor is a GUI component, so the JUCE GUI subsystem must be running before createEditor
    // and until the editor is destroyed, which the declaration order here ensures.
    juce::ScopedJuceInitialiser_GUI gui;
    QuillomereAudioProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditor());
    ASSERT_NE(dynamic_cast<QuillomereAudioProcessorEditor*>(editor.get()), nullptr);
    EXPECT_EQ(&editor->processor, &p);
}
