// Loading the FFmpeg-backed engine from the program's folder.
//
// The engine lives in a loadable module (so that a missing FFmpeg library is reported by the
// program instead of by the dynamic loader). The module exports one C function, named by
// kEngineModuleEntry, that returns an EngineModule. EngineLibrary loads it once and is shared
// by the encoder and decoder components: once either has loaded it, both work.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "engine/engine.h"
#include "platform/platform.h"

namespace tavero::engine {

inline constexpr int kEngineModuleAbi = 1;
inline constexpr const char* kEngineModuleEntry = "tavero_engine_module";

// What the module provides. The created objects are owned by the caller; a null one means the
// object could not be made (no exception crosses the module's edge).
struct EngineModule {
    int abiVersion;
    TFFEncoder* (*createEncoder)(platform::EventLoop* loop);
    TFFDecoder* (*createDecoder)();
};

// The module's file name in the program folder ("libtavero_engine.so" on Linux).
std::string engineModuleFileName();

class EngineLibrary {
  public:
    EngineLibrary() = default;
    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    // Loads folder + engineModuleFileName(); true when it is (or already was) loaded.
    bool load(const std::string& folder);
    const EngineModule* module() const { return module_; }
    // Why the last load failed although the module is there, in the loader's words
    // ("/opt/tavero/libtavero_engine.so: file too short"), with the memory limit when one is set
    // (a low one keeps the libraries from being mapped); empty when the module or a library it
    // needs is missing, and after a load that succeeded.
    const std::string& loadFailure() const { return loadFailure_; }

  private:
    const EngineModule* module_ = nullptr;
    std::string loadFailure_;
};

// The reason given when the module is loaded but cannot make an encoder or decoder.
inline constexpr const char* kEngineNotStarted = "the media engine could not start";

// The encoder component as the program sees it: forwards to the module's encoder once loaded.
// Before that, AddTask and SetOutputFile fail and the rest does nothing, and lastErrorMessage
// says why the engine is not loaded (EngineLibrary::loadFailure, or kEngineNotStarted).
class ModuleEncoder : public TFFEncoder {
  public:
    ModuleEncoder(std::shared_ptr<EngineLibrary> library, platform::EventLoop& loop);
    ~ModuleEncoder() override;

    bool LoadAVLib(const std::string& APath) override;
    void ClearTasks() override;
    int AddTask(const std::string& AFileName, const TInputOptions& AOptions) override;
    bool SetOutputFile(int ATaskIndex, const std::string& AFileName,
                       const TOutputOptions& AOptions) override;
    void RemoveTask(int ATaskIndex) override;
    void Start(int AThreadCount) override;
    void Pause() override;
    void Resume() override;
    void Stop(bool AWaitForStop) override;
    std::string lastErrorMessage() override;
    std::vector<std::string> lastNotes() override;
    std::vector<std::string> lastErrorDetails() override;

  private:
    bool ensureImpl();
    std::string notLoadedReason() const;
    std::shared_ptr<EngineLibrary> library_;
    platform::EventLoop& loop_;
    std::unique_ptr<TFFEncoder> impl_;
};

// The decoder component likewise.
class ModuleDecoder : public TFFDecoder {
  public:
    explicit ModuleDecoder(std::shared_ptr<EngineLibrary> library);
    ~ModuleDecoder() override;

    bool LoadAVLib(const std::string& APath) override;
    bool LoadFile(const std::string& AFileName, const std::string& AFormatName) override;
    int StreamCount() override;
    bool IsVideoStream(int AStreamIndex) override;
    bool VideoStreamInfo(int AStreamIndex, TVideoStreamInfo& AInfo) override;
    TFileStreamInfo FileStreamInfo() override;
    std::string lastErrorMessage() override;

  private:
    bool ensureImpl();
    std::string notLoadedReason() const;
    std::shared_ptr<EngineLibrary> library_;
    std::unique_ptr<TFFDecoder> impl_;
};

}  // namespace tavero::engine
