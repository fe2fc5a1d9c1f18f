/*
 * Renders QuillomereAudioProcessorEditor into off-screen images and checks which picture slot
 * lands inside the frame rectangle as the mouth animation advances. Most tests build the editor
 * from a table of solid one-colour PNGs, so a pixel's colour names the slot drawn there. The last
 * test uses the editor's own pictures and compares them against a render of the background alone.
 * Values reach the editor only through publish, which stores into the processor's atomics,
 * followed by a direct timerCallback, so each tick is stepped by hand rather than by a running
 * timer. The GUI initialiser lives for the whole suite, and unused cached images are released
 * after every test.
 */
#include "QuillomereAudioProcessor.h"
#include "QuillomereAudioProcessorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace
{

using Editor = QuillomereAudioProcessorEditor;

// Solid pictures, one colour per slot, so a snapshot shows which slot was drawn where.
juce::Colour slotColour(int slot)
{
    // Each channel moves linearly with the slot, so every slot gets its own colour: slot 0 gives
    // (20, 230, 60), slot 13 gives (137, 126, 125), and slot 24, the highest these tests use,
    // gives (236, 38, 180), all within a byte.
    return juce::Colour((juce::uint8)(20 + 9 * slot), (juce::uint8)(230 - 8 * slot),
                        (juce::uint8)(60 + 5 * slot));
}

// A snapshot is filled with this before painting, so any pixel the editor leaves untouched keeps
// it and shows up as a distinct failure.
const juce::Colour notPainted{0xffff00ff};
// Passed with its terminating NUL counted by sizeof; it only has to fail decoding, which the tests
// confirm through getImage(...).isValid().
const char notAPicture[] = "these bytes decode as no picture format";

// Kept for the whole run: the image cache keys decoded pictures by data address.
const std::array<juce::MemoryBlock, MouthAnimation::numImageSlots>& solidPictures()
{
    // Built once, on the first call. Each slot's 8x8 image is cleared to its colour and
    // PNG-encoded into that slot's block. ImageTable entries later point straight into these
    // blocks, so the blocks must outlive every editor.
    static const auto blocks = []
    {
        std::array<juce::MemoryBlock, MouthAnimation::numImageSlots> result;
        for (int slot = 0; slot < MouthAnimation::numImageSlots; ++slot)
        {
            juce::Image image(juce::Image::RGB, 8, 8, false);
            image.clear(image.getBounds(), slotColour(slot));
            juce::MemoryOutputStream out(result[(size_t)slot], false);
            juce::PNGImageFormat().writeImageToStream(image, out);
        }
        return result;
    }();
    return blocks;
}

// Points each slot at its encoded block without copying, then overwrites each listed slot with
// bytes that decode as nothing; a slot listed twice is simply overwritten twice.
Editor::ImageTable solidTable(std::initializer_list<int> brokenSlots = {})
{
    Editor::ImageTable table;
    for (int slot = 0; slot < MouthAnimation::numImageSlots; ++slot)
    {
        const auto& block = solidPictures()[(size_t)slot];
        table[(size_t)slot] = {block.getData(), (int)block.getSize()};
    }
    for (int slot : brokenSlots)
        table[(size_t)slot] = {notAPicture, (int)sizeof(notAPicture)};
    return table;
}

juce::Image snapshot(Editor& editor)
{
    juce::Image image(juce::Image::RGB, editor.getWidth(), editor.getHeight(), false);
    image.clear(image.getBounds(), notPainted);
    juce::Graphics g(image);
    // Paints the editor together with its children into the image, over the fill.
    editor.paintEntireComponent(g, false);
    return image;
}

// Points well inside and just outside the frame rectangle, clear of the edges the
// stretched pictures blend on.
std::vector<juce::Point<int>> insideFrame()
{
    // Five sample points: the four corners and the centre of the frame shrunk by 2. The right and
    // bottom corners step back a pixel because a Rectangle's right and bottom edges lie one past
    // its last pixel.
    const auto r = Editor::frameBounds.reduced(2);
    return {r.getTopLeft(), r.getTopRight() - juce::Point<int>(1, 0), r.getCentre(),
            r.getBottomLeft() - juce::Point<int>(0, 1),
            r.getBottomRight() - juce::Point<int>(1, 1)};
}

std::vector<juce::Point<int>> outsideFrame()
{
    // Two points near the window's corners, then one point beyond each side of the frame grown by
    // 2. Left and top step back a pixel, while getRight and getBottom already lie one past the
    // grown rectangle, so each of these points is 3 pixels clear of the frame.
    const auto r = Editor::frameBounds.expanded(2);
    return {{2, 2},
            {497, 498},
            {r.getX() - 1, r.getCentreY()},
            {r.getRight(), r.getCentreY()},
            {r.getCentreX(), r.getY() - 1},
            {r.getCentreX(), r.getBottom()}};
}

void publish(QuillomereAudioProcessor& p, float intensity, float level)
{
    // The editor resets the level once it reads it, so each tick needs a fresh publish to stay at
    // full voice.
    p.publishedIntensity.store(intensity, std::memory_order_relaxed);
    p.publishedLevel.store(level, std::memory_order_relaxed);
}

class EditorTest : public ::testing::Test
{
protected:
    // Set up once for the whole suite and torn down after its last test, so editors and images can
    // be built in any test.
    static void SetUpTestSuite() { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { gui.reset(); }
    // Releases cached images that are no longer referenced, so pictures decoded in one test, keyed
    // by data address, are not handed to the next.
    void TearDown() override { juce::ImageCache::releaseUnusedImages(); }

    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    // Shared by every editor built within one test, so its published values carry over from one
    // editor to the next.
    QuillomereAudioProcessor processor;
};

std::unique_ptr<juce::ScopedJuceInitialiser_GUI> EditorTest::gui;

} // namespace

TEST_F(EditorTest, OpensAtFixedSizeWithEveryPictureLoaded)
{
    Editor editor(processor);
    EXPECT_EQ(editor.getWidth(), 500);
    EXPECT_EQ(editor.getHeight(), 501);
    EXPECT_FALSE(editor.isResizable());
    EXPECT_EQ(editor.getFrameIndex(), 0);
    EXPECT_EQ(editor.getTickCounter(), 0);
    EXPECT_EQ(editor.getPeakLevel(), 0.0f);

    // Slot 0, the background, is larger than the 436x714 pictures in every other slot.
    EXPECT_EQ(editor.getImage(0).getBounds(), juce::Rectangle<int>(1000, 1000));
    for (int slot = 1; slot < MouthAnimation::numImageSlots; ++slot)
        EXPECT_EQ(editor.getImage(slot).getBounds(), juce::Rectangle<int>(436, 714)) << slot;

    // Openings 9 and 10 show one drawing whichever inking is due.
    const auto table = Editor::defaultImageTable();
    EXPECT_EQ(table[22].data, table[10].data);
    EXPECT_EQ(table[23].data, table[11].data);
    // Image equality compares the underlying pixel data, so these pass only when the cache hands
    // out one decoded image for the shared bytes.
    EXPECT_TRUE(editor.getImage(22) == editor.getImage(10));
    EXPECT_TRUE(editor.getImage(23) == editor.getImage(11));
    EXPECT_FALSE(editor.getImage(24) == editor.getImage(12));
}

TEST_F(EditorTest, TimerFollowsPublishedVoiceAndConsumesTheLevel)
{
    Editor editor(processor, solidTable());

    publish(processor, 1.0f, 1.0f);
    // One tick at full voice from rest: the frame jumps two openings, from 0 to 2, and the peak
    // takes the level. The published level is reset, while the intensity is kept.
    editor.timerCallback();
    EXPECT_EQ(editor.getFrameIndex(), 2);
    EXPECT_EQ(editor.getTickCounter(), 1);
    EXPECT_EQ(editor.getPeakLevel(), 1.0f);
    EXPECT_EQ(processor.publishedLevel.load(), 0.0f);
    EXPECT_EQ(processor.publishedIntensity.load(), 1.0f);

    // Nothing new published: the consumed level reads as silence and the peak decays.
    editor.timerCallback();
    // The peak keeps a fifth of itself per silent tick. The expected value is formed in double and
    // then cast to float, so it matches exactly.
    EXPECT_EQ(editor.getPeakLevel(), (float)(1.0 * 0.2));
    EXPECT_EQ(editor.getTickCounter(), 2);
}

TEST_F(EditorTest, SnapshotShowsChosenFrameOverBackground)
{
    Editor editor(processor, solidTable());

    // Full voice from rest: frame index and tick after each timer tick, and the slot
    // whose picture must fill the frame rectangle.
    const struct
    {
        int frame;
        int tick;
        int slot;
    } ticks[] = {
        {0, 0, 13}, // before any tick
        {2, 1, 15}, {4, 2, 17},  {6, 3, 19},  {8, 4, 21},
        {9, 5, 10}, {10, 6, 11}, {11, 7, 12}, {11, 0, 24},
    };

    bool first = true;
    // The slot follows frame and tick. On ticks 0 to 4 it is 13 + frame, and on ticks 5 to 7 it is
    // frame + 1. For example, frame 9 on tick 5 gives slot 10, and frame 11 on tick 0, after the
    // counter wraps from 7, gives slot 24.
    for (const auto& t : ticks)
    {
        if (!first)
        {
            publish(processor, 1.0f, 1.0f);
            editor.timerCallback();
        }
        first = false;

        ASSERT_EQ(editor.getFrameIndex(), t.frame);
        ASSERT_EQ(editor.getTickCounter(), t.tick);

        const auto image = snapshot(editor);
        for (auto p : insideFrame())
            EXPECT_EQ(image.getPixelAt(p.x, p.y), slotColour(t.slot))
                << "slot " << t.slot << " at " << p.toString();
        // Outside the frame only the background shows, and the solid table paints it in slot 0's
        // colour.
        for (auto p : outsideFrame())
            EXPECT_EQ(image.getPixelAt(p.x, p.y), slotColour(0)) << p.toString();
    }
}

TEST_F(EditorTest, PictureThatDoesNotDecodeLeavesOnlyItsSlotEmpty)
{
    const struct
    {
        int brokenSlot;
        int ticksBeforeSnapshot; // at full voice from rest
        juce::Colour inside;
        juce::Colour outside;
    } cases[] = {
        // Frame 4 on tick 2 wants slot 17: the background shows through.
        {17, 2, slotColour(0), slotColour(0)},
        // Next tick wants slot 19, which still draws.
        {17, 3, slotColour(19), slotColour(0)},
        // No background: only the frame is painted.
        {0, 0, slotColour(13), notPainted},
    };

    for (const auto& c : cases)
    {
        // A fresh editor per case, with only that case's slot undecodable. The processor is shared
        // across cases, but publish sets both values before every tick.
        Editor editor(processor, solidTable({c.brokenSlot}));

        // Decoding fails per slot: only the broken slot yields an invalid image.
        for (int slot = 0; slot < MouthAnimation::numImageSlots; ++slot)
            EXPECT_EQ(editor.getImage(slot).isValid(), slot != c.brokenSlot) << slot;

        for (int i = 0; i < c.ticksBeforeSnapshot; ++i)
        {
            publish(processor, 1.0f, 1.0f);
            editor.timerCallback();
        }

        const auto image = snapshot(editor);
        for (auto p : insideFrame())
            EXPECT_EQ(image.getPixelAt(p.x, p.y), c.inside)
                << "broken " << c.brokenSlot << " at " << p.toString();
        for (auto p : outsideFrame())
            EXPECT_EQ(image.getPixelAt(p.x, p.y), c.outside)
                << "broken " << c.brokenSlot << " at " << p.toString();
    }
}

TEST_F(EditorTest, CharacterSitsOnTheBackgroundWithoutASeam)
{
    // The same background with no frame pictures at all, to compare against.
    auto backgroundOnlyTable = Editor::defaultImageTable();
    // Every slot but the background is made undecodable, so this editor paints the background
    // alone.
    for (int slot = 1; slot < MouthAnimation::numImageSlots; ++slot)
        backgroundOnlyTable[(size_t)slot] = {notAPicture, (int)sizeof(notAPicture)};

    Editor backgroundOnly(processor, backgroundOnlyTable);
    const auto stage = snapshot(backgroundOnly);

    // After 0, 4 and 7 ticks the editor sits at frame 0 tick 0, frame 8 tick 4 and frame 11 tick
    // 7. These draw slots 13, 21 and 12, covering both inkings.
    for (int ticks : {0, 4, 7})
    {
        Editor editor(processor);
        for (int i = 0; i < ticks; ++i)
        {
            publish(processor, 1.0f, 1.0f);
            editor.timerCallback();
        }
        const auto image = snapshot(editor);

        auto difference = [&](int x, int y)
        {
            // Largest absolute difference over the three colour channels.
            const auto a = image.getPixelAt(x, y), b = stage.getPixelAt(x, y);
            return juce::jmax(std::abs(a.getRed() - b.getRed()),
                              std::abs(a.getGreen() - b.getGreen()),
                              std::abs(a.getBlue() - b.getBlue()));
        };

        int outsideWorst = 0, borderWorst = 0, insideWorst = 0;
        const auto frame = Editor::frameBounds;
        for (int y = 0; y < 501; ++y)
            for (int x = 0; x < 500; ++x)
            {
                const int d = difference(x, y);
                // Pixels fall into three bands. Outside the frame they must match exactly; in the
                // 3-pixel border just inside its edge they may differ by at most 8 per channel;
                // and somewhere further inside the character must differ by more than 100.
                if (!frame.contains(x, y))
                    outsideWorst = juce::jmax(outsideWorst, d);
                else if (!frame.reduced(3).contains(x, y))
                    borderWorst = juce::jmax(borderWorst, d);
                else
                    insideWorst = juce::jmax(insideWorst, d);
            }

        EXPECT_EQ(outsideWorst, 0) << ticks;
        EXPECT_LE(borderWorst, 8) << "a seam shows around the character, ticks " << ticks;
        EXPECT_GT(insideWorst, 100) << "no character drawn, ticks " << ticks;
    }
}
