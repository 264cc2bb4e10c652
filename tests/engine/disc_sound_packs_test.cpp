// The re-packing of a program stream's AC-3 packets on small hand-built streams: a frame header
// split after each of its first bytes, the deferred bytes that need a pack of their own at the
// end, and a file left alone because a frame would arrive too late.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "engine/ffmpeg/disc_sound_packs.h"
#include "media.h"

namespace tavero::engine::ffmpeg {
namespace {

using tavero::testing::commandOutput;
using tavero::testing::shellQuote;
using tavero::testing::TempDir;

constexpr int kPackBytes = 256;
constexpr int kPackHeaderBytes = 14;
// AC-3 at 48 kHz and 32 kb/s: 128-byte frames of 1536 samples, 2880 ticks of 90 kHz apart.
constexpr int kFrameBytes = 128;
constexpr int64_t kFrameTicks = 2880;
constexpr int kMuxRate = 25200;  // in 50 bytes/s, as a DVD's
// The sound bytes a pack holds after its header and a PES header with a PTS: 256 - 14 - 15 - 4.
constexpr int kFullPayload = 223;

void putTimestamp(std::vector<uint8_t>& out, int64_t ts, int prefix) {
    out.push_back(static_cast<uint8_t>(prefix << 4 | ((ts >> 29) & 0x0E) | 1));
    out.push_back(static_cast<uint8_t>(ts >> 22));
    out.push_back(static_cast<uint8_t>(((ts >> 14) & 0xFE) | 1));
    out.push_back(static_cast<uint8_t>(ts >> 7));
    out.push_back(static_cast<uint8_t>(((ts << 1) & 0xFE) | 1));
}

int64_t timestampAt(const uint8_t* b) {
    return (int64_t{b[0]} >> 1 & 7) << 30 | int64_t{b[1]} << 22 | (int64_t{b[2]} >> 1) << 15 |
           int64_t{b[3]} << 7 | int64_t{b[4]} >> 1;
}

void putPackHeader(std::vector<uint8_t>& out, int64_t scr) {
    out.insert(
        out.end(),
        {0x00, 0x00, 0x01, 0xBA, static_cast<uint8_t>(0x44 | (scr >> 27 & 0x38) | (scr >> 28 & 3)),
         static_cast<uint8_t>(scr >> 20),
         static_cast<uint8_t>(0x04 | (scr >> 12 & 0xF8) | (scr >> 13 & 3)),
         static_cast<uint8_t>(scr >> 5), static_cast<uint8_t>(0x04 | scr << 3), 0x01,
         static_cast<uint8_t>(kMuxRate >> 14), static_cast<uint8_t>(kMuxRate >> 6),
         static_cast<uint8_t>(kMuxRate << 2 | 3), 0xF8});
}

int64_t scrAt(const uint8_t* b) {
    return (int64_t{b[4]} >> 3 & 7) << 30 | (int64_t{b[4]} & 3) << 28 | int64_t{b[5]} << 20 |
           (int64_t{b[6]} >> 3) << 15 | (int64_t{b[6]} & 3) << 13 | int64_t{b[7]} << 5 |
           int64_t{b[8]} >> 3;
}

// The sound: `frames` AC-3 frames back to back, each a valid header and bytes telling it apart.
std::vector<uint8_t> soundOf(int frames) {
    std::vector<uint8_t> es;
    for (int j = 0; j < frames; ++j) {
        es.insert(es.end(), {0x0B, 0x77, 0x00, 0x00, 0x00, 0x40, 0x40, 0x00});
        for (int i = 8; i < kFrameBytes; ++i) {
            es.push_back(static_cast<uint8_t>(0x10 + (j * 7 + i) % 0xE0));
        }
    }
    return es;
}

// A DVD-like stream as the muxer writes it: each pack a header and one sound packet with the
// PTS of the first frame starting in it (frame j at firstPts + j * 2880), the first packet
// with the P-STD buffer extension; the packs carry `payloads` bytes of the sound in turn, each
// full one kFullPayload, and end with the program end code.
std::vector<uint8_t> muxed(const std::vector<uint8_t>& es, const std::vector<int>& payloads,
                           int64_t firstPts, int64_t scrStep) {
    std::vector<uint8_t> out;
    int64_t at = 0;
    for (std::size_t k = 0; k < payloads.size(); ++k) {
        putPackHeader(out, static_cast<int64_t>(k) * scrStep);
        const int p = payloads[k];
        const int64_t first = (at + kFrameBytes - 1) / kFrameBytes;  // first frame starting here
        const bool pts = first * kFrameBytes < at + p;
        const int ext = k == 0 ? 3 : 0;
        const int room = kPackBytes - kPackHeaderBytes;
        const int slack = room - (9 + (pts ? 5 : 0) + ext + 1 + 4) - p;
        const int stuffing = slack <= 7 ? slack : 0;
        const int packet = room - (slack <= 7 ? 0 : slack);
        out.insert(out.end(), {0x00, 0x00, 0x01, 0xBD, static_cast<uint8_t>((packet - 6) >> 8),
                               static_cast<uint8_t>(packet - 6), 0x81,
                               static_cast<uint8_t>((pts ? 0x80 : 0) | (ext ? 0x01 : 0)),
                               static_cast<uint8_t>((pts ? 5 : 0) + ext + 1 + stuffing)});
        if (pts) {
            putTimestamp(out, firstPts + first * kFrameTicks, 2);
        }
        if (ext) {
            out.insert(out.end(), {0x10, 0x40, 0x20});
        }
        out.insert(out.end(), static_cast<std::size_t>(1 + stuffing), 0xFF);
        const int64_t starts = pts ? (at + p - 1) / kFrameBytes - first + 1 : 0;
        const int64_t pointer = pts ? first * kFrameBytes - at + 1 : 0;
        out.insert(out.end(), {0x80, static_cast<uint8_t>(starts),
                               static_cast<uint8_t>(pointer >> 8), static_cast<uint8_t>(pointer)});
        out.insert(out.end(), es.begin() + at, es.begin() + at + p);
        if (slack > 7) {
            out.insert(out.end(), {0x00, 0x00, 0x01, 0xBE, static_cast<uint8_t>((slack - 6) >> 8),
                                   static_cast<uint8_t>(slack - 6)});
            out.insert(out.end(), static_cast<std::size_t>(slack - 6), 0xFF);
        }
        at += p;
    }
    out.insert(out.end(), {0x00, 0x00, 0x01, 0xB9});
    return out;
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The packs of a stream written by muxed() and re-packed: each pack's SCR, and the sound as the
// packets carry it. Checks each packet's header against the frames it holds.
struct Read {
    std::vector<int64_t> scrs;
    std::vector<uint8_t> es;
};

Read readPacks(const std::vector<uint8_t>& file, int64_t firstPts) {
    Read r;
    std::size_t pos = 0;
    for (; pos + 4 <= file.size() && file[pos + 3] == 0xBA; pos += kPackBytes) {
        SCOPED_TRACE("pack " + std::to_string(r.scrs.size()));
        const uint8_t* b = file.data() + pos;
        r.scrs.push_back(scrAt(b));
        const uint8_t* pes = b + kPackHeaderBytes;
        if (pes[3] == 0xBE) {
            EXPECT_EQ(6 + (pes[4] << 8 | pes[5]), kPackBytes - kPackHeaderBytes);
            continue;
        }
        EXPECT_EQ(pes[3], 0xBD);
        const int length = 6 + (pes[4] << 8 | pes[5]);
        const uint8_t* sub = pes + 9 + pes[8];
        const auto at = static_cast<int64_t>(r.es.size());
        const int p = length - static_cast<int>(sub + 4 - pes);
        r.es.insert(r.es.end(), sub + 4, sub + 4 + p);
        // The frames that start here, each with its whole header here.
        const int64_t first = (at + kFrameBytes - 1) / kFrameBytes;
        int starts = 0;
        for (int64_t f = first * kFrameBytes; f < at + p; f += kFrameBytes) {
            EXPECT_LE(f + 8, at + p) << "a frame header is split";
            ++starts;
        }
        EXPECT_EQ(sub[1], starts);
        EXPECT_EQ(pes[7] & 0x80, starts ? 0x80 : 0);
        if (starts) {
            EXPECT_EQ(timestampAt(pes + 9), firstPts + first * kFrameTicks);
            EXPECT_EQ(sub[2] << 8 | sub[3], first * kFrameBytes - at + 1);
        }
        const int padding = kPackBytes - kPackHeaderBytes - length;
        if (padding > 0) {
            EXPECT_EQ(pes[length + 3], 0xBE);
        }
    }
    EXPECT_EQ(pos + 4, file.size());
    return r;
}

// The first pack ends `split` bytes into the second frame; the following packs are full, the
// last one too, so that what the re-packing defers needs a pack of its own.
struct Layout {
    std::vector<uint8_t> es;
    std::vector<int> payloads;
};

Layout splitAfter(int split) {
    int frames = 2;
    while ((frames * kFrameBytes - kFrameBytes - split) % kFullPayload != 0) {
        ++frames;
    }
    Layout l{soundOf(frames), {kFrameBytes + split}};
    for (int left = frames * kFrameBytes - kFrameBytes - split; left > 0; left -= kFullPayload) {
        l.payloads.push_back(kFullPayload);
    }
    return l;
}

TEST(DiscSoundPacks, MovesASplitFrameHeaderWholeIntoTheNextPacketAndAddsAPackForTheRest) {
    constexpr int64_t kFirstPts = 90000;
    constexpr int64_t kScrStep = 18;  // 256 bytes at the mux rate
    for (int split = 1; split <= 7; ++split) {
        SCOPED_TRACE("split after byte " + std::to_string(split));
        const Layout l = splitAfter(split);
        const std::vector<uint8_t> before = muxed(l.es, l.payloads, kFirstPts, kScrStep);
        TempDir dir;
        const std::string path = dir.file("disc.mpg");
        writeAll(path, before);

        const DiscSoundRepack result = repackDiscSound(path);
        EXPECT_EQ(result.keptBecause, "");
        const std::vector<uint8_t> after = readAll(path);
        EXPECT_GE(result.framesMoved, 1);
        EXPECT_EQ(result.bytesAdded, kPackBytes);
        ASSERT_EQ(after.size(), before.size() + kPackBytes);
        const Read read = readPacks(after, kFirstPts);
        EXPECT_EQ(read.es, l.es);
        // The muxer's packs keep their SCRs; the added one follows on, before the end code.
        ASSERT_EQ(read.scrs.size(), l.payloads.size() + 1);
        for (std::size_t k = 0; k < read.scrs.size(); ++k) {
            EXPECT_EQ(read.scrs[k], static_cast<int64_t>(k) * kScrStep) << "pack " << k;
        }
        // The first packet keeps its P-STD buffer extension.
        EXPECT_EQ(after[kPackHeaderBytes + 7], 0x81);
        EXPECT_EQ(after[kPackHeaderBytes + 14], 0x10);

        // An independent reader finds every frame, each with its own time. (The frames hold no
        // real sound: the decoder's complaints while it looks the stream over are beside the
        // point.)
        std::istringstream times(
            commandOutput("ffprobe -v quiet -show_entries packet=pts -of "
                          "csv=p=0 " +
                          shellQuote(path)));
        std::vector<int64_t> pts;
        for (std::string line; std::getline(times, line);) {
            pts.push_back(std::atoll(line.c_str()));
        }
        ASSERT_EQ(pts.size(), l.es.size() / kFrameBytes);
        for (std::size_t j = 0; j < pts.size(); ++j) {
            EXPECT_EQ(pts[j], kFirstPts + static_cast<int64_t>(j) * kFrameTicks) << "frame " << j;
        }
    }
}

// A frame header whose 8 bytes are all in one packet, and packets that end where a frame begins:
// nothing to do, and nothing is written.
TEST(DiscSoundPacks, LeavesAStreamWithoutSplitHeadersAsItIs) {
    const std::vector<uint8_t> before =
        muxed(soundOf(3), {kFrameBytes + 8, kFrameBytes - 8, kFrameBytes}, 90000, 18);
    TempDir dir;
    const std::string path = dir.file("whole.mpg");
    writeAll(path, before);

    const DiscSoundRepack result = repackDiscSound(path);
    EXPECT_EQ(result.keptBecause, "");
    EXPECT_EQ(result.framesMoved, 0);
    EXPECT_EQ(readAll(path), before);
}

// Packs whose SCRs keep in step with the frames' times with nothing to spare: the last pack
// completes the last frame just in time, so the pack the deferred bytes would need completes it
// after its time, later than the muxer did. The file stays as it is.
TEST(DiscSoundPacks, KeepsTheFileWhenAFrameWouldCompleteAfterItsTime) {
    const Layout l = splitAfter(4);
    const int64_t lastPts = static_cast<int64_t>(l.es.size() / kFrameBytes - 1) * kFrameTicks;
    const int64_t scrStep = (lastPts - 5) / static_cast<int64_t>(l.payloads.size() - 1);
    const std::vector<uint8_t> before = muxed(l.es, l.payloads, 0, scrStep);
    TempDir dir;
    const std::string path = dir.file("late.mpg");
    writeAll(path, before);

    const DiscSoundRepack result = repackDiscSound(path);
    EXPECT_NE(result.keptBecause, "");
    EXPECT_EQ(readAll(path), before);
}

}  // namespace
}  // namespace tavero::engine::ffmpeg
