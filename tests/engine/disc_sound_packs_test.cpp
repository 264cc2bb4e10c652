// The re-packing of a program stream's AC-3 packets on small hand-built streams: a frame header
// split after each of its first 7 bytes, the deferred bytes that need a pack of their own at the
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

constexpr int kPackHeaderBytes = 14;
// AC-3 at 48 kHz and 32 kb/s: 128-byte frames of 1536 samples, 2880 ticks of 90 kHz apart.
constexpr int kFrameBytes = 128;
constexpr int64_t kFrameTicks = 2880;
constexpr int kMuxRate = 25200;  // in 50 bytes/s, as a DVD's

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

// A DVD-like stream as the muxer writes it: each pack a header and one sound packet carrying
// `payloads` bytes of the sound in turn, filled to the brim (each pack exactly as long as its
// packet needs), with the PTS of the first frame starting in it (frame j at firstPts + j * 2880);
// the first packet with the P-STD buffer extension; pack k's SCR k * scrStep; then the program
// end code.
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
        const int headerData = (pts ? 5 : 0) + ext + 1;
        const int length = 3 + headerData + 4 + p;
        out.insert(out.end(), {0x00, 0x00, 0x01, 0xBD, static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length), 0x81,
                               static_cast<uint8_t>((pts ? 0x80 : 0) | (ext ? 0x01 : 0)),
                               static_cast<uint8_t>(headerData)});
        if (pts) {
            putTimestamp(out, firstPts + first * kFrameTicks, 2);
        }
        if (ext) {
            out.insert(out.end(), {0x10, 0x40, 0x20});
        }
        out.push_back(0xFF);
        const int64_t starts = pts ? (at + p - 1) / kFrameBytes - first + 1 : 0;
        const int64_t pointer = pts ? first * kFrameBytes - at + 1 : 0;
        out.insert(out.end(), {0x80, static_cast<uint8_t>(starts),
                               static_cast<uint8_t>(pointer >> 8), static_cast<uint8_t>(pointer)});
        out.insert(out.end(), es.begin() + at, es.begin() + at + p);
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

struct Pack {
    std::size_t start = 0;
    std::size_t size = 0;
    int64_t scr = 0;
};

// The packs of a stream and the sound its packets carry. With `check`, each packet's header is
// checked against the frames that start in it: their count, the pointer to the first, its PTS,
// each header whole in the packet.
struct Read {
    std::vector<Pack> packs;
    std::vector<uint8_t> es;
};

Read readPacks(const std::vector<uint8_t>& file, int64_t firstPts, bool check = true) {
    Read r;
    std::size_t pos = 0;
    while (pos + 4 <= file.size() && file[pos + 3] == 0xBA) {
        SCOPED_TRACE("pack " + std::to_string(r.packs.size()));
        Pack pack{pos, 0, scrAt(file.data() + pos)};
        pos += kPackHeaderBytes;
        while (pos + 6 <= file.size() && file[pos + 3] != 0xBA && file[pos + 3] != 0xB9) {
            const uint8_t* pes = file.data() + pos;
            const std::size_t length = 6 + (pes[4] << 8 | pes[5]);
            pos += length;
            if (pes[3] == 0xBE) {
                continue;
            }
            EXPECT_EQ(pes[3], 0xBD);
            const uint8_t* sub = pes + 9 + pes[8];
            const auto at = static_cast<int64_t>(r.es.size());
            const auto p = static_cast<int64_t>(pes + length - (sub + 4));
            r.es.insert(r.es.end(), sub + 4, pes + length);
            if (!check) {
                continue;
            }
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
        }
        pack.size = pos - pack.start;
        r.packs.push_back(pack);
    }
    EXPECT_EQ(pos + 4, file.size()) << "the end code";
    return r;
}

// Frame times as an independent reader finds them.
std::vector<int64_t> readerTimes(const std::string& path) {
    // The frames hold no real sound: what the decoder says while it looks the stream over is
    // beside the point.
    std::istringstream lines(
        commandOutput("ffprobe -v quiet -show_entries packet=pts -of csv=p=0 " + shellQuote(path)));
    std::vector<int64_t> times;
    for (std::string line; std::getline(lines, line);) {
        times.push_back(std::atoll(line.c_str()));
    }
    return times;
}

// Four frames in two packs, the first ending `split` bytes into the second frame.
TEST(DiscSoundPacks, MovesASplitFrameHeaderIntoTheNextPacketAndCatchesUp) {
    constexpr int64_t kFirstPts = 90000;
    constexpr int64_t kScrStep = 30;
    for (int split = 1; split <= 7; ++split) {
        SCOPED_TRACE("split after byte " + std::to_string(split));
        const std::vector<uint8_t> es = soundOf(4);
        const std::vector<uint8_t> before =
            muxed(es, {kFrameBytes + split, 3 * kFrameBytes - split}, kFirstPts, kScrStep);
        const Read muxer = readPacks(before, kFirstPts, false);
        TempDir dir;
        const std::string path = dir.file("disc.mpg");
        writeAll(path, before);

        const DiscSoundRepack result = repackDiscSound(path);
        EXPECT_EQ(result.keptBecause, "");
        EXPECT_EQ(result.framesMoved, 1);
        const std::vector<uint8_t> after = readAll(path);
        const Read read = readPacks(after, kFirstPts);
        EXPECT_EQ(read.es, es);
        // The muxer's packs keep their places, sizes and SCRs. The second one, without its
        // spare stuffing byte, takes one of the deferred bytes; the rest need a pack of its
        // own, added before the end code, as long as the last one, its SCR following on.
        const std::size_t added = split > 1 ? 1 : 0;
        EXPECT_EQ(result.bytesAdded, static_cast<int64_t>(added * muxer.packs[1].size));
        ASSERT_EQ(read.packs.size(), 2 + added);
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(read.packs[k].start, muxer.packs[k].start);
            EXPECT_EQ(read.packs[k].size, muxer.packs[k].size);
            EXPECT_EQ(read.packs[k].scr, muxer.packs[k].scr);
        }
        if (added) {
            EXPECT_EQ(read.packs[2].size, muxer.packs[1].size);
            EXPECT_EQ(read.packs[2].scr, kScrStep + static_cast<int64_t>(muxer.packs[1].size) *
                                                        90000 / (kMuxRate * 50));
        }
        // The first packet keeps its P-STD buffer extension.
        EXPECT_EQ(after[kPackHeaderBytes + 7], 0x81);
        EXPECT_EQ(after[kPackHeaderBytes + 14], 0x10);
        // An independent reader finds every frame, each with its own time.
        EXPECT_EQ(readerTimes(path),
                  (std::vector<int64_t>{kFirstPts, kFirstPts + kFrameTicks,
                                        kFirstPts + 2 * kFrameTicks, kFirstPts + 3 * kFrameTicks}));
    }
}

// A frame header whose 8 bytes are all in one packet, and packets that end where a frame begins:
// nothing to do, and nothing is written.
TEST(DiscSoundPacks, LeavesAStreamWithoutSplitHeadersAsItIs) {
    const std::vector<uint8_t> before =
        muxed(soundOf(3), {kFrameBytes + 8, kFrameBytes - 8, kFrameBytes}, 90000, 30);
    TempDir dir;
    const std::string path = dir.file("whole.mpg");
    writeAll(path, before);

    const DiscSoundRepack result = repackDiscSound(path);
    EXPECT_EQ(result.keptBecause, "");
    EXPECT_EQ(result.framesMoved, 0);
    EXPECT_EQ(readAll(path), before);
}

// The last pack completes the last frame just in time, so the pack the deferred bytes would
// need completes it after its time, later than the muxer did: the file stays as it is.
TEST(DiscSoundPacks, KeepsTheFileWhenAFrameWouldCompleteAfterItsTime) {
    constexpr int64_t kScrStep = 100000;
    const int64_t firstPts = kScrStep + 10 - 3 * kFrameTicks;
    const std::vector<uint8_t> before =
        muxed(soundOf(4), {kFrameBytes + 4, 3 * kFrameBytes - 4}, firstPts, kScrStep);
    TempDir dir;
    const std::string path = dir.file("late.mpg");
    writeAll(path, before);

    const DiscSoundRepack result = repackDiscSound(path);
    EXPECT_NE(result.keptBecause, "");
    EXPECT_EQ(readAll(path), before);
}

}  // namespace
}  // namespace tavero::engine::ffmpeg
