/*
 * Wraps ImageMagick for the rest of the program: it reports which formats this system can read and
 * write, reads a picture's size, decodes its first frame into a Picture, and edits and encodes
 * that Picture in memory. A file goes through LoadSource, then CheckReadable, then ReadFirstFrame;
 * camera RAW goes to LibRaw instead of a coder. Every Magick++ exception becomes an ImgStatus
 * through FromException. Progress reaches the caller through OnMagickProgress, which reads a
 * MonitorContext holding the callback and a stop flag. That context must be taken off the image
 * before it goes out of scope.
 */
#include "image/MagickAdapter.h"

#include "image/MagickSource.h"
#include "image/RawAdapter.h"

#include <Magick++.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

namespace pictavo::magick {
namespace fs = std::filesystem;
namespace {

// Only ASCII a to z change, so multibyte UTF-8 passes through untouched; e.g. "png24" becomes
// "PNG24". The cast to unsigned char keeps bytes above 127 from comparing as negative.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return text;
}

// Both sides are uppercased on each call; an empty `part` always matches.
bool ContainsNoCase(const std::string& text, const std::string& part) {
    return Upper(text).find(Upper(part)) != std::string::npos;
}

// Initialize runs its set-up only once per process, so an earlier call with a real program path
// and cache folder keeps its settings. A worker count of 1 leaves ImageMagick's thread limit as it
// is.
void EnsureInitialized() {
    Initialize({}, {}, 1);
}

// --- texts and codes ---------------------------------------------------------------------

// "client: reason `file' @ error/x.c/F/1" -> "reason `file'".
std::string CleanText(const std::string& what) {
    std::string text = what;
    // rfind takes the last " @ ", so a reason that itself contains " @ " keeps its earlier part.
    const auto at = text.rfind(" @ ");
    if (at != std::string::npos)
        text.erase(at);
    const char* client = MagickCore::GetClientName();
    // The client-name prefix is removed only when the text starts with it.
    if (client != nullptr && *client != '\0') {
        const std::string prefix = std::string(client) + ": ";
        if (text.rfind(prefix, 0) == 0)
            text.erase(0, prefix.size());
    }
    // Newlines become spaces so the text stays on one line; the spaces this leaves at the end are
    // trimmed below.
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// `source`: the picture being read, named in the text instead of a private copy of it.
ImgStatus FromException(const Magick::Exception& e, ImgError fallback, const Source* source = nullptr) {
    // The checks below run in order, and the first match wins. With a WriteFailed fallback,
    // file-open, corrupt-image and cut-short errors keep WriteFailed instead of becoming NotFound
    // or Damaged.
    const std::string text = source != nullptr ? NamingTheSource(CleanText(e.what()), *source) : CleanText(e.what());
    // A policy refusal that mentions "security policy" is reported with only the part from the
    // first backquote onward. For example, "not authorized `/etc/passwd'" becomes "`/etc/passwd'".
    // Other policy errors fall through to Unsupported below.
    if (dynamic_cast<const Magick::ErrorPolicy*>(&e) != nullptr && ContainsNoCase(text, "security policy")) {
        const auto quote = text.find('`');
        const std::string what = quote == std::string::npos ? text : text.substr(quote);
        return ImgStatus::Fail(ImgError::Unsupported, "图片引用了它以外的文件或资源，不予读取（" + what + "）");
    }
    // Some readers (XCF) report data that ends too soon as a resource limit.
    const bool cutShort = ContainsNoCase(text, "NotEnoughPixelData") || ContainsNoCase(text, "not enough pixel data");
    if (fallback != ImgError::WriteFailed && cutShort)
        return ImgStatus::Fail(ImgError::Damaged, text);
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
    // "truncat" matches both "truncated" and "truncation".
    return ContainsNoCase(text, "premature end") || ContainsNoCase(text, "unexpected end") ||
           ContainsNoCase(text, "insufficient image data") || ContainsNoCase(text, "truncat");
}

// --- progress ----------------------------------------------------------------------------

struct MonitorContext {
    // Borrowed from the caller, who must keep the function alive while the monitor is installed.
    const ProgressFn* fn = nullptr;
    // Atomic, so the flag can be set and read from whichever thread runs the callback.
    std::atomic<bool> stopped{false};
};

// Returning MagickFalse asks ImageMagick to stop. With no callback the operation always goes on.
// Once the callback has said no, later calls return false without asking it again.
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
    // With a null `fn` nothing is installed, and the destructor removes nothing either.
    MonitorScope(Magick::Image& image, const ProgressFn* fn) : image_(image) {
        context_.fn = fn;
        if (fn == nullptr)
            return;
        image_.modifyImage();
        MagickCore::SetImageProgressMonitor(image_.image(), OnMagickProgress, &context_);
    }
    // Clears the monitor from whatever image `image_` holds now, which after a resize is the new
    // image that inherited the monitor.
    ~MonitorScope() {
        if (context_.fn != nullptr && image_.image() != nullptr)
            MagickCore::SetImageProgressMonitor(image_.image(), nullptr, nullptr);
    }
    // A copy would leave the installed monitor pointing at the original's context_.
    MonitorScope(const MonitorScope&) = delete;
    MonitorScope& operator=(const MonitorScope&) = delete;

    bool Stopped() const { return context_.stopped.load(); }

private:
    // A reference: the scope must end before the image it watches does.
    Magick::Image& image_;
    MonitorContext context_;
};

// --- coders ------------------------------------------------------------------------------

ImgStatus CheckReadable(const std::string& coder) {
    const FormatSupport support = SupportOf(coder);
    if (!support.canRead)
        return ImgStatus::Fail(ImgError::Unsupported, coder + "（" + support.readProblem + "）");
    return ImgStatus::Ok();
}

// These are the four orientations (EXIF 5 to 8) whose upright form has width and height swapped.
bool TurnsSideways(MagickCore::OrientationType orientation) {
    return orientation == MagickCore::LeftTopOrientation || orientation == MagickCore::RightTopOrientation ||
           orientation == MagickCore::RightBottomOrientation || orientation == MagickCore::LeftBottomOrientation;
}

// Decodes the first frame; warnings that do not mean lost pixels are let through.
// Develops a camera RAW picture into `image`, upright.
ImgStatus DevelopRaw(Magick::Image& image, const Source& source, const ProgressFn* progress) {
    // With no callback, or an empty one, development always goes on; otherwise progress is
    // reported under the tag "Load/Image/raw".
    const raw::GoOnFn goOn = [progress](std::int64_t done, std::int64_t total) {
        return progress == nullptr || !*progress || (*progress)("Load/Image/raw", done, total);
    };
    raw::Developed developed;
    const ImgStatus status = raw::Develop(source.bytes.data(), source.bytes.length(), goOn, developed);
    // Failures from Develop, including a cancel, are returned as they are.
    if (!status.ok())
        return status;
    try {
        // Builds a 16-bit RGB picture from `developed.rgb`, three samples per pixel, row by row.
        image = Magick::Image(developed.width, developed.height, "RGB", MagickCore::ShortPixel, developed.rgb.data());
    } catch (const Magick::Exception& e) {
        return FromException(e, ImgError::Internal);
    }
    return ImgStatus::Ok();
}

ImgStatus ReadFirstFrame(Magick::Image& image, const Source& source, const ProgressFn* progress,
                         unsigned atLeastWidth = 0, unsigned atLeastHeight = 0) {
    // RAW skips the size hint and the ImageMagick monitor; its own callback reports progress
    // instead.
    if (IsCameraRaw(source.coder))
        return DevelopRaw(image, source, progress);
    // Lives on this stack frame, so both monitors below are removed before the function returns,
    // on every path.
    MonitorContext context;
    context.fn = progress;
    // Decodes only the first frame of multi-frame files.
    image.subRange(1);
    // The JPEG decoder then scales by 1/2, 1/4 or 1/8 in its DCT while the picture stays at
    // least this large.
    if (atLeastWidth > 0 && atLeastHeight > 0 && ModuleOf(source.coder) == "JPEG")
        image.size(Magick::Geometry(atLeastWidth, atLeastHeight));
    if (progress != nullptr)
        MagickCore::SetImageInfoProgressMonitor(image.imageInfo(), OnMagickProgress, &context);
    ImgStatus status;
    try {
        DecodeSource(source, false, image);
    } catch (const Magick::Warning& w) {
        // A warning that is not a truncation leaves the status Ok and keeps the decoded picture.
        if (IsTruncation(w))
            status = ImgStatus::Fail(ImgError::Damaged, NamingTheSource(CleanText(w.what()), source));
    } catch (const Magick::Exception& e) {
        status = FromException(e, ImgError::Damaged, &source);
    } catch (const std::exception& e) {
        status = ImgStatus::Fail(ImgError::Internal, e.what());
    }
    // Runs after every catch, so no image or image info keeps a pointer to `context` once it is
    // gone.
    MagickCore::SetImageInfoProgressMonitor(image.imageInfo(), nullptr, nullptr);
    if (image.image() != nullptr)
        MagickCore::SetImageProgressMonitor(image.image(), nullptr, nullptr);
    // A cancel takes precedence over any other outcome of the read.
    if (context.stopped.load())
        return ImgStatus::Fail(ImgError::Cancelled);
    // A read that succeeded yet produced no pixels counts as damaged, with the coder name as the
    // text.
    if (status.ok() && (image.columns() == 0 || image.rows() == 0))
        return ImgStatus::Fail(ImgError::Damaged, source.coder);
    return status;
}

const std::set<std::string>& TransparentFormats() {
    // Built once on first use; the names are uppercase because KeepsTransparency looks them up
    // after Upper.
    static const std::set<std::string> formats = {
        "AAI", "AVS", "DDS", "EXR", "GIF", "J2C", "J2K", "JP2", "MIFF", "MNG", "MPC", "PAM",  "PNG", "PNG8",
        "PNG32", "PNG64", "PSB", "PSD", "PTIF", "SGI", "TGA", "TIF", "TIFF", "VIFF", "WEBP", "XPM", "ICO", "CUR"};
    return formats;
}

} // namespace

FormatSupport SupportOf(const std::string& formatName) {
    EnsureInitialized();
    const std::string name = Upper(formatName);
    FormatSupport support;
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    // An empty name skips the lookup. A lookup failure is discarded, and both then end as "no
    // codec".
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
    // The quirks below are matched on the module, so every alias the module serves is treated
    // alike.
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
    if (module == "MPC") {
        // Its pixels live in a second file beside it, and a picture reads nothing but itself.
        support.canRead = false;
        support.readProblem = "MPC 的像素存放在另一个文件中，不予读取";
    }
    // Forced readable before the policy checks, so the security policy can still refuse DNG.
    if (module == "DNG") {
        support.canRead = true;  // LibRaw develops them (RawAdapter.cpp), not ImageMagick's delegate
        support.readProblem.clear();
    }
    // The policy is consulted only while a direction is still allowed, so an earlier, more
    // specific problem text is kept.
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
    Source source;
    ImgStatus status = LoadSource(path, source);
    if (status.ok())
        status = CheckReadable(source.coder);
    if (!status.ok())
        return status;
    // RAW sizes come from LibRaw and are returned without the sideways swap used below.
    if (IsCameraRaw(source.coder)) {
        status = raw::ReadSize(source.bytes.data(), source.bytes.length(), info.width, info.height);
        info.coder = source.coder;
        return status;
    }
    Magick::Image image;
    image.subRange(1);
    try {
        DecodeSource(source, true, image);
    } catch (const Magick::Warning&) {
    } catch (const Magick::Exception& e) {
        if (source.coder != "MAT")
            return FromException(e, ImgError::Damaged, &source);
        // The MAT reader fails every ping; only a full read gives the size.
        image = Magick::Image();
        status = ReadFirstFrame(image, source, nullptr);
        if (!status.ok())
            return status;
    }
    // A failed full read returns its own status; a successful one has a nonzero size, so this
    // block then does nothing.
    if (image.columns() == 0 || image.rows() == 0) {
        // Some readers give no size without decoding (TIM's ping ends with 0 x 0); decoding
        // tells the size, or why the file is damaged.
        image = Magick::Image();
        status = ReadFirstFrame(image, source, nullptr); // fails on a size of 0
        if (!status.ok())
            return status;
    }
    // Ping does not turn the pixels, so the reported size is swapped for sideways orientations.
    const bool sideways = TurnsSideways(image.orientation());
    info.width = static_cast<unsigned>(sideways ? image.rows() : image.columns());
    info.height = static_cast<unsigned>(sideways ? image.columns() : image.rows());
    info.coder = source.coder;
    return ImgStatus::Ok();
}

// --- Picture -----------------------------------------------------------------------------

struct Picture::Impl {
    Magick::Image image;
    // Non-empty only after a successful Read; Empty relies on this.
    std::string coder;
};

Picture::Picture() : impl_(std::make_unique<Impl>()) {}
Picture::~Picture() = default;
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;

ImgStatus Picture::Read(const std::string& path, const ProgressFn* progress, unsigned atLeastWidth,
                        unsigned atLeastHeight) {
    EnsureInitialized();
    // Reset first, so a failed Read leaves the Picture empty rather than holding the previous
    // picture.
    impl_ = std::make_unique<Impl>();
    Source source;
    ImgStatus status = LoadSource(path, source);
    if (status.ok())
        status = CheckReadable(source.coder);
    if (!status.ok())
        return status;
    const std::string coder = source.coder;
    Magick::Image image;
    status = ReadFirstFrame(image, source, progress, atLeastWidth, atLeastHeight);
    if (!status.ok())
        return status;
    try {
        const MagickCore::OrientationType orientation = image.orientation();
        if (orientation != MagickCore::UndefinedOrientation && orientation != MagickCore::TopLeftOrientation) {
            image.autoOrient();  // turns the pixels and sets the tag to top-left
            // Turning a transverse picture (7) leaves its canvas at a negative offset, which
            // the TIFF writer refuses and PNG and GIF would store.
            image.repage();
        }
    } catch (const Magick::Exception& e) {
        return FromException(e, ImgError::Internal);
    }
    // Stored only after decoding and turning have both succeeded.
    impl_->image = image;
    impl_->coder = coder;
    return ImgStatus::Ok();
}

bool Picture::Empty() const {
    return impl_->coder.empty();
}

unsigned Picture::Width() const {
    // The size after Read turned the picture upright.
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
        // The profile is saved before strip removes it and is put back only if there was one.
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
        // RemoveAlphaChannel composes over the background colour, so it is set to white first.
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
    // Without this flag ImageMagick would keep the aspect ratio and fit inside the box.
    size.aspect(true);  // exactly width x height
    ImgStatus status;
    bool stopped = false;
    {
        // Scoped so the monitor is removed before `stopped` is acted on; the flag is read while
        // the scope still lives.
        MonitorScope scope(impl_->image, progress);
        try {
            // A warning during the resize is ignored and the status stays Ok.
            impl_->image.resize(size);
        } catch (const Magick::Warning&) {
        } catch (const Magick::Exception& e) {
            status = FromException(e, ImgError::Internal);
        }
        stopped = scope.Stopped();
    }
    // A cancel takes precedence over any error caught above.
    if (stopped)
        return ImgStatus::Fail(ImgError::Cancelled);
    return status;
}

Picture Picture::Clone() const {
    Picture copy;
    // Magick::Image assignment shares the pixels until one side changes. Copying the coder makes a
    // clone of an empty Picture empty too.
    copy.impl_->image = impl_->image;
    copy.impl_->coder = impl_->coder;
    return copy;
}

ImgStatus Picture::Encode(const std::string& format, int quality, const ProgressFn* progress, std::string& bytes,
                          const std::string& define) {
    // Cleared first, so every failure returns no bytes.
    bytes.clear();
    if (Empty())
        return ImgStatus::Fail(ImgError::NotLoaded);
    const FormatSupport support = SupportOf(format);
    if (!support.canWrite)
        return ImgStatus::Fail(ImgError::Unsupported, Upper(format) + "（" + support.writeProblem + "）");
    const auto equals = define.find('=');
    const auto colon = define.find(':');
    // The define takes effect only when a colon comes before the equals sign. "jp2:rate=20" gives
    // colon 3 and equals 8, so key "jp2", name "rate" and value "20". Other text is ignored.
    const bool hasDefine = equals != std::string::npos && colon != std::string::npos && colon < equals;
    Magick::Blob blob;
    ImgStatus status;
    bool stopped = false;
    {
        MonitorScope scope(impl_->image, progress);
        try {
            // The format stays set on the Picture after this call.
            impl_->image.magick(Upper(format));
            // Zero or negative keeps the encoder's default quality.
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
    // The option is removed, whatever the outcome, so it does not carry into a later Encode of the
    // same Picture. Here "jp2:rate=20" yields "jp2:rate".
    if (hasDefine)
        MagickCore::DeleteImageOption(impl_->image.imageInfo(), define.substr(0, equals).c_str());
    if (stopped)
        return ImgStatus::Fail(ImgError::Cancelled);
    if (!status.ok())
        return status;
    // Some writers report success without writing anything; an empty result is turned into
    // WriteFailed here.
    if (blob.length() == 0)
        return ImgStatus::Fail(ImgError::WriteFailed, "编码器没有写出任何数据（" + Upper(format) + "）");
    bytes.assign(static_cast<const char*>(blob.data()), blob.length());
    return ImgStatus::Ok();
}

bool LooksLike(const std::string& format, const std::string& bytes) {
    if (bytes.empty())
        return false;
    // Bytes of a format that cannot be read back are accepted unchecked.
    if (!SupportOf(format).canRead)
        return true;  // write-only formats cannot be checked
    try {
        Magick::Image image;
        image.magick(Upper(format));
        image.subRange(1);
        // The format is set before the ping, so the bytes are read as that format and not detected
        // from their content.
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
