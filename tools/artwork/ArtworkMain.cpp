// Writes the editor's artwork: background.png and the mouth frames.
// Usage: QuillomereArtworkGenerator [output-directory]

#include "Artwork.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{

namespace art = quillomere::artwork;

// Returns false at the first stage that fails (removing the old file, opening, encoding or
// flushing), so the caller stops at the first image it cannot write.
bool writePng(const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file; start from nothing.
    if (file.existsAsFile() && !file.deleteFile())
        return false;

    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;

    juce::PNGImageFormat png;
    if (!png.writeImageToStream(image, out))
        return false;

    out.flush();
    return out.getStatus().wasOk();
}

juce::String frameName(char set, int opening)
{
    // Example: set 'B' and opening 7 give frameB07.png; the padding keeps names in opening order.
    return juce::String("frame") + set + juce::String(opening).paddedLeft('0', 2) + ".png";
}

} // namespace

int main(int argc, char* argv[])
{
    // With no argument, the directory comes from the QUILLOMERE_DEFAULT_ARTWORK_DIR macro, which
    // the build has to define.
    const juce::File dir = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[1])
                                    : juce::File(QUILLOMERE_DEFAULT_ARTWORK_DIR);

    if (!dir.createDirectory())
    {
        std::cerr << "cannot create " << dir.getFullPathName() << "\n";
        return 1;
    }

    const auto background = art::renderBackground();
    int written = 0;
    bool ok = writePng(background, dir.getChildFile("background.png"));
    written += ok ? 1 : 0;

    // The loop stops at the first failed write. A full run writes 23 images: the background, 12 A
    // frames and 10 B frames.
    for (int opening = 0; opening < art::mouthOpenings && ok; ++opening)
    {
        ok = writePng(art::renderFrame(background, opening, art::Inking::A),
                      dir.getChildFile(frameName('A', opening)));
        written += ok ? 1 : 0;

        // Openings 9 and 10 are shown only briefly on the way through; one inking does.
        if (ok && opening != 9 && opening != 10)
        {
            ok = writePng(art::renderFrame(background, opening, art::Inking::B),
                          dir.getChildFile(frameName('B', opening)));
            written += ok ? 1 : 0;
        }
    }

    // Images written before a failure stay on disk.
    if (!ok)
    {
        std::cerr << "failed writing artwork into " << dir.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << written << " images to " << dir.getFullPathName() << "\n";
    return 0;
}
