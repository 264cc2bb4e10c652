/*
 * Carries what surrounds the pictures and sound from a source to an output in two stages.
 * keepMetadata copies tags, stream titles and flags, cover and chapters out of the demuxer into a
 * KeptMetadata, asking containerKeeps what the format can hold and turning the rest into notes.
 * writeKeptMetadata later puts that copy on the muxer, and must run before the header is written;
 * if it returns a stream, writeCoverPacket follows the header and comes before every other packet.
 * giveSourceDate stands apart and works on finished files by path.
 */
#include "engine/ffmpeg/keep_metadata.h"

extern "C" {
#include <libavutil/base64.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "base/helpers.h"
#include "engine/ffmpeg/av_handles.h"
#include "engine/ffmpeg/container_keeps.h"
#include "engine/ffmpeg/media_error.h"

namespace tavero::engine::ffmpeg {

namespace {

// The file tags a conversion keeps, under FFmpeg's common names, and the other names the
// demuxers give them (Vorbis comments, Matroska tags), compared without regard to case.
struct TagName {
    // The key the tag is written under, whichever alias it was found by.
    const char* name;
    // Unused places are null, which sameName never matches, so the search can run over the whole
    // array.
    std::array<const char*, 3> aliases;
};
// The order here is the order of the result. A tag that is not listed, such as "encoder", is
// dropped without a note, since the notes count only what keptTags returns.
constexpr TagName kKeptTags[] = {
    {"title", {}},
    {"artist", {}},
    {"album_artist", {"albumartist", "album artist"}},
    {"album", {}},
    {"track", {"tracknumber"}},
    {"disc", {"discnumber"}},
    {"date", {"year", "date_released"}},
    {"genre", {}},
    {"composer", {}},
    {"comment", {"comments"}},
    {"copyright", {}},
    {"description", {}},
    {"creation_time", {}},
};

// Null on either side means no match, even null against null.
bool sameName(const char* a, const char* b) {
    return a && b && base::lower(a) == base::lower(b);
}

// The kept tags of `dict`, each once, in the order of kKeptTags.
std::vector<std::pair<std::string, std::string>> keptTags(const AVDictionary* dict) {
    std::vector<std::pair<std::string, std::string>> tags;
    for (const TagName& tag : kKeptTags) {
        const AVDictionaryEntry* found = nullptr;
        const AVDictionaryEntry* entry = nullptr;
        // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks the
        // dictionary in its own order. The first entry that fits wins, and the common name has no
        // priority over an alias: with "YEAR=1999" stored before "DATE=2001", "date" becomes
        // "1999".
        while (!found && (entry = av_dict_get(dict, "", entry, AV_DICT_IGNORE_SUFFIX))) {
            if (sameName(entry->key, tag.name)) {
                found = entry;
            }
            for (const char* alias : tag.aliases) {
                if (!found && sameName(entry->key, alias)) {
                    found = entry;
                }
            }
        }
        // The search has stopped at the first match, so an empty value there drops the tag, even
        // if a later alias has text.
        if (found && found->value && *found->value) {
            tags.emplace_back(tag.name, found->value);
        }
    }
    return tags;
}

// A missing key and an empty value both come back as an empty string, which the writers below
// treat as nothing to write. Without flags av_dict_get compares whole keys regardless of case, so
// "LANGUAGE" answers to "language".
std::string tagOf(const AVDictionary* dict, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(dict, key, nullptr, 0);
    return entry && entry->value ? entry->value : "";
}

KeptStreamTags streamTags(const AVFormatContext* source, int index) {
    KeptStreamTags kept;
    // The -1 that stands for no stream ends here with empty tags and both flags off, so callers
    // need not test for it. The sign is tested first because the cast would turn -1 into a huge
    // index.
    if (index < 0 || static_cast<unsigned>(index) >= source->nb_streams) {
        return kept;
    }
    const AVStream* stream = source->streams[index];
    kept.language = tagOf(stream->metadata, "language");
    if (kept.language == "und") {
        kept.language.clear();  // "undetermined" says nothing
    }
    kept.title = tagOf(stream->metadata, "title");
    kept.isDefault = stream->disposition & AV_DISPOSITION_DEFAULT;
    kept.forced = stream->disposition & AV_DISPOSITION_FORCED;
    return kept;
}

// How a cover picture's format is named to a user and to the containers.
struct PictureFormat {
    AVCodecID codec;
    const char* label;
    const char* mimeType;
    const char* fileName;  // a Matroska attachment's name
};
// The cover formats that can be carried over. A cover in another codec is left behind with a note,
// and a new row needs both the MIME type and the file name for the Matroska attachment.
constexpr PictureFormat kPictureFormats[] = {
    {AV_CODEC_ID_PNG, "PNG", "image/png", "cover.png"},
    {AV_CODEC_ID_MJPEG, "JPEG", "image/jpeg", "cover.jpg"},
    {AV_CODEC_ID_BMP, "BMP", "image/bmp", "cover.bmp"},
};

const PictureFormat* pictureFormat(AVCodecID codec) {
    for (const PictureFormat& format : kPictureFormats) {
        if (format.codec == codec) {
            return &format;
        }
    }
    return nullptr;
}

// The source's first attached picture (a FLAC picture block, an ID3 APIC frame, an MP4 "covr",
// a Matroska cover attachment: the demuxers give each as such a stream), or null.
const AVStream* coverStream(const AVFormatContext* source) {
    for (unsigned i = 0; i < source->nb_streams; ++i) {
        const AVStream* stream = source->streams[i];
        // A stream can be marked as a picture and still hold no bytes; it is passed over so that a
        // later one with data can be the cover.
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0) {
            return stream;
        }
    }
    return nullptr;
}

// Gives the subject and verb of a note, so that callers add only " not kept": 1 gives "1 chapter
// was", 2 gives "2 chapters were".
std::string countOf(std::size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one + " was" : many + " were");
}

// Ogg and Opus carry the tags on their streams, as Vorbis comments, and a cover as the picture
// comment within them.
bool tagsOnStreams(const AVOutputFormat* format) {
    return std::strcmp(format->name, "ogg") == 0 || std::strcmp(format->name, "opus") == 0;
}

// An exact comparison: FFmpeg's WebM muxer has a name of its own and does not count as Matroska
// here.
bool isMatroska(const AVOutputFormat* format) {
    return std::strcmp(format->name, "matroska") == 0;
}

// The picture comment of Vorbis comments: a FLAC picture block (a front cover) in base64.
std::string pictureComment(const KeptCover& cover) {
    const PictureFormat* format = pictureFormat(cover.codec);
    std::string block;
    // The block's numbers are 32 bits with the highest byte first, whatever the machine's own
    // order: 3 becomes the bytes 00 00 00 03.
    const auto put32 = [&](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            block.push_back(static_cast<char>((value >> shift) & 0xff));
        }
    };
    const std::string mime = format ? format->mimeType : "";
    put32(3);  // the front cover
    put32(static_cast<uint32_t>(mime.size()));
    block += mime;
    // Each variable part is preceded by its length in bytes, so an empty description is a length
    // of 0 followed by nothing. Readers find the later fields by these lengths, so the order of
    // the writes is fixed.
    put32(static_cast<uint32_t>(cover.description.size()));
    block += cover.description;
    put32(static_cast<uint32_t>(cover.width));
    put32(static_cast<uint32_t>(cover.height));
    put32(24);  // bits per pixel
    put32(0);   // not an indexed picture
    put32(static_cast<uint32_t>(cover.data.size()));
    block.append(reinterpret_cast<const char*>(cover.data.data()), cover.data.size());
    // AV_BASE64_SIZE counts the closing zero byte. A block of 10 bytes gets room for 17, of which
    // 16 are text; the resize below cuts the string to those 16.
    std::string text(AV_BASE64_SIZE(block.size()), '\0');
    av_base64_encode(text.data(), static_cast<int>(text.size()),
                     reinterpret_cast<const uint8_t*>(block.data()),
                     static_cast<int>(block.size()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

void setTag(AVDictionary** dict, const std::string& key, const std::string& value) {
    // An empty value leaves the dictionary as it is instead of storing a blank tag. Any other
    // value replaces an earlier one under the same key.
    if (!value.empty() && av_dict_set(dict, key.c_str(), value.c_str(), 0) < 0) {
        throw std::bad_alloc();
    }
}

void writeStreamTags(AVStream* stream, const KeptStreamTags& tags) {
    if (!stream) {
        return;
    }
    // Tags the stream was given when it was made (a sound track's own) stay.
    for (const auto& [key, value] :
         {std::pair{"language", &tags.language}, std::pair{"title", &tags.title}}) {
        if (!value->empty() &&
            av_dict_set(&stream->metadata, key, value->c_str(), AV_DICT_DONT_OVERWRITE) < 0) {
            throw std::bad_alloc();
        }
    }
    // The flags are only added: one that the stream already has stays when the source lacks it.
    if (tags.isDefault) {
        stream->disposition |= AV_DISPOSITION_DEFAULT;
    }
    if (tags.forced) {
        stream->disposition |= AV_DISPOSITION_FORCED;
    }
}

void addChapter(AVFormatContext* muxer, const KeptChapter& kept, int id) {
    // FFmpeg frees the chapter and the array with the context, so both must come from its own
    // allocator, not from new.
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!chapter) {
        throw std::bad_alloc();
    }
    chapter->id = id;
    chapter->time_base = kept.timeBase;
    chapter->start = kept.start;
    chapter->end = kept.end;
    // When this fails the old array is still valid and still the muxer's, so only the new chapter
    // has to be freed. The muxer's pointer and count change only after success.
    auto* chapters = static_cast<AVChapter**>(
        av_realloc_array(muxer->chapters, muxer->nb_chapters + 1, sizeof(AVChapter*)));
    if (!chapters) {
        av_free(chapter);
        throw std::bad_alloc();
    }
    muxer->chapters = chapters;
    muxer->chapters[muxer->nb_chapters++] = chapter;
    // The context owns it now, and frees its tags with it.
    setTag(&chapter->metadata, "title", kept.title);
}

}  // namespace

KeptMetadata keepMetadata(const AVFormatContext* source, int videoStream, int audioStream,
                          const AVOutputFormat* format, const std::string& outputPath,
                          std::vector<std::string>& notes) {
    KeptMetadata kept;
    const ContainerKeeps& keeps = containerKeeps(format);
    std::string container = keeps.name;
    // ASF is known to users by its files' names: WMA, WMV.
    if (std::strcmp(keeps.format, "asf") == 0) {
        // "song.wma" gives ".wma" and so "WMA" in the notes. A path without an extension, or
        // ending in a bare dot, keeps the name from the container table.
        const std::string extension = std::filesystem::path(outputPath).extension().string();
        if (extension.size() > 1) {
            container = base::upper(extension.substr(1));
        }
    }

    // Ogg and Opus sources carry their tags on the sound stream.
    auto tags = keptTags(source->metadata);
    // The sound stream is asked only when the file level gave no kept tag at all; the two are not
    // merged.
    if (tags.empty() && audioStream >= 0) {
        tags = keptTags(source->streams[audioStream]->metadata);
    }
    if (keeps.tags) {
        kept.tags = std::move(tags);
        kept.video = streamTags(source, videoStream);
        kept.audio = streamTags(source, audioStream);
    } else if (!tags.empty()) {
        notes.push_back(container + " has no place for tags: " +
                        countOf(tags.size(), "tag", "tags") + " not kept");
    }

    // At most one note comes of the cover: a container without room for pictures is reported
    // first, and the picture's format matters only after that.
    if (const AVStream* cover = coverStream(source)) {
        const PictureFormat* picture = pictureFormat(cover->codecpar->codec_id);
        if (!keeps.cover) {
            notes.push_back(container +
                            " has no place for a cover picture: the cover was not kept");
        } else if (!picture) {
            const AVCodecDescriptor* codec = avcodec_descriptor_get(cover->codecpar->codec_id);
            notes.push_back(container + " has no place for a cover picture in " +
                            base::upper(codec ? codec->name : "this format") +
                            ": the cover was not kept");
        } else {
            KeptCover& out = kept.cover.emplace();
            out.codec = picture->codec;
            out.width = cover->codecpar->width;
            out.height = cover->codecpar->height;
            // The bytes are copied, so the kept cover does not depend on the demuxer staying open.
            out.data.assign(cover->attached_pic.data,
                            cover->attached_pic.data + cover->attached_pic.size);
            out.description = tagOf(cover->metadata, "title");
        }
    }

    if (source->nb_chapters > 0) {
        if (!keeps.chapters) {
            notes.push_back(container + " has no place for chapters: " +
                            countOf(source->nb_chapters, "chapter", "chapters") + " not kept");
        } else {
            // The output's timestamps count from the source's start.
            const int64_t origin = source->start_time != AV_NOPTS_VALUE ? source->start_time : 0;
            for (unsigned i = 0; i < source->nb_chapters; ++i) {
                const AVChapter* chapter = source->chapters[i];
                // The source's start is in microseconds and each chapter has its own time base, so
                // the shift is worked out per chapter. With a start of 500000 and a time base of
                // 1/1000 the shift is 500, and a chapter from 10500 to 20000 becomes 10000 to
                // 19500.
                const int64_t shift = av_rescale_q(origin, AV_TIME_BASE_Q, chapter->time_base);
                KeptChapter& out = kept.chapters.emplace_back();
                out.timeBase = chapter->time_base;
                // A chapter that begins before the source's start is cut to 0, and its end never
                // falls before its start: with a shift of 500, one from 0 to 400 becomes 0 to 0.
                out.start = std::max<int64_t>(0, chapter->start - shift);
                out.end = std::max(out.start, chapter->end - shift);
                out.title = tagOf(chapter->metadata, "title");
            }
        }
    }
    return kept;
}

AVStream* writeKeptMetadata(AVFormatContext* muxer, const KeptMetadata& kept, AVStream* video,
                            AVStream* audio, AVDictionary** muxerOptions) {
    const AVOutputFormat* format = muxer->oformat;
    // This is an option of the muxer, not a tag; setTag serves because options travel in the same
    // kind of dictionary. It takes effect only if the caller passes muxerOptions on when writing
    // the header.
    if (std::strcmp(format->name, "mp3") == 0) {
        // ID3v2.3: the version every player and file manager reads (FFmpeg writes 2.4).
        setTag(muxerOptions, "id3v2_version", "3");
    }
    // An Ogg or Opus output without a sound stream falls back to the container's own dictionary.
    AVDictionary** fileTags = tagsOnStreams(format) && audio ? &audio->metadata : &muxer->metadata;
    // The streams' own first: on Ogg's sound stream, the file's title is the one kept.
    writeStreamTags(video, kept.video);
    writeStreamTags(audio, kept.audio);
    for (const auto& [key, value] : kept.tags) {
        setTag(fileTags, key, value);
    }
    for (const KeptChapter& chapter : kept.chapters) {
        // The ids count from 1 in an empty muxer, and go on from the number of chapters already
        // there.
        addChapter(muxer, chapter, static_cast<int>(muxer->nb_chapters) + 1);
    }

    if (!kept.cover) {
        return nullptr;
    }
    const KeptCover& cover = *kept.cover;
    const PictureFormat* picture = pictureFormat(cover.codec);
    if (!picture) {
        return nullptr;
    }
    if (tagsOnStreams(format)) {
        if (audio) {
            setTag(&audio->metadata, "METADATA_BLOCK_PICTURE", pictureComment(cover));
        }
        return nullptr;
    }
    // The muxer owns the new stream and frees it with itself, so the throws below need no cleanup.
    AVStream* stream = avformat_new_stream(muxer, nullptr);
    if (!stream) {
        throw std::bad_alloc();
    }
    stream->codecpar->codec_id = cover.codec;
    if (isMatroska(format)) {
        // Matroska keeps it as an attachment, which its readers take for the cover.
        stream->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
        // The extradata belongs to the codec parameters, which free it with FFmpeg's allocator.
        // The zeroed padding is extra room that FFmpeg expects behind such data; extradata_size
        // leaves it out.
        stream->codecpar->extradata =
            static_cast<uint8_t*>(av_mallocz(cover.data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!stream->codecpar->extradata) {
            throw std::bad_alloc();
        }
        std::memcpy(stream->codecpar->extradata, cover.data.data(), cover.data.size());
        stream->codecpar->extradata_size = static_cast<int>(cover.data.size());
        setTag(&stream->metadata, "filename", picture->fileName);
        setTag(&stream->metadata, "mimetype", picture->mimeType);
        // The attachment goes out with the header, so null tells the caller that there is no cover
        // packet to write.
        return nullptr;
    }
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->width = cover.width;
    stream->codecpar->height = cover.height;
    stream->disposition = AV_DISPOSITION_ATTACHED_PIC;
    stream->time_base = AVRational{1, 90000};
    // ID3 and FLAC take the picture's kind from this tag.
    setTag(&stream->metadata, "comment", "Cover (front)");
    setTag(&stream->metadata, "title", cover.description);
    return stream;
}

// coverStream must be the stream writeKeptMetadata returned for this same muxer and cover, since
// its index is what ties the packet to the picture's parameters.
void writeCoverPacket(AVFormatContext* muxer, AVStream* coverStream, const KeptCover& cover) {
    Packet packet = makePacket();
    if (av_new_packet(packet.get(), static_cast<int>(cover.data.size())) < 0) {
        throw std::bad_alloc();
    }
    std::memcpy(packet->data, cover.data.data(), cover.data.size());
    packet->stream_index = coverStream->index;
    packet->flags |= AV_PKT_FLAG_KEY;
    // Zero is the same moment in every time base, so nothing needs rescaling even if the header
    // changed the stream's.
    packet->pts = 0;
    packet->dts = 0;
    // The first packet of the file, before any other is queued: written as it is.
    check(av_write_frame(muxer, packet.get()), "Writing the cover picture",
          "Writing the cover picture into the " + base::upper(muxer->oformat->name) +
              " container failed",
          Side::Output, MediaError::Output::Writing);
}

// Call it once the output is complete and closed, because a later write would set a new
// modification time. A failure is returned as a note and does not throw MediaError, so a finished
// conversion is not lost over its date.
std::string giveSourceDate(const std::string& source, const std::string& output) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(source, error);
    // The date is set only when reading it succeeded. Both steps report into the same error, so
    // one test below covers either failure.
    if (!error) {
        std::filesystem::last_write_time(output, time, error);
    }
    if (error) {
        return "The converted file could not be given the date of its source: " + error.message();
    }
    return {};
}

}  // namespace tavero::engine::ffmpeg
