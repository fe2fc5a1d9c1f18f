#!/usr/bin/env python3
"""Writes the small seed corpus in fuzz/corpus/<target>/. Run from anywhere; the files are
committed, so run it again only to change the seeds."""
import math
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(here, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


# Saved states: 17 little-endian floats.
defaults = [0.0390472486615181, 0.2, 1.0, 0.0454380065202713, 0.5, 0.08, 1.0, 1.0,
            0.8551405072212219, 0.5, 0.055981360375881195, 0.11282610893249512,
            0.7196269035339355, 0.3130839765071869, 0.502247154712677, 0.4299059510231018,
            0.2247190773487091]
state = lambda values: b''.join(struct.pack('<f', v) for v in values)
write('state', 'defaults', state(defaults))
write('state', 'all-nan', state([math.nan] * 17))
write('state', 'infinities', state([math.inf, -math.inf] * 8 + [math.inf]))
write('state', 'out-of-range', state([-1.0, 2.0, 1e30, -1e-30] * 4 + [7.0]))
write('state', 'all-zero', state([0.0] * 17))
write('state', 'all-one', state([1.0] * 17))
write('state', 'short', state(defaults[:3]) + b'\x01')
write('state', 'long', state(defaults) + b'extra bytes after the state')
write('state', 'empty', b'')


# MIDI streams: rate, voice mode, sustain, release, then blocks.
def midi_stream(rate, mode, sustain, release, blocks):
    out = struct.pack('<IBBB', rate - 100, mode, sustain, release)
    for size, channels, events in blocks:
        if size > 4:
            out += struct.pack('<BH', 0x80 | channels, size)
        else:
            out += struct.pack('<BB', channels, size)
        out += struct.pack('<B', len(events))
        for offset, message in events:
            out += struct.pack('<hB', offset, len(message) - 1) + bytes((message + [0, 0])[:3])
    return out


chord = [(k * 3, [0x90, 40 + k, 30 + 3 * k]) for k in range(30)]
offs = [(k, [0x80, 40 + k, 0]) for k in range(0, 30, 2)]
write('midi', 'poly-chord-pedal-bend', midi_stream(48000, 0, 180, 40, [
    (512, 2, chord),
    (0, 2, [(5, [0xB0, 64, 127]), (900, [0xE0, 0, 100])]),
    (1, 1, offs),
    (4096, 2, [(-20, [0xB0, 64, 0]), (5000, [0xE0, 127, 127])]),
    (256, 0, [(3, [0x90, 60, 0])]),
]))
write('midi', 'mono-legato-fast-rate', midi_stream(384000, 1, 255, 255, [
    (1024, 2, [(0, [0x90, 60, 100]), (10, [0x90, 64, 90]), (20, [0x80, 60, 0])]),
    (8192, 1, [(0, [0x90, 67, 127]), (8191, [0x80, 64, 0])]),
]))
write('midi', 'pedal-glide', midi_stream(44100, 2, 200, 10, [
    (256, 2, [(0, [0x90, 50, 90]), (1, [0x90, 55, 90]), (2, [0xB0, 64, 127])]),
    (256, 2, [(0, [0x90, 57, 80]), (30, [0x90, 45, 70]), (60, [0x80, 57, 0])]),
    (256, 2, [(0, [0x80, 50, 0]), (0, [0xB0, 64, 0])]),
]))
write('midi', 'data-bytes-past-127', midi_stream(96000, 0, 128, 0, [
    (300, 2, [(0, [0x90, 200, 100]), (1, [0x90, 60, 255]), (2, [0xE0, 255, 255]),
              (3, [0xB0, 192, 127]), (4, [0x90, 61, 90]), (5, [0x80, 189, 0])]),
    (2, 2, [(0, [0xC0, 5]), (1, [0xF8]), (1, [0xF0, 1, 0xF7])]),
]))
write('midi', 'no-output-channels', midi_stream(22050, 0, 100, 100, [
    (64, 0, [(0, [0x90, 100, 127])]), (64, 0, [(0, [0x80, 100, 0])]),
]))


# Render paths: SIMD level pick, a saved state, rate - 100, then blocks of raw 3-byte MIDI.
def render_paths(level, values, rate, blocks):
    out = bytes([level]) + state(values) + struct.pack('<I', rate - 100)
    for size, events in blocks:
        out += struct.pack('<BH', 0x80, size) if size > 255 else struct.pack('<BB', 0, size)
        out += struct.pack('<B', len(events))
        for offset, message in events:
            out += struct.pack('<H', offset) + bytes(message)
    return out


busy = [
    (512, [(k * 7, [0x90, 40 + 3 * k, 40 + 5 * k]) for k in range(12)]),
    (512, [(3, [0xE0, 0, 100]), (9, [0xB0, 64, 127])]),
    (4096, [(k * 100, [0x90, 41 + 2 * k, 90]) for k in range(20)]),
    (300, [(0, [0x80, 40 + 3 * k, 0]) for k in range(0, 12, 3)] + [(200, [0xB0, 64, 0])]),
    (4096, [(50, [0xE0, 127, 127])]),
    (4096, []),
]
for level in range(5):
    write('render_paths', 'busy-level-%d' % level, render_paths(level, defaults, 48000, busy))
write('render_paths', 'mono-legato-rise-and-fall', render_paths(
    0, defaults[:6] + [1.0, 1.0, 0.3, 0.5] + defaults[10:], 96000, busy))
write('render_paths', 'pedal-glide-extremes', render_paths(
    1, [0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0],
    44100, busy))
write('render_paths', 'empty', b'')
write('render_paths', 'theft-and-low-rate', render_paths(
    2, defaults, 150, [(200, [(k, [0x90, 30 + k, 20 + 3 * k]) for k in range(30)]), (255, [])]))



# Turnover: notes released and struck again on the same keys at fixed velocities, with the
# shortest release, so that lanes fall to padding and are claimed again; poly mode.
def turnover(voices, velocity):
    strikes = [(k, [0x90, 48 + 5 * k % 40, velocity]) for k in range(voices)]
    offs = [(10 * k, [0x80, 48 + 5 * k % 40, 0]) for k in range(voices)]
    ons = [(600 + 10 * k, [0x90, 48 + 5 * k % 40, velocity]) for k in range(voices)]
    return [(1024, strikes)] + [(1024, (offs + ons)[:31]) for _ in range(6)]


def turnover_state(rise_and_fall):
    flag = 1.0 if rise_and_fall else 0.0
    return defaults[:3] + [0.0] + defaults[4:6] + [flag, flag] + defaults[8:9] + [0.0] + defaults[10:]


for voices, level, rise_and_fall in [(1, 4, False), (3, 3, False), (8, 4, False), (13, 2, True),
                                     (24, 4, True)]:
    write('render_paths', 'turnover-%d-voices-rise-and-fall-%s' % (voices, 'on' if rise_and_fall else 'off'),
          render_paths(level, turnover_state(rise_and_fall), 48000, turnover(voices, 127)))

# Inputs that once showed faults.
# Below 196 Hz the reverb's shortest all-pass delay would round to no samples at all.
write('midi', 'reverb-below-196hz', midi_stream(150, 0, 128, 10, [(1, 2, [])]))
# A negative denormal space compares as zero while processBlock flushes denormals.
write('state', 'negative-denormal-space', state(defaults[:16]) + struct.pack('<I', 0x80400000))


# Queue operations: 0-139 queue at an i16 offset, 140-159 at an i32 offset, 160-199 a burst,
# 200 and up a block (start, size, split point, mid-block events).
def queue_event(offset, locked=0, wide=False):
    return (struct.pack('<Bi', 150, offset) if wide else struct.pack('<Bh', 10, offset)) + bytes([locked])


def burst(offset, count):
    return struct.pack('<BhH', 170, offset, count) + bytes([1]) * count


def block(start, size, split=0, mid=0, kind=210):
    out = struct.pack('<Bq', kind, start)
    out += struct.pack('<H', size) if kind < 230 or kind >= 250 else bytes([size])
    return out + (struct.pack('<H', split) if size > 0 else b'') + bytes([mid]) + bytes(3 * mid)


write('event_queue', 'order-and-clamp', queue_event(40) + queue_event(-3) + queue_event(400) +
      queue_event(40, 1) + queue_event(2**31 - 1, 0, True) + block(0, 256) + block(256, 256))
write('event_queue', 'zero-block-keeps-queue', queue_event(5) + block(0, 0) + queue_event(2) +
      block(1000, 8))
write('event_queue', 'overflow', burst(7, 4500) + block(-5, 16, 3, 4) + block(2**62, 16))
write('event_queue', 'mid-block', queue_event(1) + block(0, 64, 10, 3) + block(64, 1, 0, 2) +
      block(65, 2, 1, 1, 240))
