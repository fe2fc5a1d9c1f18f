/*
 * Perturbs a path so its strokes look hand-inked. Each subpath is flattened to line segments,
 * resampled at even spacing, and then every point is pushed along its normal by the sum of two
 * sine waves. The waves' phases come from hashing the seed with the subpath's running index, which
 * is the only state carried from one subpath to the next. On closed outlines the cycle counts are
 * rounded to whole numbers, so the end meets the start.
 */
#include "Wobble.h"

#include <cmath>
#include <vector>

namespace quillomere::artwork
{
namespace
{

constexpr double twoPi = 6.283185307179586;
// Distance between resampled points in path units; a 100-unit line gives ceil(100 / 2.5) = 40
// intervals.
constexpr float sampleSpacing = 2.5f;

// Scrambles the bits so that neighbouring inputs give unrelated outputs; phaseFor keeps only the
// low 16 bits of the result.
std::uint32_t mix(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

double phaseFor(std::uint32_t seed, std::uint32_t salt)
{
    // The masked value spans 0 to 65535, so the phase lies in [0, 2π); for example, 32768 gives π.
    return twoPi * (double)(mix(seed * 0x9e3779b9U + salt) & 0xffffU) / 65536.0;
}

struct Polyline
{
    std::vector<juce::Point<float>> points;
    bool closed = false;
};

std::vector<Polyline> flatten(const juce::Path& path)
{
    std::vector<Polyline> lines;
    // The empty transform keeps path coordinates. A tolerance of 0.2 bounds how far the segments
    // may stray from the curves.
    juce::PathFlatteningIterator it(path, {}, 0.2f);

    while (it.next())
    {
        // subPathIndex counts segments within a subpath; 0 starts a new one.
        if (it.subPathIndex == 0 || lines.empty())
        {
            // The start point is added only when a subpath opens; after that each segment adds
            // just its end, so shared corners are not duplicated.
            lines.push_back({});
            lines.back().points.push_back({it.x1, it.y1});
        }

        lines.back().points.push_back({it.x2, it.y2});

        if (it.closesSubPath)
            lines.back().closed = true;
    }

    return lines;
}

// Even spacing so straight runs wobble as much as curves do.
std::vector<juce::Point<float>> resample(const Polyline& line, double& lengthOut)
{
    const auto& pts = line.points;
    std::vector<double> along(pts.size(), 0.0);

    for (size_t i = 1; i < pts.size(); ++i)
        along[i] = along[i - 1] + (double)pts[i - 1].getDistanceFrom(pts[i]);

    lengthOut = along.back();
    std::vector<juce::Point<float>> out;

    // A degenerate line, all of whose points coincide, comes back unresampled; with length zero it
    // gets no spacing.
    if (lengthOut <= 0.0)
        return pts;

    // There are at least 2 intervals. An open line keeps both ends: length 10 gives 4 intervals
    // and 5 points at 0, 2.5, 5, 7.5 and 10. A closed line drops the last sample because it equals
    // the first.
    const int count = juce::jmax(2, (int)std::ceil(lengthOut / sampleSpacing));
    const int lastIndex = line.closed ? count - 1 : count;
    size_t seg = 1;

    for (int i = 0; i <= lastIndex; ++i)
    {
        const double s = lengthOut * (double)i / (double)count;

        // The target distance s only grows, so seg only moves forward and the whole pass stays
        // linear.
        while (seg + 1 < pts.size() && along[seg] < s)
            ++seg;

        const double segLength = along[seg] - along[seg - 1];
        // Repeated points make zero-length segments; f = 0 then takes the earlier point instead of
        // dividing by zero.
        const double f = segLength > 0.0 ? (s - along[seg - 1]) / segLength : 0.0;
        out.push_back(pts[seg - 1] + (pts[seg] - pts[seg - 1]) * (float)f);
    }

    return out;
}

} // namespace

juce::Path wobble(const juce::Path& path, std::uint32_t seed, float amplitude)
{
    juce::Path result;
    std::uint32_t subPath = 0;

    for (const auto& line : flatten(path))
    {
        double length = 0.0;
        const auto pts = resample(line, length);
        const auto n = pts.size();
        // The counter advances even for subpaths skipped below, so one dropped subpath never
        // shifts the phases of the later ones.
        ++subPath;

        if (n < 2)
            continue;

        // Closed outlines need whole numbers of cycles to meet without a kink;
        // open strokes keep the natural wavelength so short ones stay calm.
        const double slow =
            line.closed ? juce::jmax(2.0, std::round(length / 110.0)) : length / 110.0;
        // Example: a closed outline 300 long gets slow = max(2, round(2.73)) = 3 cycles and fast =
        // max(3, round(7.89)) = 8 cycles.
        const double fast =
            line.closed ? juce::jmax(3.0, std::round(length / 38.0)) : length / 38.0;
        const double p1 = phaseFor(seed, subPath * 2U);
        const double p2 = phaseFor(seed, subPath * 2U + 1U);

        for (size_t i = 0; i < n; ++i)
        {
            // Closed lines wrap around for their neighbours. At the ends of an open line the point
            // itself stands in for the missing neighbour, giving a one-sided tangent.
            const auto prev = line.closed ? pts[(i + n - 1) % n] : pts[i == 0 ? 0 : i - 1];
            const auto next = line.closed ? pts[(i + 1) % n] : pts[i + 1 == n ? n - 1 : i + 1];
            auto tangent = next - prev;
            const float tangentLength = tangent.getDistanceFromOrigin();
            // The unit tangent rotated by 90 degrees. If both neighbours coincide the normal is
            // zero, and the point stays where it is.
            const juce::Point<float> normal =
                tangentLength > 0.0f
                    ? juce::Point<float>(-tangent.y / tangentLength, tangent.x / tangentLength)
                    : juce::Point<float>();

            // On closed lines u stops one step short of 1, so that u = 1 would land back on the
            // first point; this gives whole cycles across the seam. On open lines u runs from 0 to
            // 1.
            const double u = (double)i / (double)(line.closed ? n : n - 1);
            // The weights 0.65 and 0.35 sum to 1, so no point moves farther than `amplitude`.
            const double offset =
                0.65 * std::sin(twoPi * slow * u + p1) + 0.35 * std::sin(twoPi * fast * u + p2);
            const auto moved = pts[i] + normal * (float)(offset * amplitude);

            if (i == 0)
                result.startNewSubPath(moved);
            else
                result.lineTo(moved);
        }

        if (line.closed)
            result.closeSubPath();
    }

    return result;
}

} // namespace quillomere::artwork
