// Re-packing the AC-3 sound of an MPEG program stream (a DVD, an MPEG file) so that no frame's
// header is split between two packets.
//
// The program-stream muxer fills every sound packet to the brim, so a frame may begin in the
// last few bytes of one packet and go on in the next. A reader's AC-3 parser then only finds that
// frame once the next packet arrives and gives it the next packet's timestamp, which belongs to
// the frame after it: two frames share a timestamp ("non monotonically increasing dts"), about
// every eight seconds at 448 kb/s. An authoring tool takes such a file, a strict reader or an
// editor may not.
//
// The pass rewrites, in place, the packets of each AC-3 sound stream (private stream 1,
// substreams 0x80 to 0x87) of a finished file: a packet in which a frame's first 8 bytes would
// be split ends just before that frame instead (PES header stuffing for up to 7 spare bytes, a
// padding packet for more), and the bytes so deferred move on to the following packets of the
// same stream. While deferred bytes wait, an MPEG-2 packet leaves out the one stuffing byte the
// muxer puts in every header, so that the sound catches up again within a few packets. Every
// packet keeps its place, its size and its pack's SCR; each rewritten packet gets the timestamp
// of the first frame that starts in it (frames run back to back, 1536 samples each, from the
// timestamps the muxer wrote), the count of frames starting in it and the pointer to the first
// of them, and keeps every other header field the muxer wrote (the P-STD buffer of a stream's
// first packet ...). Bytes still deferred at the end go into the room the muxer left in the
// stream's last packets, or, where there is none, into packs of the same size added after the
// last pack (before the program end code, if there is one), their SCRs following on at the
// stream's mux rate. Nothing else in the file changes.
//
// Bytes only ever move later, never earlier, so the sound never needs more buffer than the
// muxer planned. A frame must still be complete before its presentation time: when moving
// bytes would complete any frame after its PTS (and later than the muxer did), or the file is
// laid out in a way the pass does not know (DTS on sound, E-AC-3, a packet shared with another
// stream, damage), the file is left exactly as it is and the reason says why. The whole file is
// checked before the first byte is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ffmpeg/output_plan.h"

namespace tavero::engine::ffmpeg {

struct DiscSoundRepack {
    // Frames whose header was split and now starts a packet's worth later; 0 when the file
    // needed nothing (it is then untouched).
    int framesMoved = 0;
    // Bytes of the packs added at the end.
    int64_t bytesAdded = 0;
    // Not empty: the file was left as it was, and this says why.
    std::string keptBecause;
};

// Whether an output made by `plan` is a program stream with AC-3 sound, which repackDiscSound
// is for.
bool needsDiscSoundRepack(const OutputPlan& plan);

// Re-packs the file at `path` as above. Throws MediaError when the file cannot be written once
// writing began (it is then damaged and must not be kept); a file that cannot be read or is not
// as expected is left as it is, with keptBecause set.
DiscSoundRepack repackDiscSound(const std::string& path);

}  // namespace tavero::engine::ffmpeg
