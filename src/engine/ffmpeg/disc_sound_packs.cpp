#include "engine/ffmpeg/disc_sound_packs.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "engine/ffmpeg/media_error.h"

namespace tavero::engine::ffmpeg {

namespace {

constexpr uint8_t kPackCode = 0xBA;
constexpr uint8_t kEndCode = 0xB9;
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kPaddingStream = 0xBE;
// The bytes of a frame's start a reader's AC-3 parser needs in one packet to find the frame
// there (its sync word, CRC, rate and size codes, and the stream's identification).
constexpr int64_t kFrameHeaderBytes = 8;
constexpr int kSamplesPerFrame = 1536;
// Spare bytes up to this many go into the PES header as stuffing, more into a padding packet,
// as the muxer itself does.
constexpr int64_t kMaxStuffing = 7;
constexpr std::size_t kReadChunk = 1 << 20;

// The file is not laid out as the pass expects: it is left as it is.
struct Unexpected {
    std::string why;
};

uint16_t be16(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

// A PTS's 5 bytes with the '0010' prefix.
void putTimestamp(std::vector<uint8_t>& out, int64_t ts) {
    ts &= (int64_t{1} << 33) - 1;
    out.push_back(static_cast<uint8_t>(0x21 | ((ts >> 29) & 0x0E)));
    out.push_back(static_cast<uint8_t>(ts >> 22));
    out.push_back(static_cast<uint8_t>(0x01 | ((ts >> 14) & 0xFE)));
    out.push_back(static_cast<uint8_t>(ts >> 7));
    out.push_back(static_cast<uint8_t>(0x01 | ((ts << 1) & 0xFE)));
}

int64_t readTimestamp(const uint8_t* b) {
    return (int64_t{b[0]} >> 1 & 7) << 30 | int64_t{b[1]} << 22 | (int64_t{b[2]} >> 1) << 15 |
           int64_t{b[3]} << 7 | int64_t{b[4]} >> 1;
}

// The size in bytes and the sample rate of the AC-3 frame whose header is at `b` (6 bytes).
std::pair<int, int> ac3FrameSize(const uint8_t* b) {
    static constexpr std::array<int, 19> kKbps = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                                  192, 224, 256, 320, 384, 448, 512, 576, 640};
    static constexpr std::array<int, 3> kRates = {48000, 44100, 32000};
    if (b[0] != 0x0B || b[1] != 0x77) {
        throw Unexpected{"its sound does not run frame after frame"};
    }
    const int rateCode = b[4] >> 6;
    const int sizeCode = b[4] & 0x3F;
    const int bitstreamId = b[5] >> 3;
    if (bitstreamId > 10) {
        throw Unexpected{"its sound is E-AC-3"};
    }
    if (rateCode == 3 || sizeCode >= 38) {
        throw Unexpected{"a sound frame's header is damaged"};
    }
    const int rate = kRates[rateCode];
    const int kbps = kKbps[sizeCode / 2];
    // 16-bit words: 44.1 kHz frames alternate between two sizes, marked by the code's last bit.
    const int words =
        kbps * kSamplesPerFrame * 1000 / (rate * 16) + (rateCode == 1 ? sizeCode & 1 : 0);
    return {words * 2, rate};
}

// The file, read forward through a window and written in place.
class File {
  public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
            throw Unexpected{std::string("it cannot be opened: ") + std::strerror(errno)};
        }
        size_ = st.st_size;
    }
    ~File() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int64_t size() const { return size_; }

    // Bytes [pos, pos + n) of the file as it was read.
    const uint8_t* at(int64_t pos, std::size_t n) {
        if (pos < start_ ||
            pos + static_cast<int64_t>(n) > start_ + static_cast<int64_t>(buf_.size())) {
            if (pos + static_cast<int64_t>(n) > size_) {
                throw Unexpected{"it ends inside a packet"};
            }
            buf_.resize(std::max(n, kReadChunk));
            std::size_t got = 0;
            while (got < buf_.size()) {
                const ssize_t r = ::pread(fd_, buf_.data() + got, buf_.size() - got,
                                          pos + static_cast<int64_t>(got));
                if (r < 0 && errno == EINTR) {
                    continue;
                }
                if (r < 0) {
                    throw Unexpected{std::string("it cannot be read: ") + std::strerror(errno)};
                }
                if (r == 0) {
                    break;
                }
                got += static_cast<std::size_t>(r);
            }
            buf_.resize(got);
            start_ = pos;
            if (got < n) {
                throw Unexpected{"it ends inside a packet"};
            }
        }
        return buf_.data() + (pos - start_);
    }

    void write(int64_t pos, const std::vector<uint8_t>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t r = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                       pos + static_cast<int64_t>(done));
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r <= 0) {
                const int error = r < 0 ? errno : EIO;
                throw MediaError("Writing the output failed", AVERROR(error), std::strerror(error),
                                 MediaError::Output::Writing);
            }
            done += static_cast<std::size_t>(r);
        }
    }

  private:
    int fd_;
    int64_t size_ = 0;
    std::vector<uint8_t> buf_;
    int64_t start_ = 0;
};

// How a sound packet's header is laid out, apart from its timestamp.
struct PesLayout {
    bool mpeg2 = true;
    uint8_t marker = 0x80;  // MPEG-2: the byte before the flags
    uint8_t flags = 0;      // MPEG-2: the flags without the PTS/DTS bits
    // MPEG-2: the fields after the PTS (the extension with the P-STD buffer ...); MPEG-1: the
    // STD buffer before it.
    std::vector<uint8_t> fields;
    uint8_t substream = 0x80;

    // Header bytes (up to the sound's first byte) before any further stuffing, with or without
    // a PTS, and with or without the one stuffing byte the muxer always puts in an MPEG-2
    // header.
    int64_t fixedBytes(bool pts, int spare) const {
        const auto f = static_cast<int64_t>(fields.size());
        return mpeg2 ? 9 + (pts ? 5 : 0) + f + spare + 4 : 6 + f + (pts ? 5 : 1) + 4;
    }
};

// A sound packet as the muxer wrote it.
struct SoundPacket {
    PesLayout layout;
    std::optional<int64_t> pts;
    const uint8_t* payload = nullptr;
    int64_t payloadBytes = 0;
};

// Parses the private stream 1 packet of `bytes` (all of it).
SoundPacket parseSoundPacket(const uint8_t* b, int64_t bytes) {
    SoundPacket p;
    int64_t at = 6;
    if ((b[6] & 0xC0) == 0x80) {
        p.layout.mpeg2 = true;
        p.layout.marker = b[6];
        const uint8_t flags = b[7];
        const int64_t headerEnd = 9 + b[8];
        if (headerEnd + 4 > bytes) {
            throw Unexpected{"a sound packet's header is damaged"};
        }
        at = 9;
        const int timestamps = flags >> 6;
        if (timestamps == 3 || timestamps == 1) {
            throw Unexpected{"its sound packets carry decoding timestamps"};
        }
        if (timestamps == 2) {
            if (at + 5 > headerEnd) {
                throw Unexpected{"a sound packet's header is damaged"};
            }
            p.pts = readTimestamp(b + at);
            at += 5;
        }
        // The optional fields that follow, in their order: ESCR, ES rate, trick mode, copy
        // information, CRC, extension.
        int64_t fieldBytes = ((flags & 0x20) ? 6 : 0) + ((flags & 0x10) ? 3 : 0) +
                             ((flags & 0x08) ? 1 : 0) + ((flags & 0x04) ? 1 : 0) +
                             ((flags & 0x02) ? 2 : 0);
        if (flags & 0x01) {
            int64_t ext = at + fieldBytes;
            if (ext >= headerEnd) {
                throw Unexpected{"a sound packet's header is damaged"};
            }
            const uint8_t extFlags = b[ext++];
            if (extFlags & 0x80) {
                ext += 16;
            }
            if (extFlags & 0x40) {
                ext += 1 + (ext < headerEnd ? b[ext] : 0);
            }
            if (extFlags & 0x20) {
                ext += 2;
            }
            if (extFlags & 0x10) {
                ext += 2;
            }
            if (extFlags & 0x01) {
                ext += 1 + (ext < headerEnd ? (b[ext] & 0x7F) : 0);
            }
            fieldBytes = ext - at;
        }
        if (at + fieldBytes > headerEnd) {
            throw Unexpected{"a sound packet's header is damaged"};
        }
        p.layout.flags = static_cast<uint8_t>(flags & 0x3F);
        p.layout.fields.assign(b + at, b + at + fieldBytes);
        at = headerEnd;
    } else {
        p.layout.mpeg2 = false;
        while (at < bytes && b[at] == 0xFF) {
            ++at;
        }
        if (at + 2 < bytes && (b[at] & 0xC0) == 0x40) {
            p.layout.fields.assign(b + at, b + at + 2);
            at += 2;
        }
        if (at + 5 <= bytes && (b[at] & 0xF0) == 0x20) {
            p.pts = readTimestamp(b + at);
            at += 5;
        } else if (at < bytes && b[at] == 0x0F) {
            at += 1;
        } else {
            throw Unexpected{"a sound packet's header is damaged or carries decoding timestamps"};
        }
    }
    if (at + 4 > bytes) {
        throw Unexpected{"a sound packet's header is damaged"};
    }
    p.layout.substream = b[at];
    p.payload = b + at + 4;
    p.payloadBytes = bytes - at - 4;
    return p;
}

// Whether the private stream 1 packet `b` (`bytes` long) carries AC-3: substreams 0x80 to 0x87.
bool isAc3(const uint8_t* b, int64_t bytes) {
    int64_t at = 6;
    if ((b[6] & 0xC0) == 0x80) {
        at = 9 + b[8];
    } else {
        while (at < bytes && b[at] == 0xFF) {
            ++at;
        }
        if (at < bytes && (b[at] & 0xC0) == 0x40) {
            at += 2;
        }
        if (at < bytes) {
            at += (b[at] & 0xF0) == 0x30 ? 10 : (b[at] & 0xF0) == 0x20 ? 5 : 1;
        }
    }
    return at < bytes && b[at] >= 0x80 && b[at] <= 0x87;
}

// Writes a padding packet of `bytes` bytes (6 or more).
void putPadding(std::vector<uint8_t>& out, int64_t bytes, bool mpeg2) {
    out.insert(out.end(), {0x00, 0x00, 0x01, kPaddingStream, static_cast<uint8_t>((bytes - 6) >> 8),
                           static_cast<uint8_t>(bytes - 6)});
    if (!mpeg2 && bytes > 6) {
        out.push_back(0x0F);
        --bytes;
    }
    out.insert(out.end(), static_cast<std::size_t>(bytes - 6), 0xFF);
}

struct Frame {
    int64_t index = 0;
    int64_t pos = 0;
    int64_t size = 0;  // 0: its header has not been read yet
    std::optional<int64_t> pts;
    int64_t originalEndScr = -1;  // the SCR of the pack that held its last byte in the muxer's file
};

// One AC-3 stream's bytes on their way from the packets that held them to those that hold them
// now.
struct SoundStream {
    std::deque<uint8_t> pending;  // bytes [written, read) of the stream
    int64_t written = 0;
    int64_t read = 0;
    std::deque<Frame> frames;  // those not wholly written yet; the last one's size may be unknown
    std::optional<std::pair<int64_t, int64_t>> anchor;  // a frame's index and PTS
    int sampleRate = 0;
    // For the packs added at the end: the pack header and the layout of the stream's last pack.
    std::vector<uint8_t> packHeader;
    int64_t packBytes = 0;
    PesLayout layout;
};

// Where the next packet of a stream ends and what starts in it.
struct Placement {
    int64_t bytes = 0;
    const Frame* first = nullptr;  // the first frame that starts in it
    int starts = 0;
    bool cut = false;  // ended early so that a frame's header is not split
};

class Repacker {
  public:
    Repacker(const std::string& path, bool write) : file_(path), write_(write) {}

    DiscSoundRepack run() {
        const int64_t size = file_.size();
        int64_t pos = 0;
        int64_t endCodeAt = -1;
        while (pos < size) {
            const uint8_t* b = file_.at(pos, std::min<int64_t>(6, size - pos));
            if (size - pos < 4 || b[0] != 0 || b[1] != 0 || b[2] != 1) {
                throw Unexpected{"no start code where a packet should begin"};
            }
            const uint8_t code = b[3];
            if (code == kPackCode) {
                pos += readPackHeader(pos);
                continue;
            }
            if (code == kEndCode) {
                endCodeAt = pos;
                pos += 4;
                continue;
            }
            if (code < kEndCode || size - pos < 6) {
                throw Unexpected{"no start code where a packet should begin"};
            }
            const int64_t bytes = 6 + be16(b + 4);
            if (code == kPrivateStream1 && bytes > 9 &&
                isAc3(file_.at(pos, static_cast<std::size_t>(bytes)), bytes)) {
                // The packet's place: itself and the padding that follows it in its pack.
                int64_t end = pos + bytes;
                while (end + 6 <= size) {
                    const uint8_t* n = file_.at(end, 6);
                    if (n[0] != 0 || n[1] != 0 || n[2] != 1 || n[3] != kPaddingStream) {
                        break;
                    }
                    end += 6 + be16(n + 4);
                }
                if (end > size) {
                    throw Unexpected{"it ends inside a packet"};
                }
                const uint8_t* place = file_.at(pos, static_cast<std::size_t>(end - pos));
                const std::vector<uint8_t> original(place, place + (end - pos));
                repackPacket(pos, parseSoundPacket(original.data(), bytes), original);
                pos = end;
                continue;
            }
            pos += bytes;
        }
        if (pos != size) {
            throw Unexpected{"it ends inside a packet"};
        }
        // The bytes still waiting go into packs of their own after the last one.
        std::vector<uint8_t> added;
        int64_t scr = lastScr_;
        for (auto& [id, stream] : streams_) {
            while (stream.read > stream.written) {
                if (muxRate_ <= 0 || stream.packBytes <= 0) {
                    throw Unexpected{"its packs carry no mux rate"};
                }
                scr += stream.packBytes * 90000 / (muxRate_ * 50);
                std::vector<uint8_t> pack = stream.packHeader;
                putScr(pack, scr);
                const int64_t room = stream.packBytes - static_cast<int64_t>(pack.size());
                const int64_t before = stream.written;
                const std::vector<uint8_t> packet =
                    placeNext(stream, room, scr, stream.layout, true);
                if (stream.written == before) {
                    throw Unexpected{"the sound's last bytes fit in no pack"};
                }
                pack.insert(pack.end(), packet.begin(), packet.end());
                added.insert(added.end(), pack.begin(), pack.end());
            }
        }
        DiscSoundRepack result;
        result.framesMoved = framesMoved_;
        result.bytesAdded = static_cast<int64_t>(added.size());
        if (write_ && !added.empty()) {
            // Before the program end code when the file ends with one.
            const bool beforeEnd = endCodeAt == size - 4;
            if (beforeEnd) {
                added.insert(added.end(), {0x00, 0x00, 0x01, kEndCode});
            }
            file_.write(beforeEnd ? endCodeAt : size, added);
        }
        return result;
    }

  private:
    // Reads the pack header at `pos`; returns its length.
    int64_t readPackHeader(int64_t pos) {
        const uint8_t* b = file_.at(pos, 12);
        int64_t length;
        if ((b[4] & 0xC0) == 0x40) {
            b = file_.at(pos, 14);
            length = 14 + (b[13] & 7);
            lastScr_ = (int64_t{b[4]} >> 3 & 7) << 30 | (int64_t{b[4]} & 3) << 28 |
                       int64_t{b[5]} << 20 | (int64_t{b[6]} >> 3) << 15 |
                       (int64_t{b[6]} & 3) << 13 | int64_t{b[7]} << 5 | int64_t{b[8]} >> 3;
            muxRate_ = int64_t{b[10]} << 14 | int64_t{b[11]} << 6 | int64_t{b[12]} >> 2;
        } else if ((b[4] & 0xF0) == 0x20) {
            length = 12;
            lastScr_ = readTimestamp(b + 4);
            muxRate_ = (int64_t{b[9]} & 0x7F) << 15 | int64_t{b[10]} << 7 | int64_t{b[11]} >> 1;
        } else {
            throw Unexpected{"a pack header is damaged"};
        }
        const uint8_t* header = file_.at(pos, static_cast<std::size_t>(length));
        packHeader_.assign(header, header + length);
        packStart_ = pos;
        return length;
    }

    // Writes `scr` into the pack header `pack` (copied from one of the file's).
    static void putScr(std::vector<uint8_t>& pack, int64_t scr) {
        scr &= (int64_t{1} << 33) - 1;
        if ((pack[4] & 0xC0) == 0x40) {
            pack[4] = static_cast<uint8_t>(0x44 | (scr >> 27 & 0x38) | (scr >> 28 & 3));
            pack[5] = static_cast<uint8_t>(scr >> 20);
            pack[6] = static_cast<uint8_t>(0x04 | (scr >> 12 & 0xF8) | (scr >> 13 & 3));
            pack[7] = static_cast<uint8_t>(scr >> 5);
            pack[8] = static_cast<uint8_t>(0x04 | (scr << 3 & 0xF8));
            pack[9] = 0x01;
        } else {
            // The same layout as a PTS.
            std::vector<uint8_t> ts;
            putTimestamp(ts, scr);
            std::copy(ts.begin(), ts.end(), pack.begin() + 4);
        }
    }

    // Takes in the sound of the muxer's packet at `pos` (`original`: its bytes and those of the
    // padding after it) and writes there what now belongs there.
    void repackPacket(int64_t pos, const SoundPacket& sound, const std::vector<uint8_t>& original) {
        const auto room = static_cast<int64_t>(original.size());
        SoundStream& s = streams_[sound.layout.substream];
        // What the muxer put here.
        const int64_t from = s.read;
        s.pending.insert(s.pending.end(), sound.payload, sound.payload + sound.payloadBytes);
        s.read += sound.payloadBytes;
        readFrames(s);
        bool timed = false;
        for (Frame& f : s.frames) {
            if (sound.pts && !timed && f.pos >= from && f.pos < s.read) {
                // The muxer's PTS belongs to the first frame that starts in its packet.
                f.pts = *sound.pts;
                s.anchor = {f.index, *sound.pts};
                timed = true;
            }
            if (f.size > 0 && f.originalEndScr < 0 && f.pos + f.size <= s.read) {
                f.originalEndScr = lastScr_;
            }
        }
        // The stream's last pack so far, as the model of packs added at the end: its header,
        // its size, and its packet's layout without the fields of a stream's first packet.
        s.packHeader = packHeader_;
        s.packBytes = pos + room - packStart_;
        s.layout = sound.layout;
        s.layout.flags = 0;
        s.layout.fields.clear();

        const bool behind = s.read - s.written > sound.payloadBytes;
        std::vector<uint8_t> packet = placeNext(s, room, lastScr_, sound.layout, behind);
        if (write_ && packet != original) {
            file_.write(pos, packet);
        }
    }

    // Parses the headers of the frames whose first bytes have arrived.
    static void readFrames(SoundStream& s) {
        if (s.frames.empty() && s.written == 0 && s.read > 0) {
            s.frames.push_back(Frame{});
        }
        while (!s.frames.empty() && s.frames.back().size == 0 &&
               s.frames.back().pos + 6 <= s.read) {
            Frame& f = s.frames.back();
            if (f.pos < s.written) {
                throw Unexpected{"a sound frame's header was split"};
            }
            std::array<uint8_t, 6> header{};
            const auto offset = static_cast<std::size_t>(f.pos - s.written);
            std::copy_n(s.pending.begin() + static_cast<std::ptrdiff_t>(offset), 6, header.begin());
            const auto [size, rate] = ac3FrameSize(header.data());
            if (s.sampleRate != 0 && s.sampleRate != rate) {
                throw Unexpected{"its sound changes its sample rate"};
            }
            s.sampleRate = rate;
            f.size = size;
            Frame next;
            next.index = f.index + 1;
            next.pos = f.pos + size;
            s.frames.push_back(next);
        }
    }

    static int64_t ptsOf(const SoundStream& s, const Frame& f) {
        if (f.pts) {
            return *f.pts;
        }
        if (!s.anchor) {
            throw Unexpected{"its sound carries no timestamps"};
        }
        return s.anchor->second +
               av_rescale((f.index - s.anchor->first) * kSamplesPerFrame, 90000, s.sampleRate);
    }

    // Where the next packet of `s` ends, at most `capNoPts` bytes long without a PTS and
    // `capPts` with one, so that no frame's header is split.
    static Placement place(const SoundStream& s, int64_t capNoPts, int64_t capPts) {
        const int64_t available = s.read - s.written;
        Placement r;
        int64_t end = s.written + std::min(available, capPts);
        const Frame* last = nullptr;
        for (const Frame& f : s.frames) {
            if (f.pos >= s.written && f.pos < end) {
                r.first = r.first ? r.first : &f;
                last = &f;
            }
        }
        if (r.first) {
            if (last->pos + kFrameHeaderBytes > end) {
                r.cut = true;
                end = last->pos;
                if (last == r.first) {
                    // It ends just before the only frame that would have started in it.
                    r.first = nullptr;
                    r.bytes = end - s.written;
                    return r;
                }
            }
            for (const Frame& f : s.frames) {
                r.starts += f.pos >= s.written && f.pos < end ? 1 : 0;
            }
            r.bytes = end - s.written;
            return r;
        }
        // No frame starts early enough to have a PTS in front of it: end before any that would
        // start in the bytes the PTS would have taken.
        end = s.written + std::min(available, capNoPts);
        for (const Frame& f : s.frames) {
            if (f.pos >= s.written && f.pos < end) {
                r.cut = true;
                end = f.pos;
                break;
            }
        }
        r.bytes = end - s.written;
        return r;
    }

    // Takes the next packet's worth of `s` for a place of `room` bytes in a pack whose SCR is
    // `scr`, and returns the bytes for that place: the packet and any padding after it.
    // `behind`: bytes that earlier packets moved on are waiting. Such an MPEG-2 packet goes
    // without the muxer's spare stuffing byte (the substream byte after the header keeps a start
    // code from forming all the same), so that the sound catches up within a few packets
    // instead of running late to its end.
    std::vector<uint8_t> placeNext(SoundStream& s, int64_t room, int64_t scr,
                                   const PesLayout& layout, bool behind) {
        const int spare = layout.mpeg2 && !behind ? 1 : 0;
        const int64_t capNoPts = room - layout.fixedBytes(false, spare);
        const int64_t capPts = room - layout.fixedBytes(true, spare);
        if (capPts < 2 * kFrameHeaderBytes) {
            throw Unexpected{"a sound packet is too small"};
        }
        const Placement at = place(s, capNoPts, capPts);
        framesMoved_ += at.cut ? 1 : 0;
        const int64_t end = s.written + at.bytes;
        // A frame completed in this pack must be complete before it is presented, unless the
        // muxer already completed it as late.
        for (const Frame& f : s.frames) {
            if (f.size > 0 && f.pos + f.size > s.written && f.pos + f.size <= end &&
                scr > ptsOf(s, f) && scr > f.originalEndScr) {
                throw Unexpected{"moving the sound would complete a frame after its time"};
            }
        }

        std::vector<uint8_t> out;
        out.reserve(static_cast<std::size_t>(room));
        if (at.bytes == 0) {
            putPadding(out, room, layout.mpeg2);
        } else {
            const bool pts = at.first != nullptr;
            const int64_t slack = room - layout.fixedBytes(pts, spare) - at.bytes;
            const int64_t stuffing = slack <= kMaxStuffing ? slack : 0;
            const int64_t packetBytes = room - (slack <= kMaxStuffing ? 0 : slack);
            out.insert(out.end(), {0x00, 0x00, 0x01, kPrivateStream1,
                                   static_cast<uint8_t>((packetBytes - 6) >> 8),
                                   static_cast<uint8_t>(packetBytes - 6)});
            if (layout.mpeg2) {
                out.push_back(layout.marker);
                out.push_back(static_cast<uint8_t>(layout.flags | (pts ? 0x80 : 0)));
                out.push_back(static_cast<uint8_t>(
                    (pts ? 5 : 0) + static_cast<int64_t>(layout.fields.size()) + spare + stuffing));
                if (pts) {
                    putTimestamp(out, ptsOf(s, *at.first));
                }
                out.insert(out.end(), layout.fields.begin(), layout.fields.end());
                out.insert(out.end(), static_cast<std::size_t>(spare + stuffing), 0xFF);
            } else {
                out.insert(out.end(), static_cast<std::size_t>(stuffing), 0xFF);
                out.insert(out.end(), layout.fields.begin(), layout.fields.end());
                if (pts) {
                    putTimestamp(out, ptsOf(s, *at.first));
                } else {
                    out.push_back(0x0F);
                }
            }
            // The frames that start here and where the first of them starts, counted from the
            // byte after this header.
            const int64_t pointer = pts ? at.first->pos - s.written + 1 : 0;
            out.insert(out.end(),
                       {layout.substream, static_cast<uint8_t>(at.starts),
                        static_cast<uint8_t>(pointer >> 8), static_cast<uint8_t>(pointer)});
            out.insert(out.end(), s.pending.begin(),
                       s.pending.begin() + static_cast<std::ptrdiff_t>(at.bytes));
            if (slack > kMaxStuffing) {
                putPadding(out, slack, layout.mpeg2);
            }
        }
        if (out.size() != static_cast<std::size_t>(room)) {
            throw Unexpected{"a sound packet does not add up"};
        }

        s.pending.erase(s.pending.begin(),
                        s.pending.begin() + static_cast<std::ptrdiff_t>(at.bytes));
        s.written = end;
        while (!s.frames.empty() && s.frames.front().size > 0 &&
               s.frames.front().pos + s.frames.front().size <= s.written) {
            s.frames.pop_front();
        }
        return out;
    }

    File file_;
    bool write_;
    std::map<uint8_t, SoundStream> streams_;
    int64_t lastScr_ = 0;
    int64_t muxRate_ = 0;
    std::vector<uint8_t> packHeader_;
    int64_t packStart_ = 0;
    int framesMoved_ = 0;
};

}  // namespace

bool needsDiscSoundRepack(const OutputPlan& plan) {
    if (!plan.format || !plan.audio || !plan.audio->encoder ||
        plan.audio->encoder->id != AV_CODEC_ID_AC3) {
        return false;
    }
    const std::string name = plan.format->name;
    // The program-stream muxers that carry AC-3 (the CD formats' do not).
    return name == "dvd" || name == "vob" || name == "mpeg";
}

DiscSoundRepack repackDiscSound(const std::string& path) {
    DiscSoundRepack checked;
    try {
        // The whole file is checked before anything is written.
        checked = Repacker(path, false).run();
    } catch (const Unexpected& e) {
        av_log(nullptr, AV_LOG_WARNING, "The sound packets were left as the muxer wrote them: %s\n",
               e.why.c_str());
        checked.keptBecause = e.why;
        return checked;
    }
    if (checked.framesMoved == 0) {
        return checked;
    }
    try {
        return Repacker(path, true).run();
    } catch (const Unexpected& e) {
        // The file changed under the pass between its two readings: it may be half rewritten.
        throw MediaError("Re-packing the sound of the output failed: " + e.why);
    }
}

}  // namespace tavero::engine::ffmpeg
