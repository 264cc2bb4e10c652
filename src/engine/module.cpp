#include "engine/module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstring>

namespace tavero::engine {

namespace {

void* openLibrary(const std::string& path) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void* findSymbol(void* handle, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

void closeLibrary(void* handle) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

// What the program may use of memory when a limit is set ("; this program may use at most 195 MB
// of memory (ulimit -v)"), to follow the loader's words: under a low limit the libraries cannot be
// mapped, which the loader words as a failure to map. Empty without a limit.
std::string memoryLimitNote() {
#if defined(_WIN32)
    return {};
#else
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return {};
    }
    return "; this program may use at most " + std::to_string(limit.rlim_cur / (1024 * 1024)) +
           " MB of memory (ulimit -v)";
#endif
}

// Why opening `path` failed, right after the failure: empty when the module or a library it needs
// is not there at all, the loader's reason otherwise.
std::string whyNotOpened(const std::string& path) {
#if defined(_WIN32)
    const DWORD error = GetLastError();
    if (error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
        error == ERROR_PATH_NOT_FOUND) {
        return {};
    }
    return path + ": the system could not load it (error " + std::to_string(error) + ")";
#else
    const char* said = dlerror();
    const std::string reason = said ? said : "";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return {};
    }
    // A library that is not found anywhere: "libavcodec.so.59: cannot open shared object file:
    // No such file or directory", the last part being the system's words for ENOENT in the
    // language of the moment, which strerror gives alike.
    const std::string notFound = std::string(": ") + std::strerror(ENOENT);
    if (reason.size() >= notFound.size() &&
        reason.compare(reason.size() - notFound.size(), notFound.size(), notFound) == 0) {
        return {};
    }
    return (reason.empty() ? path + ": the loader gave no reason" : reason) + memoryLimitNote();
#endif
}

}  // namespace

std::string engineModuleFileName() {
    return TAVERO_ENGINE_MODULE_NAME;
}

bool EngineLibrary::load(const std::string& folder) {
    if (module_) {
        return true;
    }
    const std::string path = folder + engineModuleFileName();
    loadFailure_.clear();
    void* handle = openLibrary(path);
    if (!handle) {
        loadFailure_ = whyNotOpened(path);
        return false;
    }
    using Entry = const EngineModule* (*)();
    auto entry = reinterpret_cast<Entry>(findSymbol(handle, kEngineModuleEntry));
    const EngineModule* module = entry ? entry() : nullptr;
    if (!module || module->abiVersion != kEngineModuleAbi || !module->createEncoder ||
        !module->createDecoder) {
        closeLibrary(handle);
        loadFailure_ = path + (module ? ": the media engine is of another version of Tavero"
                                      : ": the file is not Tavero's media engine");
        return false;
    }
    // The handle is never closed: the module's code may still be referenced by objects that
    // outlive this library during shutdown (thread-local destructors, FFmpeg's static state), so
    // it stays mapped until the process ends.
    module_ = module;
    return true;
}

ModuleEncoder::ModuleEncoder(std::shared_ptr<EngineLibrary> library, platform::EventLoop& loop)
    : library_(std::move(library)), loop_(loop) {}

ModuleEncoder::~ModuleEncoder() = default;

bool ModuleEncoder::ensureImpl() {
    if (impl_) {
        return true;
    }
    if (!library_->module()) {
        return false;
    }
    impl_.reset(library_->module()->createEncoder(&loop_));
    if (!impl_) {
        return false;
    }
    impl_->OnProgress = [this](TFFEncoder*, const TProgressInfo* info) {
        if (OnProgress) {
            OnProgress(this, info);
        }
    };
    impl_->OnTerminate = [this](TFFEncoder*, const TTerminateInfo& info) {
        if (OnTerminate) {
            OnTerminate(this, info);
        }
    };
    return true;
}

bool ModuleEncoder::LoadAVLib(const std::string& APath) {
    return library_->load(APath) && ensureImpl() && impl_->LoadAVLib(APath);
}

void ModuleEncoder::ClearTasks() {
    if (ensureImpl()) {
        impl_->ClearTasks();
    }
}

int ModuleEncoder::AddTask(const std::string& AFileName, const TInputOptions& AOptions) {
    return ensureImpl() ? impl_->AddTask(AFileName, AOptions) : -1;
}

bool ModuleEncoder::SetOutputFile(int ATaskIndex, const std::string& AFileName,
                                  const TOutputOptions& AOptions) {
    return ensureImpl() && impl_->SetOutputFile(ATaskIndex, AFileName, AOptions);
}

void ModuleEncoder::RemoveTask(int ATaskIndex) {
    if (ensureImpl()) {
        impl_->RemoveTask(ATaskIndex);
    }
}

void ModuleEncoder::Start(int AThreadCount) {
    if (!ensureImpl()) {
        throw EngineError("The media engine is not loaded.");
    }
    impl_->Start(AThreadCount);
}

void ModuleEncoder::Pause() {
    if (ensureImpl()) {
        impl_->Pause();
    }
}

void ModuleEncoder::Resume() {
    if (ensureImpl()) {
        impl_->Resume();
    }
}

void ModuleEncoder::Stop(bool AWaitForStop) {
    if (ensureImpl()) {
        impl_->Stop(AWaitForStop);
    }
}

std::string ModuleEncoder::notLoadedReason() const {
    return library_->module() ? std::string(kEngineNotStarted) : library_->loadFailure();
}

std::string ModuleEncoder::lastErrorMessage() {
    return ensureImpl() ? impl_->lastErrorMessage() : notLoadedReason();
}

std::vector<std::string> ModuleEncoder::lastNotes() {
    return ensureImpl() ? impl_->lastNotes() : std::vector<std::string>();
}

std::vector<std::string> ModuleEncoder::lastErrorDetails() {
    return ensureImpl() ? impl_->lastErrorDetails() : std::vector<std::string>();
}

ModuleDecoder::ModuleDecoder(std::shared_ptr<EngineLibrary> library)
    : library_(std::move(library)) {}

ModuleDecoder::~ModuleDecoder() = default;

bool ModuleDecoder::ensureImpl() {
    if (!impl_ && library_->module()) {
        impl_.reset(library_->module()->createDecoder());
    }
    return impl_ != nullptr;
}

bool ModuleDecoder::LoadAVLib(const std::string& APath) {
    return library_->load(APath) && ensureImpl() && impl_->LoadAVLib(APath);
}

bool ModuleDecoder::LoadFile(const std::string& AFileName, const std::string& AFormatName) {
    return ensureImpl() && impl_->LoadFile(AFileName, AFormatName);
}

int ModuleDecoder::StreamCount() {
    return ensureImpl() ? impl_->StreamCount() : 0;
}

bool ModuleDecoder::IsVideoStream(int AStreamIndex) {
    return ensureImpl() && impl_->IsVideoStream(AStreamIndex);
}

bool ModuleDecoder::VideoStreamInfo(int AStreamIndex, TVideoStreamInfo& AInfo) {
    AInfo = TVideoStreamInfo{};
    return ensureImpl() && impl_->VideoStreamInfo(AStreamIndex, AInfo);
}

TFileStreamInfo ModuleDecoder::FileStreamInfo() {
    return ensureImpl() ? impl_->FileStreamInfo() : TFileStreamInfo{};
}

std::string ModuleDecoder::notLoadedReason() const {
    return library_->module() ? std::string(kEngineNotStarted) : library_->loadFailure();
}

std::string ModuleDecoder::lastErrorMessage() {
    return ensureImpl() ? impl_->lastErrorMessage() : notLoadedReason();
}

}  // namespace tavero::engine
