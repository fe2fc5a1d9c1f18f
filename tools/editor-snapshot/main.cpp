// Paints the plug-in's editor without a window and saves it as a PNG.
// Usage: QuillomereEditorSnapshot <output.png> [intensity level ticks]
// With a voice given, the published values are fed to the editor for that many
// timer ticks first, so the picture shows the mouth as it would be mid-song.

#include "QuillomereAudioProcessor.h"
#include "QuillomereAudioProcessorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <iostream>
#include <memory>

int main(int argc, char* argv[])
{
    if (argc != 2 && argc != 5)
    {
        std::cerr << "usage: " << argv[0] << " <output.png> [intensity level ticks]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);

    juce::Image image(juce::Image::RGB, 500, 501, true);
    {
        QuillomereAudioProcessor processor;
        auto editor = std::make_unique<QuillomereAudioProcessorEditor>(processor);

        if (argc == 5)
        {
            const float intensity = juce::String(argv[2]).getFloatValue();
            const float level = juce::String(argv[3]).getFloatValue();
            for (int i = juce::String(argv[4]).getIntValue(); i > 0; --i)
            {
                processor.publishedIntensity.store(intensity, std::memory_order_relaxed);
                processor.publishedLevel.store(level, std::memory_order_relaxed);
                editor->timerCallback();
            }
        }

        juce::Graphics g(image);
        editor->paintEntireComponent(g, false);
    }

    file.getParentDirectory().createDirectory();
    // FileOutputStream would append to an older snapshot.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
