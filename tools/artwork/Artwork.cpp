/*
 * Paints a stage backdrop once and then character frames on top of crops of it. renderBackground
 * builds the whole scene in layers, back to front: wall and floor gradient, halo, floor boards,
 * spotlight, notes, sparkles, mirrored curtains, valance, then stage front. renderFrame copies a
 * frameWidth by frameHeight crop of that image and draws the character in a fixed order: body,
 * arms, ruff, head, face. Each later part covers the ones before it. The mouth opening index
 * becomes t from 0 to 1, which sets the chin drop, the mouth size and the brow height. Every inked
 * outline goes through one Inker per frame, whose seed depends on the Inking and on how many
 * strokes came before.
 */
#include "Artwork.h"

#include "Wobble.h"

#include <cmath>
#include <cstdint>

namespace quillomere::artwork
{
namespace
{

using juce::Colour;
using juce::Path;

// Float pi, used for the ruff's pleat angles and the footlight pie segments.
constexpr float pi = 3.14159265358979f;

namespace palette
{
// Colours are 0xAARRGGBB and every entry is opaque; translucency is added where a colour is used,
// through withAlpha.
const Colour ink{0xff2a1c30};
const Colour wallTop{0xff161a33};
const Colour wallMid{0xff272550};
const Colour wallLow{0xff3a2a5c};
const Colour floorBack{0xff5a3d52};
const Colour floorFront{0xff3b2337};
const Colour stageLip{0xff1e1324};
const Colour gold{0xffe3b04b};
const Colour warmLight{0xffffe2a0};
const Colour curtainDark{0xff5e1c30};
const Colour curtainLight{0xff9c3a50};
const Colour skin{0xffffdcb8};
const Colour skinShade{0xfff0b994};
const Colour cheek{0xfff28080};
const Colour hair{0xff6e3b2e};
const Colour hairShine{0xff94593f};
const Colour robe{0xff3a9e96};
const Colour robeShade{0xff2b7873};
const Colour ruff{0xfffff4e2};
const Colour mouth{0xff5b1b2c};
const Colour tongue{0xffee7b86};
const Colour teeth{0xfffffaf0};
const Colour shoe{0xff3b2a4a};
} // namespace palette

// Cubic quarter-arc constant for ellipses built from four segments.
constexpr float kappa = 0.5522847f;

// Four cubic quarter arcs, starting at the left point and running over the top first. The upper
// pair uses ryTop and the lower pair ryBottom, so a larger ryBottom lengthens only the lower half.
// Both halves meet at (cx ± rx, cy) with vertical tangents, which keeps the joint smooth. drawHead
// at t = 1 passes 148 on top and 168 below.
Path ovalWithDroppedChin(float cx, float cy, float rx, float ryTop, float ryBottom)
{
    Path p;
    p.startNewSubPath(cx - rx, cy);
    p.cubicTo(cx - rx, cy - kappa * ryTop, cx - kappa * rx, cy - ryTop, cx, cy - ryTop);
    p.cubicTo(cx + kappa * rx, cy - ryTop, cx + rx, cy - kappa * ryTop, cx + rx, cy);
    p.cubicTo(cx + rx, cy + kappa * ryBottom, cx + kappa * rx, cy + ryBottom, cx, cy + ryBottom);
    p.cubicTo(cx - kappa * rx, cy + ryBottom, cx - rx, cy + kappa * ryBottom, cx - rx, cy);
    p.closeSubPath();
    return p;
}

// Takes a centre and radii and converts them to the bounding box JUCE's addEllipse wants.
Path ellipse(float cx, float cy, float rx, float ry)
{
    Path p;
    p.addEllipse(cx - rx, cy - ry, 2.0f * rx, 2.0f * ry);
    return p;
}

// Every outline goes through here so each shape gets its own wobble phase and
// the two inkings differ everywhere by the same small amount.
class Inker
{
public:
    // Any Inking other than A takes the second seed.
    Inker(juce::Graphics& gIn, Inking inking)
        : g(gIn), baseSeed(inking == Inking::A ? 0x51a7U : 0xb3e9U)
    {
    }

    void stroke(const Path& path, float width, Colour colour = palette::ink)
    {
        g.setColour(colour);
        // The seed is baseSeed * 131 plus a counter incremented before use, so the first stroke
        // uses 1; unsigned arithmetic wraps. renderFrame makes the same number of strokes in the
        // same order for every opening, so stroke k gets the same seed in every frame of one
        // inking.
        g.strokePath(wobble(path, baseSeed * 131U + (++shapeCount), amplitude),
                     juce::PathStrokeType(width, juce::PathStrokeType::curved,
                                          juce::PathStrokeType::rounded));
    }

private:
    static constexpr float amplitude = 1.4f;
    juce::Graphics& g;
    std::uint32_t baseSeed;
    std::uint32_t shapeCount = 0;
};

// Leaves c as the current colour on g for any later unset stroke.
void fill(juce::Graphics& g, const Path& p, Colour c)
{
    g.setColour(c);
    g.fillPath(p);
}

// ---------------------------------------------------------------- background

void drawCurtain(juce::Graphics& g)
{
    // The drape covers x 0 to 240. Its inner edge curves in to (118, 540), where the cord gathers
    // it, and back out to x 182 at the bottom.
    Path drape;
    drape.startNewSubPath(0.0f, 0.0f);
    drape.lineTo(240.0f, 0.0f);
    drape.cubicTo(235.0f, 200.0f, 190.0f, 420.0f, 118.0f, 540.0f);
    drape.cubicTo(150.0f, 640.0f, 172.0f, 800.0f, 182.0f, 1000.0f);
    drape.lineTo(0.0f, 1000.0f);
    drape.closeSubPath();

    // A horizontal gradient across the drape's width, dark at both ends. Stops at i/8 alternate,
    // with odd i light, giving four light folds at 1/8, 3/8, 5/8 and 7/8.
    juce::ColourGradient folds(palette::curtainDark, 0.0f, 0.0f, palette::curtainDark, 240.0f, 0.0f,
                               false);
    for (int i = 1; i < 8; ++i)
        folds.addColour(i / 8.0, (i % 2) != 0 ? palette::curtainLight : palette::curtainDark);
    g.setGradientFill(folds);
    g.fillPath(drape);

    // Darker toward the stage opening, where the fabric turns away from the light.
    Path innerEdge;
    // Repeats the drape's inner curves exactly so the strokes lie on the fill's edge; the two must
    // change together.
    innerEdge.startNewSubPath(240.0f, 0.0f);
    innerEdge.cubicTo(235.0f, 200.0f, 190.0f, 420.0f, 118.0f, 540.0f);
    innerEdge.cubicTo(150.0f, 640.0f, 172.0f, 800.0f, 182.0f, 1000.0f);
    g.setColour(palette::curtainDark.withAlpha(0.6f));
    // A wide translucent dark band first, then a thin ink line along its middle.
    g.strokePath(innerEdge, juce::PathStrokeType(14.0f));
    g.setColour(palette::ink.withAlpha(0.8f));
    g.strokePath(innerEdge, juce::PathStrokeType(4.0f));

    Path cord;
    // Runs from the left edge to (128, 538), next to the drape's narrowest point. The 14-wide ink
    // under the 8-wide gold leaves a 3-unit ink border on each side.
    cord.startNewSubPath(0.0f, 508.0f);
    cord.quadraticTo(70.0f, 560.0f, 128.0f, 538.0f);
    g.setColour(palette::ink);
    g.strokePath(cord, juce::PathStrokeType(14.0f, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
    g.setColour(palette::gold);
    g.strokePath(cord, juce::PathStrokeType(8.0f, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));

    // The tassel hangs below the knot at (124, 540), which is drawn after it so the knot covers
    // its top.
    Path tassel;
    tassel.startNewSubPath(122.0f, 540.0f);
    tassel.lineTo(138.0f, 600.0f);
    tassel.quadraticTo(124.0f, 608.0f, 108.0f, 602.0f);
    tassel.closeSubPath();
    fill(g, tassel, palette::gold);
    g.setColour(palette::ink);
    g.strokePath(tassel, juce::PathStrokeType(3.0f, juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));
    fill(g, ellipse(124.0f, 540.0f, 10.0f, 10.0f), palette::gold);
    g.strokePath(ellipse(124.0f, 540.0f, 10.0f, 10.0f), juce::PathStrokeType(3.0f));
}

void drawValance(juce::Graphics& g)
{
    constexpr int scallops = 8;
    // 1000 / 8 gives 125 units per scallop.
    constexpr float width = 1000.0f / scallops;

    Path valance;
    valance.startNewSubPath(0.0f, 0.0f);
    valance.lineTo(1000.0f, 0.0f);
    valance.lineTo(1000.0f, 84.0f);
    // Walks back from right to left, so closing the path returns along the top edge. A quadratic
    // with its control at y 150 reaches only (84 + 2·150 + 84) / 4 = 117 at its lowest point.
    for (int i = scallops - 1; i >= 0; --i)
        valance.quadraticTo(width * (i + 0.5f), 150.0f, width * i, 84.0f);
    valance.closeSubPath();

    g.setGradientFill(juce::ColourGradient(palette::curtainLight, 0.0f, 0.0f, palette::curtainDark,
                                           0.0f, 120.0f, false));
    g.fillPath(valance);

    // Retraces the same scallops from left to right as an open path, so no stroke runs along the
    // top.
    Path trim;
    trim.startNewSubPath(0.0f, 84.0f);
    for (int i = 0; i < scallops; ++i)
        trim.quadraticTo(width * (i + 0.5f), 150.0f, width * (i + 1), 84.0f);
    g.setColour(palette::ink);
    g.strokePath(trim, juce::PathStrokeType(12.0f));
    g.setColour(palette::gold);
    g.strokePath(trim, juce::PathStrokeType(6.0f));

    // One bead at each of the seven joints between scallops, x 125 to 875.
    for (int i = 1; i < scallops; ++i)
    {
        const auto bead = ellipse(width * i, 86.0f, 9.0f, 9.0f);
        fill(g, bead, palette::gold);
        g.setColour(palette::ink);
        g.strokePath(bead, juce::PathStrokeType(3.0f));
    }
}

void drawNote(juce::Graphics& g, float x, float y, float size, float tilt, bool beamed)
{
    // x, y: centre of the (first) note head.
    Path note;
    // The head radii and stem length scale with size; size 26 gives a stem of 39.
    const float headRx = size * 0.34f, headRy = size * 0.24f;
    const float stem = size * 1.5f;

    auto addHeadAndStem = [&](float hx, float hy)
    {
        Path head = ellipse(0.0f, 0.0f, headRx, headRy);
        // Each head is tilted by −0.45 rad about its own centre before it is moved to (hx, hy).
        head.applyTransform(juce::AffineTransform::rotation(-0.45f).translated(hx, hy));
        note.addPath(head);
        // The stem is a 0.09·size-wide rectangle on the head's right side, rising stem units above
        // the head centre.
        note.addRectangle(hx + headRx * 0.78f, hy - stem, size * 0.09f, stem);
    };

    addHeadAndStem(x, y);

    if (beamed)
    {
        // The second head sits 1.1·size to the right and 0.25·size higher; size 26 gives dx 28.6
        // and dy −6.5.
        const float dx = size * 1.1f, dy = -size * 0.25f;
        addHeadAndStem(x + dx, y + dy);
        Path beam;
        // The beam is a parallelogram 0.22·size thick joining the two stem tops, so it slopes with
        // dy.
        const float sx = x + headRx * 0.78f;
        beam.startNewSubPath(sx, y - stem);
        beam.lineTo(sx + dx + size * 0.09f, y + dy - stem);
        beam.lineTo(sx + dx + size * 0.09f, y + dy - stem + size * 0.22f);
        beam.lineTo(sx, y - stem + size * 0.22f);
        beam.closeSubPath();
        note.addPath(beam);
    }
    else
    {
        Path flag;
        // The flag starts at the stem's right edge and curls down beside it.
        const float sx = x + headRx * 0.78f + size * 0.09f;
        flag.startNewSubPath(sx, y - stem);
        flag.cubicTo(sx + size * 0.1f, y - stem + size * 0.35f, sx + size * 0.55f,
                     y - stem + size * 0.4f, sx + size * 0.35f, y - stem + size * 0.9f);
        flag.cubicTo(sx + size * 0.4f, y - stem + size * 0.55f, sx + size * 0.1f,
                     y - stem + size * 0.5f, sx, y - stem + size * 0.45f);
        flag.closeSubPath();
        note.addPath(flag);
    }

    // Tilts the whole note about the first head's centre, so beamed pairs turn as one piece.
    note.applyTransform(juce::AffineTransform::rotation(tilt, x, y));
    // Notes get a translucent fill and no outline, so they do not use an Inker.
    fill(g, note, palette::warmLight.withAlpha(0.5f));
}

void drawSparkle(juce::Graphics& g, float x, float y, float r, float alpha)
{
    // All four quadratics have their control point at the centre, so the sides bow inward into a
    // four-pointed star with tips r from the centre.
    Path s;
    s.startNewSubPath(x, y - r);
    s.quadraticTo(x, y, x + r, y);
    s.quadraticTo(x, y, x, y + r);
    s.quadraticTo(x, y, x - r, y);
    s.quadraticTo(x, y, x, y - r);
    s.closeSubPath();
    fill(g, s, palette::warmLight.withAlpha(alpha));
}

// ----------------------------------------------------------------- character

constexpr float cx = 218.0f; // character's centre line in frame pixels
// The head centre and radii in frame pixels. mouthY, the eyes, the brows and the ears are all
// placed from headY.
constexpr float headY = 262.0f;
constexpr float headRx = 152.0f;
constexpr float headRy = 148.0f;

void drawBody(juce::Graphics& g, Inker& inker)
{
    // A translucent shadow under the feet, drawn first so everything else covers it.
    fill(g, ellipse(cx, 668.0f, 150.0f, 17.0f), juce::Colours::black.withAlpha(0.28f));

    for (float side : {-1.0f, 1.0f})
    {
        // The shoes span y 645 to 679; the robe, filled afterwards, hides the part above its hem.
        const auto shoeShape = ellipse(cx + side * 48.0f, 662.0f, 36.0f, 17.0f);
        fill(g, shoeShape, palette::shoe);
        inker.stroke(shoeShape, 6.0f);
    }

    Path robe;
    // A symmetric outline: from the left shoulder down the left side, across a hem that dips
    // toward y 664, and back up the right side.
    robe.startNewSubPath(cx - 55.0f, 395.0f);
    robe.quadraticTo(cx - 106.0f, 410.0f, cx - 113.0f, 470.0f);
    robe.cubicTo(cx - 120.0f, 540.0f, cx - 136.0f, 600.0f, cx - 140.0f, 636.0f);
    robe.quadraticTo(cx - 142.0f, 654.0f, cx - 120.0f, 655.0f);
    robe.quadraticTo(cx, 664.0f, cx + 120.0f, 655.0f);
    robe.quadraticTo(cx + 142.0f, 654.0f, cx + 140.0f, 636.0f);
    robe.cubicTo(cx + 136.0f, 600.0f, cx + 120.0f, 540.0f, cx + 113.0f, 470.0f);
    robe.quadraticTo(cx + 106.0f, 410.0f, cx + 55.0f, 395.0f);
    robe.closeSubPath();

    g.setGradientFill(juce::ColourGradient(palette::robe, cx - 60.0f, 430.0f, palette::robeShade,
                                           cx + 120.0f, 660.0f, false));
    g.fillPath(robe);

    {
        // The saved state restores the clip when this block ends, so the final robe outline is not
        // clipped.
        juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(robe);

        for (float side : {-1.0f, 1.0f})
        {
            Path stole;
            stole.startNewSubPath(cx + side * 30.0f, 400.0f);
            stole.lineTo(cx + side * 58.0f, 400.0f);
            // The stole strips run down to y 670, past the hem; the clip trims them to the robe's
            // shape.
            stole.lineTo(cx + side * 70.0f, 670.0f);
            stole.lineTo(cx + side * 34.0f, 670.0f);
            stole.closeSubPath();
            fill(g, stole, palette::gold);
            inker.stroke(stole, 5.0f);
        }

        for (float x : {-92.0f, 96.0f})
        {
            Path fold;
            fold.startNewSubPath(cx + x, 590.0f);
            // Multiplying x by 1.06 pushes the control point outward on either side, because x
            // keeps its sign.
            fold.quadraticTo(cx + x * 1.06f, 625.0f, cx + x * 1.02f, 652.0f);
            inker.stroke(fold, 4.0f, palette::ink.withAlpha(0.45f));
        }
    }

    // Drawn last, so the outline covers the stole and fold ends.
    inker.stroke(robe, 7.0f);
}

void drawArms(juce::Graphics& g, Inker& inker)
{
    for (float side : {-1.0f, 1.0f})
    {
        Path sleeve;
        sleeve.startNewSubPath(cx + side * 100.0f, 458.0f);
        sleeve.cubicTo(cx + side * 136.0f, 510.0f, cx + side * 92.0f, 562.0f, cx + side * 40.0f,
                       552.0f);
        // Strokes a 50-wide wobbled ink line, then a 36-wide robe-coloured line over the plain
        // path. What shows is a sleeve with an ink border of about 7 units.
        inker.stroke(sleeve, 50.0f);
        g.setColour(palette::robe);
        g.strokePath(sleeve, juce::PathStrokeType(36.0f, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }

    for (float side : {-1.0f, 1.0f})
    {
        // Hands are drawn after the sleeves so they cover the sleeve ends near (cx ± 40, 552). At
        // ±21 with radius 25, the two hands overlap in the middle.
        const auto hand = ellipse(cx + side * 21.0f, 548.0f, 25.0f, 24.0f);
        fill(g, hand, palette::skin);
        inker.stroke(hand, 6.0f);
    }
}

void drawRuff(juce::Graphics& g, Inker& inker)
{
    constexpr int pleats = 16;
    const float rx = 108.0f, ry = 27.0f, y = 424.0f;

    // Maps an angle and a scale to a point on the collar ellipse centred at (cx, 424); scale 1 is
    // the collar's base line.
    auto onEllipse = [&](float angle, float scale) {
        return juce::Point<float>(cx + scale * rx * std::cos(angle),
                                  y + scale * ry * std::sin(angle));
    };

    Path collar;
    collar.startNewSubPath(onEllipse(0.0f, 1.0f));
    for (int i = 0; i < pleats; ++i)
    {
        const float a0 = 2.0f * pi * (float)i / pleats;
        const float a1 = 2.0f * pi * (float)(i + 1) / pleats;
        // Each pleat is a quadratic from angle a0 to a1 that bulges out to 1.3 times the radius at
        // the middle angle. The last one ends at 2π, back at the start point.
        collar.quadraticTo(onEllipse(0.5f * (a0 + a1), 1.3f), onEllipse(a1, 1.0f));
    }
    collar.closeSubPath();

    fill(g, collar, palette::ruff);

    for (int i = 0; i < pleats; ++i)
    {
        const float a = 2.0f * pi * (float)i / pleats;
        Path crease;
        // Each crease runs from 0.55 to 0.95 of the radius at a boundary between pleats.
        crease.startNewSubPath(onEllipse(a, 0.55f));
        crease.lineTo(onEllipse(a, 0.95f));
        inker.stroke(crease, 3.0f, palette::ink.withAlpha(0.4f));
    }

    inker.stroke(collar, 6.0f);
}

void drawHead(juce::Graphics& g, Inker& inker, float t)
{
    // chinDrop goes from 0 to 20 as t goes from 0 to 1, lengthening only the lower half of the
    // head.
    const float chinDrop = 20.0f * t;

    for (float side : {-1.0f, 1.0f})
    {
        // The ears are centred at cx ± 150, just inside headRx. They are drawn first so the head
        // fill covers their inner halves.
        const auto ear = ellipse(cx + side * 150.0f, headY + 24.0f, 27.0f, 29.0f);
        fill(g, ear, palette::skin);
        inker.stroke(ear, 7.0f);

        Path inner;
        inner.startNewSubPath(cx + side * 160.0f, headY + 10.0f);
        inner.quadraticTo(cx + side * 168.0f, headY + 26.0f, cx + side * 156.0f, headY + 40.0f);
        inker.stroke(inner, 4.0f, palette::skinShade.darker(0.35f));
    }

    const auto head = ovalWithDroppedChin(cx, headY, headRx, headRy, headRy + chinDrop);
    // The shade colour goes first. The lighter oval, moved 13 left and 11 up and clipped to the
    // head, leaves a shaded crescent along the right and lower edge.
    fill(g, head, palette::skinShade);
    {
        juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(head);
        fill(g,
             ovalWithDroppedChin(cx - 13.0f, headY - 11.0f, headRx - 4.0f, headRy,
                                 headRy + chinDrop - 4.0f),
             palette::skin);
    }
    inker.stroke(head, 7.0f);

    // Hair: a rounded cap with a scalloped fringe.
    const float hy = headY - 12.0f, hrx = 161.0f, hry = 150.0f;
    Path hair;
    hair.startNewSubPath(cx - hrx, hy);
    // The cap is the upper half of an ellipse centred 12 above the head, 161 wide against the
    // head's 152.
    hair.cubicTo(cx - hrx, hy - kappa * hry, cx - kappa * hrx, hy - hry, cx, hy - hry);
    hair.cubicTo(cx + kappa * hrx, hy - hry, cx + hrx, hy - kappa * hry, cx + hrx, hy);

    constexpr int locks = 7;
    auto fringeY = [&](float x)
    {
        const float u = (x - cx) / hrx;
        // A parabola that meets the cap's ends. At u = ±1 it gives 262 − 118 + 106 = 250, which is
        // hy; at the centre line it gives 144.
        return headY - 118.0f + 106.0f * u * u;
    };
    for (int i = locks - 1; i >= 0; --i)
    {
        // Runs from the right cap end back to the left one in seven locks of about 46 units. Each
        // control point sits 26 below the parabola, so every lock bulges downward. The last lock
        // ends at (cx − hrx, hy), where the path began.
        const float x0 = cx - hrx + 2.0f * hrx * (float)(i + 1) / locks;
        const float x1 = cx - hrx + 2.0f * hrx * (float)i / locks;
        const float xm = 0.5f * (x0 + x1);
        hair.quadraticTo(xm, fringeY(xm) + 26.0f, x1, fringeY(x1));
    }
    hair.closeSubPath();

    fill(g, hair, palette::hair);

    Path shine;
    shine.startNewSubPath(cx - 112.0f, headY - 92.0f);
    shine.quadraticTo(cx - 92.0f, headY - 136.0f, cx - 40.0f, headY - 148.0f);
    // The shine is stroked after the fill and before the outline, with no wobble.
    g.setColour(palette::hairShine);
    g.strokePath(shine, juce::PathStrokeType(10.0f, juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));

    inker.stroke(hair, 7.0f);

    Path curl;
    curl.startNewSubPath(cx - 6.0f, hy - hry + 6.0f);
    // The curl sits above the cap's top at hy − hry. A 20-wide ink stroke under an 8-wide
    // hair-coloured one leaves an inked border.
    curl.cubicTo(cx - 22.0f, hy - hry - 40.0f, cx + 34.0f, hy - hry - 52.0f, cx + 32.0f,
                 hy - hry - 24.0f);
    curl.cubicTo(cx + 30.0f, hy - hry - 8.0f, cx + 10.0f, hy - hry - 12.0f, cx + 12.0f,
                 hy - hry - 26.0f);
    inker.stroke(curl, 20.0f);
    g.setColour(palette::hair);
    g.strokePath(curl, juce::PathStrokeType(8.0f, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
}

Path mouthOutline(float t, float mouthY)
{
    // All three grow linearly with t: at t = 0 they are 30, 10 and 3, and at t = 1 they are 56, 80
    // and 13.
    const float halfWidth = 30.0f + 26.0f * t;
    const float depth = 10.0f + 70.0f * t;
    const float lift = 3.0f + 10.0f * t;

    Path p;
    p.startNewSubPath(cx - halfWidth, mouthY);
    // Both upper controls sit lift above mouthY, so the top edge arches up by 0.75 · lift at the
    // centre.
    p.cubicTo(cx - 0.6f * halfWidth, mouthY - lift, cx + 0.6f * halfWidth, mouthY - lift,
              cx + halfWidth, mouthY);
    // The lower edge is two quarter-ellipse arcs reaching depth below mouthY.
    p.cubicTo(cx + halfWidth, mouthY + kappa * depth, cx + kappa * halfWidth, mouthY + depth, cx,
              mouthY + depth);
    p.cubicTo(cx - kappa * halfWidth, mouthY + depth, cx - halfWidth, mouthY + kappa * depth,
              cx - halfWidth, mouthY);
    p.closeSubPath();
    return p;
}

void drawFace(juce::Graphics& g, Inker& inker, int opening)
{
    // Opening 0 gives t = 0 and opening mouthOpenings − 1 gives t = 1.
    const float t = (float)opening / (float)(mouthOpenings - 1);

    for (float side : {-1.0f, 1.0f})
    {
        fill(g, ellipse(cx + side * 92.0f, headY + 30.0f, 25.0f, 14.0f),
             palette::cheek.withAlpha(0.55f));

        const float ex = cx + side * 56.0f, ey = headY - 24.0f;
        // The eye highlights are offset the same way on both sides, not mirrored.
        fill(g, ellipse(ex, ey, 15.0f, 21.0f), palette::ink);
        fill(g, ellipse(ex + 5.0f, ey - 8.0f, 5.5f, 6.0f), juce::Colours::white);
        fill(g, ellipse(ex - 4.0f, ey + 8.0f, 2.5f, 2.5f), juce::Colours::white.withAlpha(0.8f));

        // Brows lift as the mouth opens: the face sings along.
        const float by = headY - 62.0f - 10.0f * t;
        Path brow;
        brow.startNewSubPath(cx + side * 38.0f, by + 1.0f);
        brow.quadraticTo(cx + side * 56.0f, by - 11.0f, cx + side * 75.0f, by + 6.0f);
        inker.stroke(brow, 7.0f);
    }

    const float mouthY = headY + 50.0f;

    // The closed mouth is a single stroked smile with no fill. It still makes one Inker stroke,
    // matching the outline stroke of the open mouths.
    if (opening == 0)
    {
        Path smile;
        smile.startNewSubPath(cx - 30.0f, mouthY - 2.0f);
        smile.cubicTo(cx - 12.0f, mouthY + 10.0f, cx + 12.0f, mouthY + 10.0f, cx + 30.0f,
                      mouthY - 2.0f);
        inker.stroke(smile, 6.0f);
        return;
    }

    const auto shape = mouthOutline(t, mouthY);
    // These repeat mouthOutline's formulas and must stay in step with them.
    const float halfWidth = 30.0f + 26.0f * t;
    const float depth = 10.0f + 70.0f * t;

    fill(g, shape, palette::mouth);
    {
        juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(shape);

        const float tongueRy = 4.0f + 0.34f * depth;
        // The tongue is centred near the mouth's bottom; the clip shows only its upper part.
        fill(g, ellipse(cx, mouthY + 0.97f * depth, 0.68f * halfWidth, tongueRy), palette::tongue);

        // The teeth band runs from 20 above mouthY to teethDepth below it, clipped to the mouth. 1
        // + 18t reaches its cap of 10 at t = 0.5.
        const float teethDepth = juce::jmin(10.0f, 1.0f + 18.0f * t);
        g.setColour(palette::teeth);
        g.fillRect(juce::Rectangle<float>(cx - halfWidth, mouthY - 20.0f, 2.0f * halfWidth,
                                          20.0f + teethDepth));
    }
    inker.stroke(shape, 6.0f);
}

} // namespace

juce::Image renderBackground()
{
    // Drawing coordinates span 0 to 1000 on both axes; the curtain mirror below folds about x
    // 1000.
    juce::Image image(juce::Image::RGB, backgroundSize, backgroundSize, true);
    juce::Graphics g(image);

    // A vertical gradient down to y 900. Stops at 0.45 (y 405) and 0.78 (y 702) shade the wall,
    // and the quick change to floorBack by 0.815 (about y 734) marks the floor line where the
    // boards begin.
    juce::ColourGradient wall(palette::wallTop, 0.0f, 0.0f, palette::floorFront, 0.0f, 900.0f,
                              false);
    wall.addColour(0.45, palette::wallMid);
    wall.addColour(0.78, palette::wallLow);
    wall.addColour(0.815, palette::floorBack);
    g.setGradientFill(wall);
    g.fillAll();

    // A soft halo behind where the singer stands.
    juce::ColourGradient halo(palette::warmLight.withAlpha(0.16f), 506.0f, 400.0f,
                              palette::warmLight.withAlpha(0.0f), 506.0f + 300.0f, 400.0f, true);
    g.setGradientFill(halo);
    // The ellipse's box is centred on the halo's centre (206 + 300 = 506, 100 + 300 = 400), with
    // the gradient's 300 radius.
    g.fillEllipse(206.0f, 100.0f, 600.0f, 600.0f);

    // Floor boards, converging toward the back wall.
    for (int k = -11; k <= 11; ++k)
    {
        // 23 lines, spaced 60 apart at the back (y 734) and 96 at the front (y 900). Spacing falls
        // to zero near y 457, the vanishing point above x 506.
        const float front = 506.0f + (float)k * 96.0f;
        const float back = 506.0f + (float)k * 60.0f;
        g.setColour(palette::ink.withAlpha(0.16f));
        g.drawLine(back, 734.0f, front, 900.0f, 2.0f);
    }

    // Spotlight: stacked translucent cones give a soft edge.
    for (int i = 0; i < 24; ++i)
    {
        // 24 cones widen from 150 to 253.5 at y 790, all from a 56-wide top above the image. Each
        // adds alpha 0.011, so the centre, covered by all of them, is brightest.
        const float hw = 150.0f + 4.5f * (float)i;
        Path cone;
        cone.startNewSubPath(506.0f - 28.0f, -60.0f);
        cone.lineTo(506.0f - hw, 790.0f);
        cone.cubicTo(506.0f - hw, 790.0f + 0.3f * hw, 506.0f + hw, 790.0f + 0.3f * hw, 506.0f + hw,
                     790.0f);
        cone.lineTo(506.0f + 28.0f, -60.0f);
        cone.closeSubPath();
        fill(g, cone, palette::warmLight.withAlpha(0.011f));
    }

    for (int i = 0; i < 16; ++i)
    {
        // 16 concentric pool ellipses with radius 196 down to 121 and a 0.2 aspect ratio. The
        // innermost area gets all 16 layers of 0.025.
        const float rx = 196.0f - 5.0f * (float)i;
        fill(g, ellipse(506.0f, 806.0f, rx, rx * 0.2f), palette::warmLight.withAlpha(0.025f));
    }

    drawNote(g, 238.0f, 350.0f, 34.0f, -0.15f, false);
    drawNote(g, 200.0f, 470.0f, 26.0f, 0.1f, true);
    drawNote(g, 752.0f, 330.0f, 30.0f, 0.14f, false);
    drawNote(g, 772.0f, 486.0f, 24.0f, -0.05f, true);

    drawSparkle(g, 262.0f, 232.0f, 9.0f, 0.55f);
    drawSparkle(g, 176.0f, 300.0f, 6.0f, 0.4f);
    drawSparkle(g, 754.0f, 190.0f, 8.0f, 0.5f);
    drawSparkle(g, 836.0f, 360.0f, 6.0f, 0.4f);
    drawSparkle(g, 360.0f, 196.0f, 6.0f, 0.35f);
    drawSparkle(g, 668.0f, 214.0f, 7.0f, 0.4f);

    drawCurtain(g);
    {
        juce::Graphics::ScopedSaveState mirror(g);
        // Maps x to 1000 − x, so the second curtain mirrors the first on the right; the saved
        // state drops the transform afterwards.
        g.addTransform(juce::AffineTransform(-1.0f, 0.0f, 1000.0f, 0.0f, 1.0f, 0.0f));
        drawCurtain(g);
    }
    // The valance is drawn after both curtains so it covers their tops.
    drawValance(g);

    // Stage front with a row of footlights.
    g.setColour(palette::stageLip);
    g.fillRect(0.0f, 900.0f, 1000.0f, 100.0f);
    g.setColour(palette::gold);
    // The gold strip from y 898 to 904 overlaps the lip's top edge.
    g.fillRect(0.0f, 898.0f, 1000.0f, 6.0f);

    for (int i = 0; i < 9; ++i)
    {
        // Nine lights from 62 to 938, symmetric about x 500.
        const float x = 62.0f + 109.5f * (float)i;
        juce::ColourGradient glow(palette::warmLight.withAlpha(0.35f), x, 910.0f,
                                  palette::warmLight.withAlpha(0.0f), x + 46.0f, 910.0f, true);
        g.setGradientFill(glow);
        g.fillEllipse(x - 46.0f, 872.0f, 92.0f, 76.0f);

        Path dome;
        // JUCE measures pie angles clockwise from 12 o'clock, so −π/2 to π/2 is the upper half of
        // a solid 44 by 36 ellipse.
        dome.addPieSegment(x - 22.0f, 912.0f, 44.0f, 36.0f, -0.5f * pi, 0.5f * pi, 0.0f);
        fill(g, dome, palette::warmLight);
        g.setColour(palette::ink);
        g.strokePath(dome, juce::PathStrokeType(3.0f));
    }

    return image;
}

juce::Image renderFrame(const juce::Image& background, int opening, Inking inking)
{
    // Only checked in debug builds; in release an out-of-range opening gives t outside 0 to 1.
    jassert(opening >= 0 && opening < mouthOpenings);
    const float t = (float)opening / (float)(mouthOpenings - 1);

    juce::Image frame(juce::Image::RGB, frameWidth, frameHeight, true);
    juce::Graphics g(frame);
    // Copies the region at frameLeft, frameTop of the background to the frame's origin, so frame
    // pixel coordinates are offsets into that region.
    g.drawImageAt(background.getClippedImage({frameLeft, frameTop, frameWidth, frameHeight}), 0, 0);

    // A new Inker each frame restarts the stroke counter, so each shape's wobble does not depend
    // on which frames were drawn before.
    Inker inker(g, inking);
    // Order matters: the ruff covers the robe's neck and the sleeve tops, and the head covers the
    // ruff's upper edge.
    drawBody(g, inker);
    drawArms(g, inker);
    drawRuff(g, inker);
    drawHead(g, inker, t);
    drawFace(g, inker, opening);

    return frame;
}

} // namespace quillomere::artwork
