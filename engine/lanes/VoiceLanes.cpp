/*
 * Copies one lane between the column arrays and a voice's render state by expanding the column
 * list, choosing per role whether each column is loaded, stored, cleared, copied or skipped.
 */
#include "lanes/VoiceLanes.h"

using namespace voicelanes;

void VoiceLanes::claim(int lane, const VoiceRenderState& state)
{
#define VOICE_LANES_LOAD(T, name, rows) loadEntry(name, lane, state.name);
#define VOICE_LANES_CLEAR(T, name, rows, ...) clearEntry(name, lane);
    // Per-sample columns are skipped because each sample writes them first; clearing every derived
    // column zeroes its known flag, so the group is made again.
    VOICE_LANE_COLUMNS(VOICE_LANES_LOAD, VOICE_LANES_IGNORE, VOICE_LANES_CLEAR)
#undef VOICE_LANES_LOAD
#undef VOICE_LANES_CLEAR
}

void VoiceLanes::handBack(int lane, VoiceRenderState& state) const
{
#define VOICE_LANES_STORE(T, name, rows) storeEntry(name, lane, state.name);
    VOICE_LANE_COLUMNS(VOICE_LANES_STORE, VOICE_LANES_IGNORE, VOICE_LANES_IGNORE)
#undef VOICE_LANES_STORE
}

void VoiceLanes::copyLane(int from, int to)
{
#define VOICE_LANES_COPY(T, name, rows, ...) copyEntry(name, from, to);
    // Every role is copied, so a moved voice keeps its derived values, keys and flags.
    VOICE_LANE_COLUMNS(VOICE_LANES_COPY, VOICE_LANES_COPY, VOICE_LANES_COPY)
#undef VOICE_LANES_COPY
}
