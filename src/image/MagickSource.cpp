/*
 * Loads a user's picture file into memory and chooses the ImageMagick coder that will decode it,
 * then hands the bytes to that coder. LoadSource reads the whole file with ReadAll and weighs the
 * coder named by the extension against the one ImageMagick sniffs from the content. It refuses
 * coders whose module is outside the set built from the format catalog, XCF files newer than
 * version 3, and PNGs whose compressed text inflates past the limit. DecodeSource expects a Source
 * that LoadSource accepted: a few coders decode straight from the blob, and the rest read a
 * TemporaryCopy by name with an explicit coder prefix. NamingTheSource rewrites messages that name
 * such a copy so that they show the user's path.
 */
#include "image/MagickSource.h"

#include "image/FormatCatalog.h"
#include "image/MagickAdapter.h"
#include "image/PngChunks.h"
#include "framework/SourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

namespace pictavo::magick {
namespace fs = std::filesystem;
namespace {

// 2048 MiB (2 GiB); ReadAll refuses larger regular files before it allocates anything.
constexpr std::uint64_t kMaxSourceBytes = 2048ULL * 1024 * 1024;

std::string Upper(std::string text) {
    // Only a to z are shifted, by 32, so non-ASCII bytes pass unchanged whatever the locale; "jpg"
    // becomes "JPG".
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return text;
}

// Modules of the formats the image module reads.
const std::set<std::string>& AcceptedModules() {
    // Built once, on first use, from every readable catalog extension mapped through ModuleOf;
    // extensions with no known coder give an empty module and are dropped.
    static const std::set<std::string> modules = [] {
        std::set<std::string> names;
        for (const CiFormatInfo& row : CiFormatCatalog::Instance().GetReadableFormats()) {
            const std::string module = ModuleOf(row.ext);
            if (!module.empty())
                names.insert(module);
        }
        return names;
    }();
    return modules;
}

bool Accepted(const std::string& coder) {
    const std::string module = ModuleOf(coder);
    // Acceptance goes by family, so "JPG" passes when any catalog extension maps to the "JPEG"
    // module.
    return !module.empty() && AcceptedModules().count(module) != 0;
}

ImgStatus ReadAll(const std::string& path, Magick::Blob& bytes) {
    const int fd = OpenSourceFile(path);
    if (fd < 0)
        return ImgStatus::Fail(ImgError::NotFound, path + "（" + std::strerror(errno) + "）");
    struct stat st {};
    // Anything but a regular file (directory, FIFO, device) is refused, because its st_size does
    // not give the number of bytes to read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ImgStatus::Fail(ImgError::NotFound, path);
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kMaxSourceBytes) {
        ::close(fd);
        return ImgStatus::Fail(ImgError::TooLarge, "文件超过 2 GB");
    }
    // At least one byte is requested so that an empty file still gets a buffer; a null result is
    // reported below as TooLarge.
    void* data = MagickCore::AcquireMagickMemory(std::max<std::size_t>(size, 1));
    std::size_t done = 0;
    // read may return less than asked, so the loop repeats, retries on EINTR, and stops on end of
    // file or error with done short of size.
    while (data != nullptr && done < size) {
        const ssize_t n = ::read(fd, static_cast<char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A short read, for example a file cut between fstat and read, frees the buffer and fails as
    // NotFound.
    if (data == nullptr || done != size) {
        MagickCore::RelinquishMagickMemory(data);
        return ImgStatus::Fail(data == nullptr ? ImgError::TooLarge : ImgError::NotFound, path);
    }
    // The blob takes over the buffer without a copy and releases it with the allocator named here.
    bytes.updateNoCopy(data, size, Magick::Blob::MallocAllocator);
    return ImgStatus::Ok();
}

// The coder ImageMagick itself picks from the content ("" when the content names none).
std::string SniffCoder(const Magick::Blob& bytes) {
    if (bytes.length() == 0)
        return {};
    // The filename "picture" has no extension or coder prefix, so SetImageInfo has only the blob's
    // content to go on when it fills info->magick.
    MagickCore::ImageInfo* info = MagickCore::AcquireImageInfo();
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    info->blob = const_cast<void*>(bytes.data());
    info->length = bytes.length();
    MagickCore::CopyMagickString(info->filename, "picture", MaxTextExtent);
    MagickCore::SetImageInfo(info, 0, exception);
    const std::string coder = Upper(info->magick);
    // The blob is borrowed from bytes, so the info stops pointing at it before the info is
    // destroyed.
    info->blob = nullptr;
    info->length = 0;
    MagickCore::DestroyExceptionInfo(exception);
    MagickCore::DestroyImageInfo(info);
    return coder;
}

std::string ExtensionCoder(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const auto dot = name.rfind('.');
    // The filename is taken first, so a dot in a folder name is ignored, and only the last dot
    // counts: "a.tar.jpg" gives "JPG", while "a" or "a." gives "".
    return dot == std::string::npos ? std::string() : Upper(name.substr(dot + 1));
}

// A private copy in the run folder, removed again when it goes.
class TemporaryCopy {
public:
    // With no run folder, or when mkostemp fails, path_ stays empty and ok_ stays false, so the
    // destructor has nothing to remove.
    explicit TemporaryCopy(const Magick::Blob& bytes) {
        const std::string folder = TemporaryFolder();
        if (folder.empty())
            return;
        std::string path = folder + "/source-XXXXXX";
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0)
            return;
        // path_ is set as soon as the file exists so that a failed write still gets the file
        // unlinked.
        path_ = path;
        const char* data = static_cast<const char*>(bytes.data());
        std::size_t done = 0;
        while (done < bytes.length()) {
            const ssize_t n = ::write(fd, data + done, bytes.length() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // Success needs every byte written and a successful close, since close can report a
        // deferred write error.
        ok_ = ::close(fd) == 0 && done == bytes.length();
    }
    ~TemporaryCopy() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    // Copies are deleted because each one would unlink the same file.
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;

    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool ok_ = false;
};

// ImageMagick 6 reads the XCF layout up to version 3 (GIMP 2.8). Later ones have fields it does
// not know of, and it fails on them with misleading reasons ("memory allocation failed").
constexpr int kLastXcfVersionRead = 3;
constexpr const char* kTextNewerXcf = "本机的 ImageMagick 6 只能读取 GIMP 2.8 及更早版本保存的 XCF";

// "gimp xcf file" is version 0, "gimp xcf vNNN" version NNN; -1 for anything else.
int XcfVersion(const Magick::Blob& bytes) {
    const std::string head(static_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.length(), 14));
    if (head == std::string("gimp xcf file\0", 14))
        return 0;
    // The version is three digits and a NUL: "gimp xcf v011" gives 0, 1, then 1*10+1 = 11.
    if (head.size() < 14 || head.compare(0, 10, "gimp xcf v") != 0 || head[13] != '\0')
        return -1;
    int version = 0;
    for (std::size_t i = 10; i < 13; ++i) {
        if (head[i] < '0' || head[i] > '9')
            return -1;
        version = version * 10 + (head[i] - '0');
    }
    return version;
}

// Coders that decode reliably from memory. Others fail on pictures they read from a file (the
// ART reader asks for padding a memory picture does not have) or read only files by name.
bool ReadsFromMemory(const std::string& module) {
    // Only these modules decode from the blob in DecodeSource; every other accepted coder goes
    // through a TemporaryCopy.
    static const std::set<std::string> modules = {"JPEG", "PNG", "GIF", "BMP", "TIFF", "WEBP"};
    return modules.count(module) != 0;
}

} // namespace

// Each "<run folder>/source-" plus the letters and digits after it is replaced by source.path, and
// the search resumes after the inserted path so that the user's path is never rewritten itself.
std::string NamingTheSource(std::string text, const Source& source) {
    const std::string folder = TemporaryFolder();
    if (folder.empty())
        return text;
    const std::string copy = folder + "/source-";
    for (std::size_t at = 0; (at = text.find(copy, at)) != std::string::npos; at += source.path.size()) {
        std::size_t end = at + copy.size();
        while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end])))
            ++end;
        text.replace(at, end - at, source.path);
    }
    return text;
}

bool IsCameraRaw(const std::string& coder) {
    return ModuleOf(coder) == "DNG";
}

std::string ModuleOf(const std::string& coder) {
    if (coder.empty())
        return {};
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    // Unknown coders give a null info and the exception is discarded; the module name is
    // upper-cased, so "jpg" yields "JPEG".
    const MagickCore::MagickInfo* info = MagickCore::GetMagickInfo(Upper(coder).c_str(), exception);
    MagickCore::DestroyExceptionInfo(exception);
    return info != nullptr && info->magick_module != nullptr ? Upper(info->magick_module) : std::string();
}

ImgStatus LoadSource(const std::string& path, Source& source) {
    source.path = path;
    ImgStatus status = ReadAll(path, source.bytes);
    if (!status.ok())
        return status;
    const std::string byName = ExtensionCoder(path);
    const std::string byContent = SniffCoder(source.bytes);
    // Content usually wins: "a.png" holding JPEG bytes gets "JPEG". The extension is the fallback,
    // and it always wins for camera raw.
    if (IsCameraRaw(byName))
        source.coder = byName;  // TIFF inside; the content must not make them TIFF pictures
    else if (!byContent.empty())
        source.coder = byContent;
    else
        source.coder = byName;
    if (source.coder.empty() || !Accepted(source.coder))
        return ImgStatus::Fail(ImgError::Unsupported,
                               source.coder.empty() ? std::string("无法识别的文件内容")
                                                    : "文件内容不是可读取的图片格式（" + source.coder + "）");
    // XcfVersion gives -1 for an unrecognised header, which passes here and is left to the coder.
    if (ModuleOf(source.coder) == "XCF" && XcfVersion(source.bytes) > kLastXcfVersionRead)
        return ImgStatus::Fail(ImgError::Unsupported, kTextNewerXcf);
    // Runs for every source; OversizedPngChunk returns empty for data that is not a PNG.
    const std::string chunk = OversizedPngChunk(source.bytes.data(), source.bytes.length());
    if (!chunk.empty())
        return ImgStatus::Fail(ImgError::Damaged, "PNG 文本块解压后超过 16 MiB（" + chunk + "）");
    return ImgStatus::Ok();
}

// Failures arrive as Magick++ exceptions from ping, read or the copy check.
void DecodeSource(const Source& source, bool ping, Magick::Image& image) {
    const std::string module = ModuleOf(source.coder);
    if (ReadsFromMemory(module)) {
        // Magick++'s read(blob, coder) loses the coder; set apart, it holds.
        image.magick(source.coder);
        if (ping)
            image.ping(source.bytes);
        else
            image.read(source.bytes);
        return;
    }
    // The other coders read a private copy by name, the coder named explicitly; for SVG, the
    // internal renderer, which keeps outside programs away.
    const TemporaryCopy copy(source.bytes);
    if (!copy.ok())
        throw Magick::ErrorFileOpen("无法在临时文件夹中写入图片副本");
    // The prefix forces the coder whatever the file holds; "ART" gives "ART:<run
    // folder>/source-…".
    const std::string name = (module == "SVG" ? std::string("MSVG") : source.coder) + ":" + copy.path();
    if (ping)
        image.ping(name);
    else
        image.read(name);
}

} // namespace pictavo::magick
