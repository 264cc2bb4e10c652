/*
 * Wraps a libavfilter graph that turns decoded frames into what an output plan asks for. forVideo
 * and forAudio describe the first frame to a source filter, assemble the conversion steps as text
 * and let build wire source, steps and sink together. Frames then enter through push and leave
 * through pull, and close ends the input so that pull can drain the rest. The graph is configured
 * for the first frame's properties, which the chain remembers so that accepts can compare later
 * frames with them.
 */
#include "engine/ffmpeg/filter_chain.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>
#include <functional>
#include <vector>

namespace tavero::engine::ffmpeg {

namespace {

std::string rational(AVRational q) {
    return std::to_string(q.num) + "/" + std::to_string(q.den);
}

// A layout without a channel order carries just a count, so FFmpeg's default for that count stands
// in: 2 channels give "stereo".
std::string layoutText(const AVChannelLayout& layout) {
    char text[128] = {};
    AVChannelLayout known{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&known, layout.nb_channels);
    } else {
        check(av_channel_layout_copy(&known, &layout), "Channel layout");
    }
    av_channel_layout_describe(&known, text, sizeof(text));
    // A copied custom layout owns an allocated channel map, so the copy has to be released.
    av_channel_layout_uninit(&known);
    return text;
}

// No parts give an empty text, which build takes as a direct link.
std::string join(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) {
            text += ',';
        }
        text += part;
    }
    return text;
}

struct InOutDeleter {
    void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};
using InOut = std::unique_ptr<AVFilterInOut, InOutDeleter>;

}  // namespace

void FilterChain::build(const char* source, const std::string& sourceArgs,
                        const std::string& filters, const char* sink,
                        const std::function<void(AVFilterContext*)>& constrainSink) {
    // The graph owns its filter contexts: source_ and sink_ point into it and become invalid when
    // it is freed.
    graph_.reset(avfilter_graph_alloc());
    if (!graph_) {
        throw std::bad_alloc();
    }
    // The converter's default scaler.
    graph_->scale_sws_opts = av_strdup("flags=bicubic");
    check(avfilter_graph_create_filter(&source_, avfilter_get_by_name(source), "in",
                                       sourceArgs.c_str(), nullptr, graph_.get()),
          "Filter input", failureSubject(), Side::Output);
    // Allocated here but initialised further down, because constrainSink has to set the accepted
    // formats in between.
    sink_ = avfilter_graph_alloc_filter(graph_.get(), avfilter_get_by_name(sink), "out");
    if (!sink_) {
        throw std::bad_alloc();
    }
    constrainSink(sink_);
    check(avfilter_init_str(sink_, nullptr), "Filter output", failureSubject(), Side::Output);

    if (filters.empty()) {
        check(avfilter_link(source_, 0, sink_, 0), "Filter link", failureSubject(), Side::Output);
    } else {
        InOut outputs(avfilter_inout_alloc());
        InOut inputs(avfilter_inout_alloc());
        if (!outputs || !inputs) {
            throw std::bad_alloc();
        }
        // The names are seen from the filter text: its open input "in" is fed by the source's
        // output, and its open output "out" runs into the sink.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        // The parser rewrites both pointers to whatever stays unlinked, so the smart pointers give
        // up ownership first. Both lists are freed before ret is checked, so that a failed parse
        // does not leak them.
        AVFilterInOut* in = inputs.release();
        AVFilterInOut* out = outputs.release();
        const int ret = avfilter_graph_parse_ptr(graph_.get(), filters.c_str(), &in, &out, nullptr);
        avfilter_inout_free(&in);
        avfilter_inout_free(&out);
        check(ret, "Filters " + filters, failureSubject(), Side::Output);
    }
    // Negotiates formats over the finished links and inserts converters where neighbours disagree,
    // so it has to follow the linking and precede the first frame.
    check(avfilter_graph_config(graph_.get(), nullptr), "Filters", failureSubject(), Side::Output);
}

FilterChain FilterChain::forVideo(const AVFrame& first, AVRational timeBase, const VideoPlan& plan,
                                  AVRational sourceRate, const UprightTurn& turn) {
    FilterChain chain;
    chain.video_ = true;
    chain.width_ = first.width;
    chain.height_ = first.height;
    chain.format_ = first.format;

    // 0/1 is FFmpeg's way of saying that the pixel shape is unknown.
    const AVRational sar =
        first.sample_aspect_ratio.num > 0 ? first.sample_aspect_ratio : AVRational{0, 1};
    const std::string args = "video_size=" + std::to_string(first.width) + "x" +
                             std::to_string(first.height) +
                             ":pix_fmt=" + std::to_string(first.format) +
                             ":time_base=" + rational(timeBase) + ":pixel_aspect=" + rational(sar);

    const std::string fps = "fps=fps=" + rational(plan.frameRate);
    // The picture steps: turning upright, then cutting or scaling the turned picture.
    std::vector<std::string> picture;
    if (!turn.filters.empty()) {
        picture.push_back(turn.filters);
    }
    // The plan is compared with the picture after turning: a 1920x1080 frame with swapped axes
    // counts as 1080x1920.
    const int shownWidth = turn.swapsAxes ? first.height : first.width;
    const int shownHeight = turn.swapsAxes ? first.width : first.height;
    // Cropping is tested before scaling, so an odd size loses its edge without being resampled:
    // 1921x1080 planned as 1920x1080 gives crop=1920:1080:0:0. A picture already at the planned
    // size gets neither step.
    if (shownWidth == plan.cropFromWidth && shownHeight == plan.cropFromHeight) {
        // The last column and/or line are cut off (VideoPlan::cropFromWidth).
        picture.push_back("crop=" + std::to_string(plan.width) + ":" + std::to_string(plan.height) +
                          ":0:0");
    } else if (shownWidth != plan.width || shownHeight != plan.height) {
        picture.push_back("scale=" + std::to_string(plan.width) + ":" +
                          std::to_string(plan.height) + ":flags=bicubic");
    }
    // Dropping frames before turning and scaling saves work; repeating them afterwards does too.
    std::vector<std::string> steps;
    // Pictures that keep their own timestamps (VideoPlan::timeBase) are neither dropped nor
    // repeated.
    const bool constantRate = plan.timeBase.num <= 0;
    // From 50 to 25 fps the fps step comes first, so dropped pictures are never scaled; from 25 to
    // 50 it comes last, so each picture is scaled once. An unknown source rate counts as not
    // repeating.
    const bool repeats = sourceRate.num > 0 && av_cmp_q(plan.frameRate, sourceRate) > 0;
    if (constantRate && !repeats) {
        steps.push_back(fps);
    }
    steps.insert(steps.end(), picture.begin(), picture.end());
    if (constantRate && repeats) {
        steps.push_back(fps);
    }
    // With a single format on offer, negotiation has to end in the plan's pixel format. The
    // closing AV_PIX_FMT_NONE marks the end of the list.
    const AVPixelFormat formats[] = {plan.pixFmt, AV_PIX_FMT_NONE};
    chain.build("buffer", args, join(steps), "buffersink", [&](AVFilterContext* sink) {
        check(
            av_opt_set_int_list(sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN),
            "Pixel format", chain.failureSubject(), Side::Output);
    });
    return chain;
}

FilterChain FilterChain::forAudio(const AVFrame& first, const AudioPlan& plan, int frameSize) {
    FilterChain chain;
    chain.video_ = false;
    chain.sampleRate_ = first.sample_rate;
    chain.format_ = first.format;
    chain.channels_ = first.ch_layout.nb_channels;

    const char* formatName = av_get_sample_fmt_name(static_cast<AVSampleFormat>(first.format));
    // The time base is one sample, so timestamps of pushed frames have to count samples at the
    // input rate.
    const std::string args = "time_base=1/" + std::to_string(first.sample_rate) +
                             ":sample_rate=" + std::to_string(first.sample_rate) +
                             ":sample_fmt=" + (formatName ? formatName : "") +
                             ":channel_layout=" + layoutText(first.ch_layout);
    std::vector<std::string> steps;
    // Tests whether a volume is present, not its value: 0 still adds a step, volume=0.000000,
    // which mutes the sound.
    if (plan.volume) {
        char volume[64];
        std::snprintf(volume, sizeof(volume), "volume=%.6f", *plan.volume);
        steps.emplace_back(volume);
    }
    if (first.sample_rate != plan.sampleRate) {
        steps.push_back("aresample=" + std::to_string(plan.sampleRate));
    }
    // Sample format and channel layout get no step of their own; these sink limits make
    // negotiation insert the conversion.
    const AVSampleFormat formats[] = {plan.sampleFmt, AV_SAMPLE_FMT_NONE};
    const int rates[] = {plan.sampleRate, -1};
    const std::string layout = layoutText(plan.layout);
    chain.build("abuffer", args, join(steps), "abuffersink", [&](AVFilterContext* sink) {
        check(av_opt_set_int_list(sink, "sample_fmts", formats, AV_SAMPLE_FMT_NONE,
                                  AV_OPT_SEARCH_CHILDREN),
              "Sample format", chain.failureSubject(), Side::Output);
        check(av_opt_set_int_list(sink, "sample_rates", rates, -1, AV_OPT_SEARCH_CHILDREN),
              "Sample rate", chain.failureSubject(), Side::Output);
        check(av_opt_set(sink, "ch_layouts", layout.c_str(), AV_OPT_SEARCH_CHILDREN),
              "Channel layout", chain.failureSubject(), Side::Output);
    });
    // Makes the sink regroup samples into frames of exactly this size, except that the last may be
    // shorter. It acts on the sink's input link, so it has to come after build.
    if (frameSize > 0) {
        av_buffersink_set_frame_size(chain.sink_, static_cast<unsigned>(frameSize));
    }
    return chain;
}

bool FilterChain::accepts(const AVFrame& frame) const {
    if (video_) {
        return frame.width == width_ && frame.height == height_ && frame.format == format_;
    }
    return frame.sample_rate == sampleRate_ && frame.format == format_ &&
           frame.ch_layout.nb_channels == channels_;
}

// Without the keep-reference flag the source takes over a reference-counted frame's data and
// leaves the frame blank; a caller that still needs the picture or sound has to hold its own
// reference.
void FilterChain::push(AVFrame* frame) {
    if (const int ret = av_buffersrc_add_frame_flags(source_, frame, 0); ret < 0) {
        check(ret, "Filtering", failureSubject(), Side::Output);
    }
}

// pts is the end time in the source's time base, from which the fps filter can tell how long the
// last picture lasts. The push flag runs the graph at once.
void FilterChain::close(int64_t pts) {
    check(av_buffersrc_close(source_, pts, AV_BUFFERSRC_FLAG_PUSH), "Filtering", failureSubject(),
          Side::Output);
}

// False means either that more input is needed or, after close, that everything has been drained,
// so callers can pull until false in both phases.
bool FilterChain::pull(AVFrame* out) {
    const int ret = av_buffersink_get_frame(sink_, out);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
        return false;
    }
    if (ret < 0) {
        check(ret, "Filtering", failureSubject(), Side::Output);
    }
    return true;
}

std::string FilterChain::failureSubject() const {
    return video_ ? "The picture conversion failed" : "The sound conversion failed";
}

// Filters can change the time base: when fps=25/1 is the last step to set it, pulled timestamps
// count in 1/25 s, whatever the source used.
AVRational FilterChain::outputTimeBase() const {
    return av_buffersink_get_time_base(sink_);
}

}  // namespace tavero::engine::ffmpeg
