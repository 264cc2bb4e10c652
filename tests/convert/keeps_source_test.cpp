// What a converted file keeps of its source besides one picture and one sound: a film-like MKV
// (tags, a creation time, languages, chapters) and a tagged FLAC song with a cover, each through
// every profile with its default panel. Each output is read back with ffprobe (and the song's
// MP3, M4A and WMA with mediainfo): what the container has a place for is there, and what it has
// none for is a note on the row.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "app/application.h"
#include "engine/ffmpeg/ffmpeg_engine.h"
#include "media.h"
#include "profile_names.h"
#include "profiles/catalogue.h"
#include "test_platform.h"
#include "window/forms.h"

namespace tavero::testing {
namespace {

namespace fs = std::filesystem;

// What a profile's container has a place for, as players and FFmpeg's own readers find it.
struct Keeps {
    const char* profile;
    bool tags;
    bool cover;
    bool chapters;
    // The creation time and each sound track's language are read back too (the MP4 family and
    // Matroska).
    bool dateAndLanguage = false;
    // ffprobe does not read the tags back (3GPP's own boxes): mediainfo does.
    bool tagsByMediainfo = false;
};

constexpr bool T = true;
constexpr bool F = false;

const Keeps kKeeps[] = {
    {"AVI - Audio Video Interleave (*.avi)", T, F, F},
    {"DVD - DVD Mpeg2 Format (*.mpg)", F, F, F},
    {"FLV - Flash Video (*.flv)", T, F, F},
    {"MKV - Matroska Video (*.mkv)", T, T, T, T},
    {"MOV - QuickTime Video (*.mov)", T, F, T, T},
    {"MP4 - MPEG4 Video (*.mp4)", T, T, T, T},
    {"MPEG-1 Movie (*.mpg)", F, F, F},
    {"MPEG-2 Movie (*.mpg)", F, F, F},
    {"SWF - Flash Swf (*.swf)", F, F, F},
    {"SVCD (*.mpg)", F, F, F},
    {"VCD (*.mpg)", F, F, F},
    {"WMV - Windows Media Video (*.wmv)", T, F, T},
    {"AAC - Advance Audio Coding (*.aac)", F, F, F},
    {"M4A - Mpeg4 Audio File (*.m4a)", T, T, T, T},
    {"MP3 - Mpeg Layer3 Audio (*.mp3)", T, T, T},
    {"OGG - Ogg Vorbis Audio (*.ogg)", T, T, F},
    {"WAV - Waveform Audio (*.wav)", T, F, F},
    {"WMA - Windows Media Audio (*.wma)", T, F, T},
    {"3GP - Mobile Video Format (*.3gp)", T, F, T, F, T},
    {"3G2 - Mobile Video Format (*.3g2)", T, F, T, F, T},
    {"Apple TV (*.mp4)", T, T, T, T},
    {"iPad (*.mp4)", T, T, T, T},
    {"iPhone (*.mp4)", T, T, T, T},
    {"iPod (*.mp4)", T, T, T, T},
    {"MP4 for Android (*.mp4)", T, T, T, T},
    {"Samsung Galaxy Series (*.mp4)", T, T, T, T},
    {"BlackBerry MPEG-4 Video (*.mp4)", T, T, T, T},
    {"BlackBerry 3GP Video (*.3gp)", T, F, T, F, T},
    {"PSP Video (*.mp4)", T, T, T, T},
    {"PS3 Video (*.mp4)", T, T, T, T},
    {"MP4 - H.265/HEVC Video (*.mp4)", T, T, T, T},
    {"MKV - H.265/HEVC Video (*.mkv)", T, T, T, T},
    {"WebM - VP9 Video (*.webm)", T, F, T, T},
    {"WebM - AV1 Video (*.webm)", T, F, T, T},
    {"Opus Audio (*.opus)", T, T, T},
    {"FLAC - Free Lossless Audio (*.flac)", T, T, F},
};

// A main window started as the application starts it, with the FFmpeg engine and the modern
// profiles shown.
struct Bench {
    TestPlatform tp;
    std::unique_ptr<engine::TFFEncoder> encoder = engine::ffmpeg::createEncoder(tp.loop);
    std::unique_ptr<engine::TFFDecoder> decoder = engine::ffmpeg::createDecoder();
    TempDir out;
    app::Application app{tp.platform, *encoder, *decoder,
                         app::Application::Options{.useSettings = false}};
    window::TForm1& form = startUp();

    window::TForm1& startUp() {
        EXPECT_TRUE(app.Initialize());
        app.form4().CheckBoxModernFormats.userSetChecked(true);
        app.form1().EditOutputFolder.setText(out.path().string());
        return app.form1();
    }

    // Converts `source` alone with `profile`; the row as it ended.
    window::TListItem convert(const std::string& source, const std::string& profile) {
        form.ListView1.clear();
        window::TListItem row;
        row.caption = source;
        row.checked = true;
        row.subItems[window::kOutput] = form.CurrentOutputFormat;
        form.ListView1.add(row);
        const auto& entries = form.ComboOutputFormat.items();
        const auto it = std::find(entries.begin(), entries.end(), profile);
        EXPECT_NE(it, entries.end()) << profile;
        form.ComboOutputFormat.userSelect(static_cast<int>(it - entries.begin()));
        tp.dialogs.messages.clear();
        form.ButtonConvert.userClick();
        EXPECT_TRUE(tp.loop.runUntil([&] { return !tp.dialogs.messages.empty(); }));
        return form.ListView1.item(0);
    }
};

// ffprobe's flat report of the tags, dispositions and chapters, its keys in lower case
// ("format.tags.title", "streams.stream.1.disposition.attached_pic",
// "chapters.chapter.0.tags.title").
std::map<std::string, std::string> readBack(const std::string& path) {
    const std::map<std::string, std::string> read = flatFields(commandOutput(
        "ffprobe -v error -show_entries format_tags:stream=codec_type,width:stream_disposition:"
        "stream_tags:chapter=start_time:chapter_tags -of flat " +
        shellQuote(path)));
    // Tag names in lower case, however the container spells them.
    std::map<std::string, std::string> fields;
    for (const auto& [name, value] : read) {
        std::string key = name;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        fields[key] = value;
    }
    return fields;
}

std::string field(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto it = fields.find(key);
    return it == fields.end() ? "" : it->second;
}

// A file tag: the container's own, or (Ogg, Opus) the sound stream's.
std::string fileTag(const std::map<std::string, std::string>& fields, const std::string& key) {
    std::string value = field(fields, "format.tags." + key);
    for (int i = 0; value.empty() && i < 4; ++i) {
        const std::string stream = "streams.stream." + std::to_string(i) + ".";
        if (field(fields, stream + "codec_type") == "audio") {
            value = field(fields, stream + "tags." + key);
        }
    }
    return value;
}

// The streams of a kind: "audio", "video" (moving pictures) or "cover" (attached pictures).
std::vector<std::string> streamsOf(const std::map<std::string, std::string>& fields,
                                   const std::string& kind) {
    std::vector<std::string> found;
    for (int i = 0; i < 8; ++i) {
        const std::string stream = "streams.stream." + std::to_string(i) + ".";
        const std::string type = field(fields, stream + "codec_type");
        const bool cover = field(fields, stream + "disposition.attached_pic") == "1";
        if ((kind == "cover" && cover) || (kind == "video" && type == "video" && !cover) ||
            (kind == "audio" && type == "audio")) {
            found.push_back(stream);
        }
    }
    return found;
}

std::string mediainfoTags(const std::string& path) {
    std::string said = commandOutput("mediainfo --Inform='General;%Title%|%Performer%|%Album%' " +
                                     shellQuote(path));
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) {
        said.pop_back();
    }
    return said;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class KeepsWhatTheSourceHolds : public ::testing::TestWithParam<Keeps> {
  protected:
    static void SetUpTestSuite() {
        sources_ = std::make_unique<TempDir>();
        rich_ = makeRichSource(sources_->path().string(), "film.mkv");
        song_ = makeTaggedSong(sources_->path().string(), "song.flac");
    }
    static void TearDownTestSuite() { sources_.reset(); }

    static inline std::unique_ptr<TempDir> sources_;
    static inline std::string rich_;
    static inline std::string song_;
};

TEST_P(KeepsWhatTheSourceHolds, WhereTheContainerHasAPlaceAndSaysWhatItLeftOut) {
    const Keeps& keeps = GetParam();
    Bench b;
    const bool hasMediainfo = runCommand("command -v mediainfo >/dev/null 2>&1") == 0;

    // The tags every output with a place for them carries, read back as its readers read them.
    const auto expectTags = [&](const std::string& output,
                                const std::map<std::string, std::string>& fields,
                                const std::string& note) {
        if (!keeps.tags) {
            EXPECT_TRUE(contains(note, "has no place for tags: 1") &&
                        contains(note, " tags were not kept"))
                << note;
            EXPECT_EQ(fileTag(fields, "title"), "");
            return;
        }
        EXPECT_FALSE(contains(note, "tags")) << note;
        if (keeps.tagsByMediainfo) {
            if (hasMediainfo) {
                EXPECT_EQ(mediainfoTags(output), "Harbour Lights|The Test Band|Night Songs");
            }
            return;
        }
        EXPECT_EQ(fileTag(fields, "title"), "Harbour Lights");
        EXPECT_EQ(fileTag(fields, "artist"), "The Test Band");
    };

    {
        SCOPED_TRACE("film");
        const window::TListItem row = b.convert(rich_, keeps.profile);
        ASSERT_EQ(row.subItems[window::kStatus], "Done") << row.reason;
        const auto fields = readBack(row.outputFile);
        expectTags(row.outputFile, fields, row.note);
        if (keeps.dateAndLanguage) {
            EXPECT_EQ(fileTag(fields, "creation_time").substr(0, 19), "2019-06-01T12:34:56");
            const auto audio = streamsOf(fields, "audio");
            ASSERT_FALSE(audio.empty());
            EXPECT_EQ(field(fields, audio[0] + "tags.language"), "eng");
            EXPECT_EQ(field(fields, audio[0] + "disposition.default"), "1");
        }
        if (keeps.chapters) {
            EXPECT_EQ(field(fields, "chapters.chapter.0.tags.title"), "Opening");
            EXPECT_EQ(field(fields, "chapters.chapter.1.tags.title"), "Closing");
            EXPECT_NEAR(std::atof(field(fields, "chapters.chapter.1.start_time").c_str()), 1.0,
                        0.01);
            EXPECT_EQ(field(fields, "chapters.chapter.2.tags.title"), "");
            EXPECT_FALSE(contains(row.note, "chapter")) << row.note;
        } else {
            EXPECT_EQ(field(fields, "chapters.chapter.0.start_time"), "");
            EXPECT_TRUE(contains(row.note, "has no place for chapters: 2 chapters were not kept"))
                << row.note;
        }
        EXPECT_FALSE(contains(row.note, "cover")) << row.note;
    }
    {
        SCOPED_TRACE("song");
        const window::TListItem row = b.convert(song_, keeps.profile);
        ASSERT_EQ(row.subItems[window::kStatus], "Done") << row.reason;
        const auto fields = readBack(row.outputFile);
        expectTags(row.outputFile, fields, row.note);
        const auto covers = streamsOf(fields, "cover");
        if (keeps.cover) {
            ASSERT_EQ(covers.size(), 1u);
            EXPECT_EQ(field(fields, covers[0] + "width"), "64");
            EXPECT_FALSE(contains(row.note, "cover")) << row.note;
        } else {
            EXPECT_TRUE(covers.empty());
            EXPECT_FALSE(contains(row.note, "ASF")) << row.note;  // named as users know it
            EXPECT_TRUE(
                contains(row.note, "has no place for a cover picture: the cover was not kept"))
                << row.note;
        }
        // The cover is never taken for the video: the song is a sound-only source, as it is
        // without a cover (a disc is made of black pictures then, as it is without one).
        if (!contains(keeps.profile, "VCD") && !contains(keeps.profile, "DVD")) {
            EXPECT_TRUE(streamsOf(fields, "video").empty());
        }
        EXPECT_FALSE(contains(row.note, "chapter")) << row.note;
        // A song that loses nothing gets no note.
        if (keeps.tags && keeps.cover) {
            EXPECT_EQ(row.note, "");
        }

        const std::string ext = fs::path(row.outputFile).extension().string();
        if (hasMediainfo && (ext == ".mp3" || ext == ".m4a" || ext == ".wma")) {
            EXPECT_EQ(mediainfoTags(row.outputFile), "Harbour Lights|The Test Band|Night Songs");
        }
        if (ext == ".mp3") {
            // ID3v2.3, which every player and file manager reads.
            std::ifstream file(row.outputFile, std::ios::binary);
            std::string head(4, '\0');
            file.read(head.data(), 4);
            EXPECT_EQ(head, std::string("ID3\x03", 4));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, KeepsWhatTheSourceHolds, ::testing::ValuesIn(kKeeps),
                         [](const ::testing::TestParamInfo<Keeps>& info) {
                             return profileTestName(info.param.profile);
                         });

// Every profile of the drop-down has its row above.
TEST(KeepsWhatTheSourceHolds, TableCoversEveryProfile) {
    std::vector<std::string> profiles;
    for (const auto& p : profiles::OutputFormatTable) {
        profiles.emplace_back(p.ComboText);
    }
    for (const auto& p : profiles::kModernFormatTable) {
        profiles.emplace_back(p.ComboText);
    }
    std::vector<std::string> rows;
    for (const Keeps& k : kKeeps) {
        rows.emplace_back(k.profile);
    }
    std::sort(profiles.begin(), profiles.end());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, profiles);
}

// The tick "Give converted files the date of their source": a converted file gets its source's
// modification time; without the tick it keeps the time it was written.
TEST(SourceDate, GoesToTheConvertedFileOnlyWhenTicked) {
    TempDir sources;
    const std::string source = makeClip(sources.path().string(), "old.avi");
    const struct timeval times[2] = {{978350400, 0}, {978350400, 0}};  // 2001-01-01 12:00 UTC
    ASSERT_EQ(utimes(source.c_str(), times), 0);
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked ? "ticked" : "not ticked");
        Bench b;
        b.app.form4().CheckBoxKeepDate.userSetChecked(ticked);
        const window::TListItem row = b.convert(source, "MP4 - MPEG4 Video (*.mp4)");
        ASSERT_EQ(row.subItems[window::kStatus], "Done") << row.reason;
        EXPECT_EQ(row.note, "");
        struct stat info {};
        ASSERT_EQ(stat(row.outputFile.c_str(), &info), 0);
        if (ticked) {
            EXPECT_EQ(info.st_mtime, 978350400);
        } else {
            EXPECT_GT(info.st_mtime, 978350400 + 86400);
        }
    }
}

}  // namespace
}  // namespace tavero::testing
