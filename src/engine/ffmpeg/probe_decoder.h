// The decoder component: answers what the source list shows about a file (streams, picture size,
// frame rate, duration). Probing reads the container's header and, only when the header leaves
// an answer open, a short stretch of the streams.
//
// Threads: one object is used by one thread at a time. Failure: nothing here throws. LoadFile
// catches what opening the file throws (media_error.h) and keeps its reason for
// lastErrorMessage(); the queries answer from the loaded file, or as for no file.
#pragma once

#include <string>

#include "engine/engine.h"
#include "engine/ffmpeg/av_handles.h"

namespace tavero::engine::ffmpeg {

class ProbeDecoder : public TFFDecoder {
  public:
    ProbeDecoder();

    bool LoadAVLib(const std::string& APath) override;
    bool LoadFile(const std::string& AFileName, const std::string& AFormatName) override;
    int StreamCount() override;
    bool IsVideoStream(int AStreamIndex) override;
    bool VideoStreamInfo(int AStreamIndex, TVideoStreamInfo& AInfo) override;
    TFileStreamInfo FileStreamInfo() override;
    std::string lastErrorMessage() override;

  private:
    const AVStream* stream(int index) const;
    InputContext file_;
    std::string lastError_;
};

}  // namespace tavero::engine::ffmpeg
