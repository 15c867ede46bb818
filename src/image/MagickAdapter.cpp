#include "image/MagickAdapter.h"

#include <Magick++.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace pictavo::magick {
namespace fs = std::filesystem;
namespace {

std::once_flag g_initOnce;
std::string g_runFolder;
int g_runLockFd = -1;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return text;
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
    return Upper(text).find(Upper(part)) != std::string::npos;
}

// --- the run's private temporary folder ------------------------------------------------

void RemoveRunFolder() {
    if (g_runFolder.empty())
        return;
    std::error_code ec;
    fs::remove_all(g_runFolder, ec);
}

// A run folder whose lock nobody holds belongs to a run that has ended.
void RemoveStaleRunFolders(const fs::path& base) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("run-", 0) != 0 || !entry.is_directory(ec) || entry.is_symlink(ec))
            continue;
        const int fd = ::open((entry.path() / ".lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        bool stale = fd < 0;
        if (fd >= 0) {
            stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            ::close(fd);
        }
        if (stale)
            fs::remove_all(entry.path(), ec);
    }
}

void MakeRunFolder(const std::string& cacheFolder) {
    std::error_code ec;
    fs::path base = cacheFolder.empty()
                        ? fs::temp_directory_path(ec) / ("pictavo-magick-" + std::to_string(::getuid()))
                        : fs::path(cacheFolder);
    fs::create_directories(base, ec);
    if (cacheFolder.empty())
        fs::permissions(base, fs::perms::owner_all, ec);
    RemoveStaleRunFolders(base);
    std::string pattern = (base / "run-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return;  // ImageMagick falls back to the system temporary folder
    g_runFolder = pattern;
    g_runLockFd = ::open((fs::path(g_runFolder) / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (g_runLockFd >= 0)
        ::flock(g_runLockFd, LOCK_EX | LOCK_NB);
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    MagickCore::SetImageRegistry(MagickCore::StringRegistryType, "temporary-path", g_runFolder.c_str(), exception);
    MagickCore::DestroyExceptionInfo(exception);
    std::atexit(RemoveRunFolder);
}

void EnsureInitialized() {
    Initialize({}, {}, 1);
}

// --- texts and codes ---------------------------------------------------------------------

// "client: reason `file' @ error/x.c/F/1" -> "reason `file'".
std::string CleanText(const std::string& what) {
    std::string text = what;
    const auto at = text.rfind(" @ ");
    if (at != std::string::npos)
        text.erase(at);
    const char* client = MagickCore::GetClientName();
    if (client != nullptr && *client != '\0') {
        const std::string prefix = std::string(client) + ": ";
        if (text.rfind(prefix, 0) == 0)
            text.erase(0, prefix.size());
    }
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

ImgStatus FromException(const Magick::Exception& e, ImgError fallback) {
    const std::string text = CleanText(e.what());
    if (dynamic_cast<const Magick::ErrorResourceLimit*>(&e) != nullptr ||
        dynamic_cast<const Magick::ErrorCache*>(&e) != nullptr)
        return ImgStatus::Fail(ImgError::TooLarge, text);
    if (dynamic_cast<const Magick::ErrorMissingDelegate*>(&e) != nullptr ||
        dynamic_cast<const Magick::ErrorDelegate*>(&e) != nullptr ||
        dynamic_cast<const Magick::ErrorPolicy*>(&e) != nullptr ||
        dynamic_cast<const Magick::ErrorModule*>(&e) != nullptr)
        return ImgStatus::Fail(ImgError::Unsupported, text);
    if (fallback != ImgError::WriteFailed && dynamic_cast<const Magick::ErrorFileOpen*>(&e) != nullptr)
        return ImgStatus::Fail(ImgError::NotFound, text);
    if (fallback != ImgError::WriteFailed && (dynamic_cast<const Magick::ErrorCorruptImage*>(&e) != nullptr ||
                                              dynamic_cast<const Magick::ErrorCoder*>(&e) != nullptr))
        return ImgStatus::Fail(ImgError::Damaged, text);
    return ImgStatus::Fail(fallback, text);
}

// Warnings that mean pixels are missing: the decoder filled the rest with grey.
bool IsTruncation(const Magick::Warning& w) {
    const std::string text = w.what();
    return ContainsNoCase(text, "premature end") || ContainsNoCase(text, "unexpected end") ||
           ContainsNoCase(text, "insufficient image data") || ContainsNoCase(text, "truncat");
}

// --- progress ----------------------------------------------------------------------------

struct MonitorContext {
    const ProgressFn* fn = nullptr;
    std::atomic<bool> stopped{false};
};

MagickCore::MagickBooleanType OnMagickProgress(const char* tag, const MagickCore::MagickOffsetType offset,
                                               const MagickCore::MagickSizeType extent, void* data) {
    auto* context = static_cast<MonitorContext*>(data);
    if (context == nullptr || context->fn == nullptr || !*context->fn)
        return MagickCore::MagickTrue;
    if (context->stopped.load())
        return MagickCore::MagickFalse;
    if (!(*context->fn)(tag != nullptr ? tag : "", static_cast<std::int64_t>(offset),
                        static_cast<std::int64_t>(extent))) {
        context->stopped.store(true);
        return MagickCore::MagickFalse;
    }
    return MagickCore::MagickTrue;
}

// Installs the monitor on one image for one operation and takes it off again, also from the
// image the operation produced (a copy inherits its source's monitor). The image is unshared
// first so that no other copy keeps a pointer to this scope's context.
class MonitorScope {
public:
    MonitorScope(Magick::Image& image, const ProgressFn* fn) : image_(image) {
        context_.fn = fn;
        if (fn == nullptr)
            return;
        image_.modifyImage();
        MagickCore::SetImageProgressMonitor(image_.image(), OnMagickProgress, &context_);
    }
    ~MonitorScope() {
        if (context_.fn != nullptr && image_.image() != nullptr)
            MagickCore::SetImageProgressMonitor(image_.image(), nullptr, nullptr);
    }
    MonitorScope(const MonitorScope&) = delete;
    MonitorScope& operator=(const MonitorScope&) = delete;

    bool Stopped() const { return context_.stopped.load(); }

private:
    Magick::Image& image_;
    MonitorContext context_;
};

// --- coders ------------------------------------------------------------------------------

bool ProgramOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The coder ImageMagick would pick for the file (extension and magic bytes), found without
// running any coder.
ImgStatus DetectCoder(const std::string& path, std::string& coder) {
    if (path.size() >= MaxTextExtent - 1)
        return ImgStatus::Fail(ImgError::NotFound, "路径过长");
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(path), ec))
        return ImgStatus::Fail(ImgError::NotFound, path);
    MagickCore::ImageInfo* info = MagickCore::AcquireImageInfo();
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    MagickCore::CopyMagickString(info->filename, path.c_str(), MaxTextExtent);
    MagickCore::SetImageInfo(info, 0, exception);
    coder = Upper(info->magick);
    MagickCore::DestroyExceptionInfo(exception);
    MagickCore::DestroyImageInfo(info);
    if (coder.empty())
        return ImgStatus::Fail(ImgError::Unsupported, path);
    return ImgStatus::Ok();
}

ImgStatus CheckReadable(const std::string& coder) {
    const FormatSupport support = SupportOf(coder);
    if (!support.canRead)
        return ImgStatus::Fail(ImgError::Unsupported, coder + "（" + support.readProblem + "）");
    return ImgStatus::Ok();
}

bool TurnsSideways(MagickCore::OrientationType orientation) {
    return orientation == MagickCore::LeftTopOrientation || orientation == MagickCore::RightTopOrientation ||
           orientation == MagickCore::RightBottomOrientation || orientation == MagickCore::LeftBottomOrientation;
}

// Decodes the first frame; warnings that do not mean lost pixels are let through.
ImgStatus ReadFirstFrame(Magick::Image& image, const std::string& path, const ProgressFn* progress) {
    MonitorContext context;
    context.fn = progress;
    image.subRange(1);
    if (progress != nullptr)
        MagickCore::SetImageInfoProgressMonitor(image.imageInfo(), OnMagickProgress, &context);
    ImgStatus status;
    try {
        image.read(path);
    } catch (const Magick::Warning& w) {
        if (IsTruncation(w))
            status = ImgStatus::Fail(ImgError::Damaged, CleanText(w.what()));
    } catch (const Magick::Exception& e) {
        status = FromException(e, ImgError::Damaged);
    } catch (const std::exception& e) {
        status = ImgStatus::Fail(ImgError::Internal, e.what());
    }
    MagickCore::SetImageInfoProgressMonitor(image.imageInfo(), nullptr, nullptr);
    if (image.image() != nullptr)
        MagickCore::SetImageProgressMonitor(image.image(), nullptr, nullptr);
    if (context.stopped.load())
        return ImgStatus::Fail(ImgError::Cancelled);
    if (status.ok() && (image.columns() == 0 || image.rows() == 0))
        return ImgStatus::Fail(ImgError::Damaged, path);
    return status;
}

const std::set<std::string>& TransparentFormats() {
    static const std::set<std::string> formats = {
        "AAI", "AVS", "DDS", "EXR", "GIF", "J2C", "J2K", "JP2", "MIFF", "MNG", "MPC", "PAM",  "PNG", "PNG8",
        "PNG32", "PNG64", "PSB", "PSD", "PTIF", "SGI", "TGA", "TIF", "TIFF", "VIFF", "WEBP", "XPM", "ICO", "CUR"};
    return formats;
}

} // namespace

// --- process set-up ----------------------------------------------------------------------

void Initialize(const std::string& programPath, const std::string& cacheFolder, int poolWorkers) {
    std::call_once(g_initOnce, [&] {
        Magick::InitializeMagick(programPath.empty() ? nullptr : programPath.c_str());
        // Pictures need tens of MiB of pixel cache each; keeping that memory in the heap
        // between pictures saves the page faults of fresh mappings (several times the
        // encoding time of a photo). ReleaseFreeMemory gives it back after a batch.
        ::mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
        ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
        MakeRunFolder(cacheFolder);
    });
    // Several pool workers already use the cores; ImageMagick's own threads would fight them.
    if (poolWorkers > 1)
        MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, 1);
}

std::string TemporaryFolder() {
    return g_runFolder;
}

void ReleaseFreeMemory() {
    ::malloc_trim(0);
}

FormatSupport SupportOf(const std::string& formatName) {
    EnsureInitialized();
    const std::string name = Upper(formatName);
    FormatSupport support;
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    const MagickCore::MagickInfo* info = name.empty() ? nullptr : MagickCore::GetMagickInfo(name.c_str(), exception);
    MagickCore::DestroyExceptionInfo(exception);
    if (info == nullptr) {
        support.readProblem = support.writeProblem = "本机的 ImageMagick 没有该格式的编解码器";
        return support;
    }
    support.canRead = info->decoder != nullptr;
    support.canWrite = info->encoder != nullptr;
    if (!support.canRead)
        support.readProblem = "ImageMagick 只能写出该格式";
    if (!support.canWrite)
        support.writeProblem = "ImageMagick 只能读取该格式";
    const std::string module = info->magick_module != nullptr ? Upper(info->magick_module) : std::string();
    if (module == "MAT") {
        // Debian's mat coder lacks GetMagickUTCTime: calling its writer ends the process.
        support.canWrite = false;
        support.writeProblem = "本机 ImageMagick 的 MAT 编码器已损坏";
    }
    if (module == "SVG") {
        // Without a tracing program the SVG writer reports success and writes nothing.
        support.canWrite = false;
        support.writeProblem = "本机 ImageMagick 无法写出 SVG";
    }
    if (module == "MPC") {
        // A persistent cache is a header plus a pixel file beside it; one output file cannot hold it.
        support.canWrite = false;
        support.writeProblem = "MPC 由两个文件组成，无法写成单个文件";
    }
    if (module == "DNG" && !ProgramOnPath("ufraw-batch")) {
        support.canRead = false;
        support.readProblem = "缺少相机 RAW 解码程序 ufraw-batch";
    }
    if (support.canRead && !MagickCore::IsRightsAuthorized(MagickCore::CoderPolicyDomain,
                                                           MagickCore::ReadPolicyRights, name.c_str())) {
        support.canRead = false;
        support.readProblem = "系统的 ImageMagick 安全策略禁止读取该格式";
    }
    if (support.canWrite && !MagickCore::IsRightsAuthorized(MagickCore::CoderPolicyDomain,
                                                            MagickCore::WritePolicyRights, name.c_str())) {
        support.canWrite = false;
        support.writeProblem = "系统的 ImageMagick 安全策略禁止写出该格式";
    }
    return support;
}

ImgStatus Ping(const std::string& path, PingInfo& info) {
    EnsureInitialized();
    std::string coder;
    ImgStatus status = DetectCoder(path, coder);
    if (status.ok())
        status = CheckReadable(coder);
    if (!status.ok())
        return status;
    Magick::Image image;
    image.subRange(1);
    try {
        image.ping(path);
    } catch (const Magick::Warning&) {
    } catch (const Magick::Exception& e) {
        if (coder != "MAT")
            return FromException(e, ImgError::Damaged);
        // The MAT reader fails every ping; only a full read gives the size.
        image = Magick::Image();
        status = ReadFirstFrame(image, path, nullptr);
        if (!status.ok())
            return status;
    }
    if (image.columns() == 0 || image.rows() == 0)
        return ImgStatus::Fail(ImgError::Damaged, path);
    const bool sideways = TurnsSideways(image.orientation());
    info.width = static_cast<unsigned>(sideways ? image.rows() : image.columns());
    info.height = static_cast<unsigned>(sideways ? image.columns() : image.rows());
    info.coder = coder;
    return ImgStatus::Ok();
}

// --- Picture -----------------------------------------------------------------------------

struct Picture::Impl {
    Magick::Image image;
    std::string coder;
};

Picture::Picture() : impl_(std::make_unique<Impl>()) {}
Picture::~Picture() = default;
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;

ImgStatus Picture::Read(const std::string& path, const ProgressFn* progress) {
    EnsureInitialized();
    impl_ = std::make_unique<Impl>();
    std::string coder;
    ImgStatus status = DetectCoder(path, coder);
    if (status.ok())
        status = CheckReadable(coder);
    if (!status.ok())
        return status;
    Magick::Image image;
    status = ReadFirstFrame(image, path, progress);
    if (!status.ok())
        return status;
    try {
        const MagickCore::OrientationType orientation = image.orientation();
        if (orientation != MagickCore::UndefinedOrientation && orientation != MagickCore::TopLeftOrientation)
            image.autoOrient();  // turns the pixels and sets the tag to top-left
    } catch (const Magick::Exception& e) {
        return FromException(e, ImgError::Internal);
    }
    impl_->image = image;
    impl_->coder = coder;
    return ImgStatus::Ok();
}

bool Picture::Empty() const {
    return impl_->coder.empty();
}

unsigned Picture::Width() const {
    return Empty() ? 0 : static_cast<unsigned>(impl_->image.columns());
}

unsigned Picture::Height() const {
    return Empty() ? 0 : static_cast<unsigned>(impl_->image.rows());
}

const std::string& Picture::Coder() const {
    return impl_->coder;
}

void Picture::StripMetadata() {
    if (Empty())
        return;
    try {
        const Magick::Blob icc = impl_->image.iccColorProfile();
        impl_->image.strip();
        if (icc.length() > 0)
            impl_->image.iccColorProfile(icc);
    } catch (const Magick::Exception&) {
        // Metadata that cannot be removed stays; the pixels are unaffected.
    }
}

bool Picture::HasAlpha() const {
    return !Empty() && impl_->image.matte();
}

void Picture::FlattenOntoWhite() {
    if (!HasAlpha())
        return;
    try {
        impl_->image.backgroundColor(Magick::Color("white"));
        impl_->image.alphaChannel(MagickCore::RemoveAlphaChannel);
        impl_->image.matte(false);
    } catch (const Magick::Exception&) {
    }
}

ImgStatus Picture::Resize(unsigned width, unsigned height, const ProgressFn* progress) {
    if (Empty())
        return ImgStatus::Fail(ImgError::NotLoaded);
    if (width == 0 || height == 0)
        return ImgStatus::Fail(ImgError::Internal, "尺寸为 0");
    Magick::Geometry size(width, height);
    size.aspect(true);  // exactly width x height
    ImgStatus status;
    bool stopped = false;
    {
        MonitorScope scope(impl_->image, progress);
        try {
            impl_->image.resize(size);
        } catch (const Magick::Warning&) {
        } catch (const Magick::Exception& e) {
            status = FromException(e, ImgError::Internal);
        }
        stopped = scope.Stopped();
    }
    if (stopped)
        return ImgStatus::Fail(ImgError::Cancelled);
    return status;
}

Picture Picture::Clone() const {
    Picture copy;
    copy.impl_->image = impl_->image;
    copy.impl_->coder = impl_->coder;
    return copy;
}

ImgStatus Picture::Encode(const std::string& format, int quality, const ProgressFn* progress, std::string& bytes,
                          const std::string& define) {
    bytes.clear();
    if (Empty())
        return ImgStatus::Fail(ImgError::NotLoaded);
    const FormatSupport support = SupportOf(format);
    if (!support.canWrite)
        return ImgStatus::Fail(ImgError::Unsupported, Upper(format) + "（" + support.writeProblem + "）");
    const auto equals = define.find('=');
    const auto colon = define.find(':');
    const bool hasDefine = equals != std::string::npos && colon != std::string::npos && colon < equals;
    Magick::Blob blob;
    ImgStatus status;
    bool stopped = false;
    {
        MonitorScope scope(impl_->image, progress);
        try {
            impl_->image.magick(Upper(format));
            if (quality > 0)
                impl_->image.quality(static_cast<std::size_t>(quality));
            if (hasDefine)
                impl_->image.defineValue(define.substr(0, colon), define.substr(colon + 1, equals - colon - 1),
                                         define.substr(equals + 1));
            impl_->image.write(&blob);
        } catch (const Magick::Warning&) {
        } catch (const Magick::Exception& e) {
            status = FromException(e, ImgError::WriteFailed);
        }
        stopped = scope.Stopped();
    }
    if (hasDefine)
        MagickCore::DeleteImageOption(impl_->image.imageInfo(), define.substr(0, equals).c_str());
    if (stopped)
        return ImgStatus::Fail(ImgError::Cancelled);
    if (!status.ok())
        return status;
    if (blob.length() == 0)
        return ImgStatus::Fail(ImgError::WriteFailed, Upper(format) + " 编码器没有写出任何数据");
    bytes.assign(static_cast<const char*>(blob.data()), blob.length());
    return ImgStatus::Ok();
}

bool LooksLike(const std::string& format, const std::string& bytes) {
    if (bytes.empty())
        return false;
    if (!SupportOf(format).canRead)
        return true;  // write-only formats cannot be checked
    try {
        Magick::Image image;
        image.magick(Upper(format));
        image.subRange(1);
        image.ping(Magick::Blob(bytes.data(), bytes.size()));
        return image.columns() > 0 && image.rows() > 0;
    } catch (const Magick::Warning&) {
        return true;
    } catch (const Magick::Exception&) {
        return false;
    }
}

bool KeepsTransparency(const std::string& format) {
    return TransparentFormats().count(Upper(format)) != 0;
}

} // namespace pictavo::magick
