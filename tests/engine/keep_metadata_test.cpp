// What a conversion takes of an opened source besides its pictures and sound, without
// converting: the tag names demuxers give, the notes for what a container has no place for,
// and the chapters counted from the output's start.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ffmpeg/keep_metadata.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace tavero::engine::ffmpeg {
namespace {

// avformat_free_context also releases the streams, chapters, dictionaries and attached picture
// hung on the context, so the Source helpers hand over what they allocate and free nothing
// themselves.
struct ContextFree {
    void operator()(AVFormatContext* ctx) const { avformat_free_context(ctx); }
};
using Context = std::unique_ptr<AVFormatContext, ContextFree>;

// An opened source as the demuxers leave it: a sound stream (index 0) and what is asked for.
struct Source {
    Context ctx{avformat_alloc_context()};
    // Must stay declared after ctx: members are built in declaration order and addStream reads
    // ctx. As the first stream added it gets index 0, the number that keep passes on.
    AVStream* audio = addStream(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP3);

    AVStream* addStream(AVMediaType type, AVCodecID codec) {
        AVStream* stream = avformat_new_stream(ctx.get(), nullptr);
        stream->codecpar->codec_type = type;
        stream->codecpar->codec_id = codec;
        return stream;
    }
    // With flags 0 FFmpeg copies both strings and a repeated key replaces the earlier value, so
    // literals and temporaries can be passed.
    void tag(const char* key, const char* value) { av_dict_set(&ctx->metadata, key, value, 0); }
    void addCover(AVCodecID codec) {
        AVStream* cover = addStream(AVMEDIA_TYPE_VIDEO, codec);
        cover->disposition = AV_DISPOSITION_ATTACHED_PIC;
        // Gives the picture a payload of 16 bytes whose content is left unset. That is enough
        // here, because the tests look at the cover's codec and whether one was kept, not at its
        // bytes.
        av_new_packet(&cover->attached_pic, 16);
    }
    // A chapter from `start` to `end` milliseconds.
    void addChapter(int64_t start, int64_t end, const char* title) {
        // Comes from FFmpeg's allocator because avformat_free_context releases it the same way.
        // The zeroing matters too: av_dict_set below takes a null metadata pointer as an empty
        // dictionary.
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        chapter->time_base = {1, 1000};
        chapter->start = start;
        chapter->end = end;
        av_dict_set(&chapter->metadata, "title", title, 0);
        // The pointer array belongs to the context and grows by one place for each chapter. The
        // count is raised only as the new pointer is stored, so it does not cover an unset place.
        ctx->chapters = static_cast<AVChapter**>(
            av_realloc_array(ctx->chapters, ctx->nb_chapters + 1, sizeof(AVChapter*)));
        ctx->chapters[ctx->nb_chapters++] = chapter;
    }
    // The format is looked up by its short name alone, since file name and MIME type are null; the
    // output name goes to keepMetadata separately. Notes are added to the caller's vector, and
    // index 0 is the sound stream every Source starts with.
    KeptMetadata keep(const char* format, const char* output, std::vector<std::string>& notes) {
        return keepMetadata(ctx.get(), -1, 0, av_guess_format(format, nullptr, nullptr), output,
                            notes);
    }
};

using Tags = std::vector<std::pair<std::string, std::string>>;

// The expected list is compared in order, and that order is not the one the tags were set in:
// COMMENTS was set before YEAR, yet the date comes before the comment.
TEST(KeepMetadata, TagsUnderTheNamesDemuxersGiveThemComeOutUnderFFmpegsOwn) {
    Source s;
    s.tag("ALBUMARTIST", "The Band");
    s.tag("TRACKNUMBER", "3");
    s.tag("COMMENTS", "A real file's comment");  // as real Ogg files name it
    s.tag("YEAR", "2001");
    s.tag("encoder", "Lavf58");  // the program's own replaces it
    s.tag("major_brand", "isom");
    std::vector<std::string> notes;
    const KeptMetadata kept = s.keep("mp3", "out.mp3", notes);
    EXPECT_EQ(kept.tags, (Tags{{"album_artist", "The Band"},
                               {"track", "3"},
                               {"date", "2001"},
                               {"comment", "A real file's comment"}}));
    // Leaving out encoder and major_brand is not a loss to the user, so it must not produce a
    // note.
    EXPECT_TRUE(notes.empty());
}

// The context's own dictionary stays empty here. The title has to be found on the sound stream and
// moved to the output's tags, while the language belongs to the sound track and must not appear
// among them.
TEST(KeepMetadata, OggSourcesGiveTheirTagsOnTheSoundStream) {
    Source s;
    av_dict_set(&s.audio->metadata, "language", "und", 0);
    av_dict_set(&s.audio->metadata, "title", "Harbour Lights", 0);
    s.audio->disposition = AV_DISPOSITION_DEFAULT;
    std::vector<std::string> notes;
    const KeptMetadata kept = s.keep("matroska", "out.mkv", notes);
    EXPECT_EQ(kept.tags, (Tags{{"title", "Harbour Lights"}}));
    EXPECT_EQ(kept.audio.language, "");  // "undetermined" says nothing
    EXPECT_TRUE(kept.audio.isDefault);
}

// Each row builds a source with so many tags, a cover or none, and chapters, then names the notes
// expected in order: tags, cover, chapters. The name in a note follows the output rather than the
// format's short name, as asf with out.wma gives WMA. One item and several are worded differently.
TEST(KeepMetadata, WhatTheContainerHasNoPlaceForIsANote) {
    struct Case {
        const char* format;
        const char* output;
        int tags;
        AVCodecID cover;
        int chapters;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"flv",
         "out.flv",
         0,
         AV_CODEC_ID_NONE,
         2,
         {"FLV has no place for chapters: 2 chapters were not kept"}},
        {"avi",
         "out.avi",
         0,
         AV_CODEC_ID_NONE,
         1,
         {"AVI has no place for chapters: 1 chapter was not kept"}},
        {"mpeg",
         "out.mpg",
         1,
         AV_CODEC_ID_NONE,
         0,
         {"MPEG has no place for tags: 1 tag was not kept"}},
        {"swf",
         "out.swf",
         3,
         AV_CODEC_ID_PNG,
         2,
         {"SWF has no place for tags: 3 tags were not kept",
          "SWF has no place for a cover picture: the cover was not kept",
          "SWF has no place for chapters: 2 chapters were not kept"}},
        {"wav",
         "out.wav",
         0,
         AV_CODEC_ID_MJPEG,
         0,
         {"WAV has no place for a cover picture: the cover was not kept"}},
        {"asf",
         "out.wma",
         0,
         AV_CODEC_ID_PNG,
         0,
         {"WMA has no place for a cover picture: the cover was not kept"}},
        {"mp3",
         "out.mp3",
         0,
         AV_CODEC_ID_GIF,
         0,
         {"MP3 has no place for a cover picture in GIF: the cover was not kept"}},
        // Everything kept: no note.
        {"matroska", "out.mkv", 3, AV_CODEC_ID_PNG, 2, {}},
        {"mp4", "out.mp4", 3, AV_CODEC_ID_MJPEG, 2, {}},
    };
    // A row can ask for three tags at most, because the loop below indexes this array by the row's
    // count. The names differ so that no tag replaces another.
    const char* const names[] = {"title", "artist", "album"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        Source s;
        for (int i = 0; i < c.tags; ++i) {
            s.tag(names[i], "x");
        }
        if (c.cover != AV_CODEC_ID_NONE) {
            s.addCover(c.cover);
        }
        for (int i = 0; i < c.chapters; ++i) {
            // Chapters follow each other without gaps: number 0 runs from 0 to 1000 ms, number 1
            // from 1000 to 2000 ms.
            s.addChapter(i * 1000, i * 1000 + 1000, "Part");
        }
        // A note already present shows that keepMetadata appends: it must come out first and
        // unchanged.
        std::vector<std::string> notes{"An earlier note"};
        const KeptMetadata kept = s.keep(c.format, c.output, notes);
        std::vector<std::string> expected{"An earlier note"};
        expected.insert(expected.end(), c.notes.begin(), c.notes.end());
        EXPECT_EQ(notes, expected);
        // Rows without notes promise that everything was kept, so here the counts are checked
        // against what the source was given.
        if (c.notes.empty()) {
            EXPECT_EQ(kept.tags.size(), static_cast<std::size_t>(c.tags));
            EXPECT_EQ(kept.cover.has_value(), c.cover != AV_CODEC_ID_NONE);
            EXPECT_EQ(kept.chapters.size(), static_cast<std::size_t>(c.chapters));
        }
    }
}

// A source whose timestamps start at 1.4 s (an MPEG transport stream, a cut recording): the
// output starts at 0, and its chapters with it.
TEST(KeepMetadata, ChaptersCountFromTheOutputsStart) {
    Source s;
    // The context counts its start in microseconds and the chapters count in milliseconds, so
    // 1400000 here equals 1400 there. The first chapter therefore starts at 1400 - 1400 = 0 and
    // the second at 2400 - 1400 = 1000.
    s.ctx->start_time = 1400000;
    s.addChapter(1400, 2400, "Opening");
    s.addChapter(2400, 3400, "Closing");
    std::vector<std::string> notes;
    const KeptMetadata kept = s.keep("matroska", "out.mkv", notes);
    // Stops the test before the lines below index a shorter vector.
    ASSERT_EQ(kept.chapters.size(), 2u);
    EXPECT_EQ(kept.chapters[0].start, 0);
    EXPECT_EQ(kept.chapters[0].end, 1000);
    EXPECT_EQ(kept.chapters[1].start, 1000);
    EXPECT_EQ(kept.chapters[1].title, "Closing");
}

}  // namespace
}  // namespace tavero::engine::ffmpeg
