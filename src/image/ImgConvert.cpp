/*
 * Holds one picture and takes it through load, output format, optional resize, compression and
 * save, in that order. A plain JPEG is kept only as its raw bytes after Load and is decoded
 * through ImageMagick only when a later step needs pixels (EnsurePixels). A save at the same size
 * may then re-encode those bytes directly. A target-size search in SetCompression leaves its bytes
 * in encoded_ for the next Write, and any step that changes the picture or format drops them.
 * Cancellation and progress go through the registered monitors, and every failure is recorded in
 * lastError_ by Fail.
 */
#include "image/ImgConvert.h"

#include "framework/AtomicOutput.h"
#include "framework/SourceFile.h"
#include "image/ImgOutput.h"
#include "image/JpegAdapter.h"
#include "image/MagickAdapter.h"
#include "image/SizeSearch.h"
#include "image/TaskPool.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace pictavo {
namespace fs = std::filesystem;
namespace {

// ASCII-only upper-casing: bytes outside a-z, including those of multibyte UTF-8, pass through
// unchanged, so format names compare without any locale.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return text;
}

// 536870912 bytes; larger JPEGs take the ImageMagick path instead of being read whole into memory.
constexpr off_t kMaxDirectJpegBytes = 512LL * 1024 * 1024;

// Lossless encoders take "quality" as effort: always the strongest lossless setting.
int EncoderQuality(const std::string& format, int quality) {
    // rfind at position 0 is a prefix test, so PNG, PNG8, PNG24 and the like all get the fixed
    // setting.
    const std::string name = Upper(format);
    if (name == "MNG" || name.rfind("PNG", 0) == 0)
        return 95;  // zlib level 9, adaptive filtering
    // Every other format gets a quality clamped to 1..100, e.g. 0 becomes 1 and 150 becomes 100.
    return std::clamp(quality, 1, 100);
}

// Reads a JPEG that can be re-encoded without ImageMagick; false for anything else.
bool ReadDirectJpeg(const std::string& path, std::string& bytes, jpeg::Header& header) {
    const int fd = OpenSourceFile(path);
    if (fd < 0)
        return false;
    struct stat st {};
    unsigned char magic[3] = {};
    // Needs more than 3 bytes, at most the size limit, and a first three bytes of FF D8 FF. The &&
    // chain reads the magic only after fstat succeeded, and pread leaves the file offset alone.
    bool ok = ::fstat(fd, &st) == 0 && st.st_size > 3 && st.st_size <= kMaxDirectJpegBytes &&
              ::pread(fd, magic, 3, 0) == 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        // pread may return fewer bytes than asked. EINTR retries, while an error or 0 (the file
        // shrank) stops, and ok then needs every st_size byte.
        while (done < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ok = done == bytes.size();
    }
    ::close(fd);
    // Readable bytes are still rejected unless the header parser marks the picture direct; on
    // false, `bytes` may already be filled, and Load clears it.
    return ok && jpeg::ReadHeader(bytes, header).ok() && header.direct;
}

// A file that cannot be measured reports size 0 rather than failing the caller.
std::uint64_t SizeOf(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(fs::path(path), ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

class CImgEngine final : public IImgConvert {
public:
    CImgEngine() {
        // One callback object, handed by pointer to every ImageMagick call, that routes progress
        // to Report; it captures this, so it is valid only while this engine lives.
        progress_ = [this](const char* tag, std::int64_t done, std::int64_t total) { return Report(tag, done, total); };
    }

    void SetMonitor(int stageId, IMonitorProgress* monitor) override {
        // One entry per stage id: a later registration replaces the pointer. Null pointers are
        // stored but skipped by Cancelled and Report.
        for (auto& entry : monitors_) {
            if (entry.first == stageId) {
                entry.second = monitor;
                return;
            }
        }
        monitors_.emplace_back(stageId, monitor);
    }

    void SetOption(bool on) override {
        keepMetadata_ = on;
        // Decoded pixels are stripped now. While only raw JPEG bytes are held, the flag acts
        // later: LoadPixels strips after decoding, and Recompress receives keepMetadata_.
        if (!on && jpeg_.empty())
            picture_.StripMetadata();
    }

    bool SetFormat(const std::string& formatName) override {
        const magick::FormatSupport support = magick::SupportOf(formatName);
        // Fails with Unsupported, the detail being the upper-cased name and the coder's
        // writeProblem; format_ keeps its previous value.
        if (formatName.empty() || !support.canWrite)
            return Fail(ImgStatus::Fail(ImgError::Unsupported,
                                        Upper(formatName) + "（" + support.writeProblem + "）"));
        // Bytes from a size search belong to the old format and are dropped; setting the same name
        // again keeps them.
        if (Upper(formatName) != format_)
            encoded_.clear();
        format_ = Upper(formatName);
        return true;
    }

    bool Load(const std::string& path) override {
        // All per-picture state is reset first, so a failed Load leaves GetInfo returning null.
        encoded_.clear();
        info_ = ImgInfo{};
        loaded_ = false;
        jpeg_.clear();
        path_ = Absolute(path);
        if (Cancelled())
            return Fail(ImgStatus::Fail(ImgError::Cancelled));
        // A plain JPEG is only looked at here: when it is saved as a JPEG at the same size it is
        // re-encoded directly (several times faster than through ImageMagick's pixel cache);
        // anything else decodes it through ImageMagick first.
        jpeg::Header header;
        if (ReadDirectJpeg(path_, jpeg_, header)) {
            picture_ = magick::Picture();
            // The file size here is the number of bytes read, and the dimensions come from the
            // JPEG header; the empty Picture releases any earlier pixels.
            info_ = ImgInfo{jpeg_.size(), header.width, header.height, false, "JPEG"};
            loaded_ = true;
            return true;
        }
        // ReadDirectJpeg may have filled jpeg_ before rejecting the file; a non-empty jpeg_ would
        // make EnsurePixels treat the picture as only looked at.
        jpeg_.clear();
        return LoadPixels();
    }

    bool LoadPixels(unsigned atLeastWidth = 0, unsigned atLeastHeight = 0) {
        magick::Picture picture;
        // Decodes into a local picture, so picture_ is replaced only after a successful,
        // uncancelled read.
        ImgStatus status = picture.Read(path_, &progress_, atLeastWidth, atLeastHeight);
        if (status.ok() && Cancelled())
            status = ImgStatus::Fail(ImgError::Cancelled);  // a stopped decoder may leave half a picture
        if (!status.ok())
            return Fail(status);
        picture_ = std::move(picture);
        if (!keepMetadata_)
            picture_.StripMetadata();
        info_ = ImgInfo{SizeOf(path_), picture_.Width(), picture_.Height(), false, picture_.Coder()};
        loaded_ = true;
        return true;
    }

    // The pixels of a picture so far only looked at; a size when it is about to shrink to it.
    bool EnsurePixels(unsigned atLeastWidth = 0, unsigned atLeastHeight = 0) {
        // Pixels already decoded: nothing to do.
        if (jpeg_.empty())
            return true;
        jpeg_.clear();
        // loaded_ drops before decoding, so a failed decode leaves the engine unloaded rather than
        // half loaded.
        loaded_ = false;
        return LoadPixels(atLeastWidth, atLeastHeight);
    }

    // The last two arguments are ignored; the loaded picture and info_ are not touched.
    bool ReadInfo(ImgInfo* info, const std::string& path, int, int) override {
        if (info == nullptr)
            return Fail(ImgStatus::Fail(ImgError::Internal));
        *info = ImgInfo{};
        magick::PingInfo ping;
        const ImgStatus status = magick::Ping(Absolute(path), ping);
        if (!status.ok()) {
            info->failed = true;
            return Fail(status);
        }
        *info = ImgInfo{SizeOf(path), ping.width, ping.height, false, ping.coder};
        return true;
    }

    bool Resize(unsigned width, unsigned height) override {
        if (!loaded_)
            return Fail(ImgStatus::Fail(ImgError::NotLoaded));
        encoded_.clear();
        // The target size goes to the decoder when a look-only JPEG is decoded here.
        if (!EnsurePixels(width, height))
            return false;
        ImgStatus status = picture_.Resize(width, height, &progress_);
        if (status.ok() && Cancelled())
            status = ImgStatus::Fail(ImgError::Cancelled);
        if (!status.ok())
            return Fail(status);
        // Only the dimensions change; fileSize and format still describe the source.
        info_.width = picture_.Width();
        info_.height = picture_.Height();
        return true;
    }

    bool SetCompression(int quality, const std::string& formatName, std::int64_t targetBytes) override {
        // Cleared first, so even a failing call leaves no stale bytes for Write.
        encoded_.clear();
        // An empty name keeps the format set earlier by SetFormat.
        if (!formatName.empty() && !SetFormat(formatName))
            return false;
        if (format_.empty())
            return Fail(ImgStatus::Fail(ImgError::Unsupported, "未指定输出格式"));
        quality_ = EncoderQuality(format_, quality);
        // Without a target only the quality is stored; encoding waits for Write.
        if (targetBytes <= 0)
            return true;
        if (!loaded_)
            return Fail(ImgStatus::Fail(ImgError::NotLoaded));
        if (!EnsurePixels())
            return false;
        // Write flattens the same way, so the searched sizes are those of the bytes actually
        // written.
        PrepareForFormat();
        SizeSearchResult found = SearchTargetSize(picture_, format_, quality_, static_cast<std::uint64_t>(targetBytes), progress_);
        if (found.status.ok() && Cancelled())
            found.status = ImgStatus::Fail(ImgError::Cancelled);
        if (!found.status.ok())
            return Fail(found.status);
        encoded_ = std::move(found.bytes);
        // The search's quality replaces the requested one.
        quality_ = found.quality;
        return true;
    }

    bool Save(const std::string& targetPath) override {
        std::string saved;
        return Write(targetPath, OutputNaming::Exact, saved);
    }

    bool SaveUnique(const std::string& targetPath, std::string& savedPath) override {
        return Write(targetPath, OutputNaming::NextFree, savedPath);
    }

    const ImgInfo* GetInfo() const override { return loaded_ ? &info_ : nullptr; }
    std::string GetLastError() const override { return lastError_.text; }
    ImgError GetLastErrorCode() const override { return lastError_.code; }

private:
    bool Write(const std::string& targetPath, OutputNaming naming, std::string& savedPath) {
        savedPath.clear();
        if (!loaded_)
            return Fail(ImgStatus::Fail(ImgError::NotLoaded));
        if (format_.empty())
            return Fail(ImgStatus::Fail(ImgError::Unsupported, "未指定输出格式"));
        if (Cancelled())
            return Fail(ImgStatus::Fail(ImgError::Cancelled));
        // Clearing after the move guarantees an empty cache: a second Save encodes afresh.
        std::string bytes = std::move(encoded_);
        encoded_.clear();
        // quality_ is above 0 only after SetCompression, so the direct JPEG path needs a quality
        // set through it.
        if (bytes.empty() && !jpeg_.empty() && (format_ == "JPG" || format_ == "JPEG") && quality_ > 0) {
            const ImgStatus status = jpeg::Recompress(jpeg_, quality_, keepMetadata_, progress_, bytes);
            // Cancellation ends the save; any other recompress failure falls back to decoding
            // through ImageMagick.
            if (status.code == ImgError::Cancelled)
                return Fail(status);
            if (!status.ok())
                bytes.clear();  // ImageMagick decides what the damaged file still gives
        }
        if (bytes.empty()) {
            if (!EnsurePixels())
                return false;
            PrepareForFormat();
            const ImgStatus status = picture_.Encode(format_, quality_, &progress_, bytes);
            if (!status.ok())
                return Fail(status);
        }
        if (Cancelled())
            return Fail(ImgStatus::Fail(ImgError::Cancelled));
        // Checks the encoder's bytes against the format before any file is created.
        if (!magick::LooksLike(format_, bytes))
            return Fail(ImgStatus::Fail(ImgError::WriteFailed, "编码器写出的数据无法读回（" + format_ + "）"));
        // Never more open than the picture it comes from.
        const ImgStatus status = WriteResult(Absolute(targetPath), bytes, naming, OutputModeFor({path_}), savedPath);
        // True on success; otherwise Fail records the status and returns false.
        return status.ok() || Fail(status);
    }

    static std::string Absolute(const std::string& path) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(fs::path(path), ec);
        // When the absolute path cannot be formed, the path is used as given.
        return ec ? path : absolute.string();
    }

    bool Fail(const ImgStatus& status) {
        // Success never clears lastError_, so it holds the most recent failure.
        lastError_ = status;
        return false;
    }

    bool Cancelled() const {
        for (const auto& entry : monitors_)
            if (entry.second != nullptr && entry.second->IsCancelled())
                return true;
        return false;
    }

    // Formats without transparency would show whatever colour transparent pixels hold.
    void PrepareForFormat() {
        if (!magick::KeepsTransparency(format_))
            picture_.FlattenOntoWhite();
    }

    // Passes ImageMagick's progress to every monitor. Per-pixel reports (dithering) are
    // thinned out to about 400 steps an operation.
    bool Report(const char* tag, std::int64_t done, std::int64_t total) {
        // Example: a total of 1000000 gives a step of 2500, so only multiples of 2500 and the
        // final report pass. Totals under 800 give a step of 1, so every report passes.
        const std::int64_t step = std::max<std::int64_t>(1, total / 400);
        if (done % step != 0 && done + 1 < total)
            return true;
        // Every monitor sees the report. A false from any of them, or a cancellation, returns
        // false, which is handed back to ImageMagick.
        bool proceed = !Cancelled();
        for (const auto& entry : monitors_)
            if (entry.second != nullptr && !entry.second->Progress(tag, done, total))
                proceed = false;
        return proceed;
    }

    std::vector<std::pair<int, IMonitorProgress*>> monitors_;
    std::string path_;
    std::string jpeg_;  // a plain JPEG's bytes while it is only looked at
    magick::ProgressFn progress_;
    magick::Picture picture_;
    ImgInfo info_;
    bool loaded_ = false;
    bool keepMetadata_ = true;
    std::string format_;
    // 0 until SetCompression stores an encoder quality.
    int quality_ = 0;
    // Bytes chosen by a target-size search, consumed by the next Write and cleared by Load,
    // Resize, SetCompression and a format change.
    std::string encoded_;
    ImgStatus lastError_;
};

} // namespace

void OnInitMagick(const std::string& programPath, const std::string& cacheFolder, int) {
    // The third argument is ignored; the worker limit comes from DefaultImageWorkerLimit.
    magick::Initialize(programPath, cacheFolder, DefaultImageWorkerLimit());
}

IImgConvert* CrceateImgConvert() {
    // Initializes ImageMagick with an empty program path and cache folder before each engine is
    // made.
    magick::Initialize({}, {}, DefaultImageWorkerLimit());
    return new CImgEngine();
}

void ReleaseImgConvert(IImgConvert* engine) {
    delete engine;
}

void ReleaseImageMemory() {
    magick::ReleaseFreeMemory();
}

} // namespace pictavo
