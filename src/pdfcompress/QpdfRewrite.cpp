// qpdf 11 warns unless told that this code uses std::shared_ptr, never its old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include "pdfcompress/QpdfRewrite.h"

#include "pdfcompress/FlateEncode.h"
#include "pdfcompress/JpegLossless.h"

#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace pictavo {

namespace {

// A decoded stream larger than this is left as it is: a few bytes of Flate can claim gigabytes.
constexpr std::size_t kMaxDecoded = std::size_t{128} << 20;
// Bytes between two looks at the cancel flag inside one stream or the output.
constexpr std::int64_t kCancelStep = std::int64_t{4} << 20;
// Rounds of merging: a picture's soft mask must be merged before the pictures compare equal.
constexpr int kMergeRounds = 4;

struct CancelledError {};

struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void ThrowIfCancelled(const RewriteHooks& hooks)
{
    if (hooks.cancelled && hooks.cancelled())
        throw CancelledError{};
}

void Report(const RewriteHooks& hooks, double fraction)
{
    if (hooks.progress)
        hooks.progress(std::clamp(fraction, 0.0, 1.0));
}

// The PDF read through a descriptor with pread, so that the descriptor's position, which a
// Ghostscript child may share, never matters and no path is opened. Small reads come from a
// block kept here: the tokenizer asks for a few bytes at a time.
class FdInputSource : public InputSource {
public:
    explicit FdInputSource(int fd) : fd_(fd), block_(kBlock, '\0')
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            throw std::runtime_error(std::string("cannot read the input: ") + std::strerror(errno));
        size_ = static_cast<qpdf_offset_t>(st.st_size);
    }

    qpdf_offset_t findAndSkipNextEOL() override
    {
        char c = 0;
        while (read(&c, 1) == 1) {
            if (c != '\r' && c != '\n')
                continue;
            const qpdf_offset_t found = pos_ - 1;
            while (read(&c, 1) == 1 && (c == '\r' || c == '\n')) {
            }
            if (c != '\r' && c != '\n' && pos_ > found + 1)
                --pos_; // the first byte of the next line
            return found;
        }
        return pos_;
    }
    std::string const& getName() const override { return name_; }
    qpdf_offset_t tell() override { return pos_; }
    void seek(qpdf_offset_t offset, int whence) override
    {
        const qpdf_offset_t base = whence == SEEK_END ? size_ : whence == SEEK_CUR ? pos_ : 0;
        if (base + offset < 0)
            throw std::runtime_error("seek before the start of the input");
        pos_ = base + offset;
    }
    void rewind() override { pos_ = 0; }
    std::size_t read(char* buffer, std::size_t length) override
    {
        last_offset = pos_;
        if (pos_ >= size_ || length == 0)
            return 0;
        length = static_cast<std::size_t>(std::min<qpdf_offset_t>(static_cast<qpdf_offset_t>(length), size_ - pos_));
        if (length >= kBlock)
            return Direct(buffer, length);
        if (pos_ < blockStart_ || pos_ + static_cast<qpdf_offset_t>(length) > blockStart_ + static_cast<qpdf_offset_t>(blockSize_))
            Fill();
        const std::size_t from = static_cast<std::size_t>(pos_ - blockStart_);
        length = std::min(length, blockSize_ - from);
        std::memcpy(buffer, block_.data() + from, length);
        pos_ += static_cast<qpdf_offset_t>(length);
        return length;
    }
    void unreadCh(char) override
    {
        if (pos_ > 0)
            --pos_;
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;

    std::size_t PreadAll(char* buffer, std::size_t length, qpdf_offset_t at)
    {
        std::size_t done = 0;
        while (done < length) {
            const ssize_t got = ::pread(fd_, buffer + done, length - done, at + static_cast<qpdf_offset_t>(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw std::runtime_error(std::string("cannot read the input: ") + std::strerror(errno));
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }
    std::size_t Direct(char* buffer, std::size_t length)
    {
        const std::size_t got = PreadAll(buffer, length, pos_);
        pos_ += static_cast<qpdf_offset_t>(got);
        return got;
    }
    void Fill()
    {
        blockStart_ = pos_;
        blockSize_ = PreadAll(block_.data(), kBlock, pos_);
    }

    int fd_;
    qpdf_offset_t size_ = 0;
    qpdf_offset_t pos_ = 0;
    std::string block_;
    qpdf_offset_t blockStart_ = 0;
    std::size_t blockSize_ = 0;
    std::string name_ = "PDF";
};

// The written PDF goes to the output descriptor, with a look at the cancel flag now and then.
class FdPipeline : public Pipeline {
public:
    FdPipeline(int fd, const RewriteHooks& hooks) : Pipeline("output", nullptr), fd_(fd), hooks_(hooks) {}
    void write(unsigned char const* data, std::size_t length) override
    {
        while (length > 0) {
            const ssize_t put = ::pwrite(fd_, data, length, written_);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                throw WriteError(std::string("cannot write the output: ") + std::strerror(put < 0 ? errno : ENOSPC));
            data += put;
            length -= static_cast<std::size_t>(put);
            written_ += put;
        }
        if (written_ >= nextLook_) {
            nextLook_ = written_ + kCancelStep;
            ThrowIfCancelled(hooks_);
        }
    }
    void finish() override {}
    std::int64_t Written() const { return written_; }

private:
    int fd_;
    const RewriteHooks& hooks_;
    std::int64_t written_ = 0;
    std::int64_t nextLook_ = kCancelStep;
};

// A stream's decoded data, up to kMaxDecoded. qpdf turns an exception in here into a failed
// decode, so the reason is kept in flags.
class DecodedData : public Pipeline {
public:
    explicit DecodedData(const RewriteHooks& hooks) : Pipeline("decoded", nullptr), hooks_(hooks) {}
    void write(unsigned char const* data, std::size_t length) override
    {
        if (data_.size() + length > kMaxDecoded) {
            tooLarge = true;
            throw std::length_error("stream too large");
        }
        data_.append(reinterpret_cast<const char*>(data), length);
        if (static_cast<std::int64_t>(data_.size()) >= nextLook_) {
            nextLook_ += kCancelStep;
            if (hooks_.cancelled && hooks_.cancelled()) {
                cancelled = true;
                throw std::runtime_error("cancelled");
            }
        }
    }
    void finish() override {}
    std::string& Data() { return data_; }
    bool tooLarge = false;
    bool cancelled = false;

private:
    const RewriteHooks& hooks_;
    std::string data_;
    std::int64_t nextLook_ = kCancelStep;
};

using Remap = std::map<QPDFObjGen, QPDFObjectHandle>;

// The indirect object `child` stands for, after `remap`; pushes direct containers for a visit.
QPDFObjectHandle Follow(QPDFObjectHandle child, const Remap* remap, std::vector<QPDFObjectHandle>& pending,
                        std::vector<QPDFObjectHandle>& found, bool& replaced)
{
    replaced = false;
    if (!child.isIndirect()) {
        if (child.isArray() || child.isDictionary())
            pending.push_back(child);
        return child;
    }
    if (remap) {
        auto it = remap->find(child.getObjGen());
        if (it != remap->end()) {
            child = it->second;
            replaced = true;
        }
    }
    found.push_back(child);
    return child;
}

// The indirect objects `object` names through its direct arrays and dictionaries (a stream
// through its dictionary). References in `remap` are pointed at their stand-ins on the way.
void References(QPDFObjectHandle object, const Remap* remap, std::vector<QPDFObjectHandle>& found)
{
    std::vector<QPDFObjectHandle> pending{object.isStream() ? object.getDict() : object};
    bool replaced = false;
    while (!pending.empty()) {
        QPDFObjectHandle h = pending.back();
        pending.pop_back();
        if (h.isArray()) {
            const int n = h.getArrayNItems();
            for (int i = 0; i < n; ++i) {
                QPDFObjectHandle to = Follow(h.getArrayItem(i), remap, pending, found, replaced);
                if (replaced)
                    h.setArrayItem(i, to);
            }
        } else if (h.isDictionary()) {
            for (auto& [key, value] : h.getDictAsMap()) {
                QPDFObjectHandle to = Follow(value, remap, pending, found, replaced);
                if (replaced)
                    h.replaceKey(key, to);
            }
        }
    }
}

// Every object reachable from the trailer, each once: what the writer will write.
std::vector<QPDFObjectHandle> Reachable(QPDF& pdf, const Remap* remap, const RewriteHooks& hooks)
{
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> order, queue;
    References(pdf.getTrailer(), remap, queue);
    while (!queue.empty()) {
        QPDFObjectHandle h = queue.back();
        queue.pop_back();
        if (!seen.insert(h.getObjGen()).second)
            continue;
        order.push_back(h);
        References(h, remap, queue);
        if (order.size() % 256 == 0)
            ThrowIfCancelled(hooks);
    }
    return order;
}

std::string RawData(QPDFObjectHandle stream)
{
    std::shared_ptr<Buffer> raw = stream.getRawStreamData();
    return std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
}

// Streams are the same when their dictionaries, but for /Length, and their stored bytes are.
using StreamKey = std::tuple<std::string, std::size_t, std::size_t>;

StreamKey KeyOf(QPDFObjectHandle stream)
{
    QPDFObjectHandle dict = stream.getDict().shallowCopy();
    dict.removeKey("/Length");
    const std::shared_ptr<Buffer> raw = stream.getRawStreamData();
    const std::string_view bytes(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    return {dict.unparse(), bytes.size(), std::hash<std::string_view>{}(bytes)};
}

// Points every reference to a copy of an earlier stream at that stream; the copies are then
// reached by nothing and not written. Answers the number of copies.
int MergeDuplicates(QPDF& pdf, std::vector<QPDFObjectHandle>& objects, const RewriteHooks& hooks)
{
    int merged = 0;
    for (int round = 0; round < kMergeRounds; ++round) {
        std::map<StreamKey, std::vector<QPDFObjectHandle>> firsts;
        Remap remap;
        for (QPDFObjectHandle& h : objects) {
            if (!h.isStream())
                continue;
            ThrowIfCancelled(hooks);
            std::vector<QPDFObjectHandle>& same = firsts[KeyOf(h)];
            auto equal = std::find_if(same.begin(), same.end(),
                                      [&](QPDFObjectHandle& s) { return RawData(s) == RawData(h); });
            if (equal != same.end())
                remap.emplace(h.getObjGen(), *equal);
            else
                same.push_back(h);
        }
        if (remap.empty())
            break;
        merged += static_cast<int>(remap.size());
        objects = Reachable(pdf, &remap, hooks);
    }
    return merged;
}

// The filter names of a stream; false when /Filter is neither a name nor an array of names.
bool FilterNames(QPDFObjectHandle dict, std::vector<std::string>& names)
{
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isNull())
        return true;
    if (filter.isName()) {
        names.push_back(filter.getName());
        return true;
    }
    if (!filter.isArray())
        return false;
    for (QPDFObjectHandle& f : filter.getArrayAsVector()) {
        if (!f.isName())
            return false;
        names.push_back(f.getName());
    }
    return true;
}

bool IsLossless(const std::string& filter)
{
    static const std::set<std::string> kLossless{"/FlateDecode", "/Fl",           "/LZWDecode",      "/LZW",
                                                 "/ASCII85Decode", "/A85",        "/ASCIIHexDecode", "/AHx",
                                                 "/RunLengthDecode", "/RL"};
    return kLossless.count(filter) != 0;
}

int IntOf(QPDFObjectHandle h, int fallback)
{
    return h.isInteger() ? h.getIntValueAsInt() : fallback;
}

// Samples per pixel of a picture's colour space; 0 when unknown.
int ColorsOf(QPDFObjectHandle space)
{
    if (space.isArray() && space.getArrayNItems() > 0) {
        QPDFObjectHandle family = space.getArrayItem(0);
        const std::string name = family.isName() ? family.getName() : std::string();
        if (name == "/ICCBased" && space.getArrayNItems() > 1 && space.getArrayItem(1).isStream())
            return IntOf(space.getArrayItem(1).getDict().getKey("/N"), 0);
        if (name == "/DeviceN" && space.getArrayNItems() > 1 && space.getArrayItem(1).isArray())
            return space.getArrayItem(1).getArrayNItems();
        if (name == "/Indexed" || name == "/I" || name == "/Separation" || name == "/CalGray")
            return 1;
        if (name == "/CalRGB" || name == "/Lab")
            return 3;
        space = family;
    }
    if (!space.isName())
        return 0;
    static const std::map<std::string, int> kDevice{{"/DeviceGray", 1}, {"/G", 1}, {"/DeviceRGB", 3},
                                                    {"/RGB", 3},        {"/DeviceCMYK", 4}, {"/CMYK", 4}};
    auto it = kDevice.find(space.getName());
    return it == kDevice.end() ? 0 : it->second;
}

// The rows of a picture as a PNG predictor describes them; invalid for anything else.
RowLayout LayoutOf(QPDFObjectHandle dict)
{
    RowLayout layout;
    if (!dict.getKey("/Subtype").isNameAndEquals("/Image"))
        return layout;
    layout.columns = IntOf(dict.getKey("/Width"), 0);
    QPDFObjectHandle mask = dict.getKey("/ImageMask");
    if (mask.isBool() && mask.getBoolValue()) {
        layout.colors = layout.bitsPerComponent = 1;
        return layout;
    }
    layout.bitsPerComponent = IntOf(dict.getKey("/BitsPerComponent"), 0);
    layout.colors = ColorsOf(dict.getKey("/ColorSpace"));
    return layout;
}

struct Context {
    const RewriteHooks& hooks;
    RewriteStats& stats;
    bool pdfA = false; // the file claims to be PDF/A
    CFlateEncoder encoder;
};

// A JPEG picture stored again with optimised tables when that is smaller.
void OptimizeJpegStream(Context& c, QPDFObjectHandle stream)
{
    const std::string raw = RawData(stream);
    std::string better = OptimizeJpeg(raw, c.hooks.cancelled);
    ThrowIfCancelled(c.hooks);
    if (better.empty())
        return;
    stream.replaceStreamData(better, QPDFObjectHandle(), QPDFObjectHandle());
    ++c.stats.jpegsOptimised;
}

// A stream with only lossless filters (or none) stored again with the strongest Flate, for a
// picture also with PNG row filters, whichever is smallest; left alone when nothing is smaller.
void RecompressStream(Context& c, QPDFObjectHandle stream)
{
    const std::size_t rawSize = stream.getRawStreamData()->getSize();
    DecodedData decoded(c.hooks);
    bool attempted = false;
    const bool ok = stream.pipeStreamData(&decoded, &attempted, 0, qpdf_dl_specialized, true);
    if (decoded.cancelled)
        throw CancelledError{};
    QPDFObjectHandle dict = stream.getDict();
    const bool filtered = !dict.getKey("/Filter").isNull();
    if (!ok || (filtered && !attempted))
        return; // damaged, too large or with parameters qpdf cannot undo: kept as stored
    std::string best = c.encoder.Encode(decoded.Data(), rawSize);
    QPDFObjectHandle parms = QPDFObjectHandle::newNull();
    const RowLayout layout = LayoutOf(dict);
    const std::string rows = PngFilterRows(decoded.Data(), layout);
    if (!rows.empty()) {
        std::string predicted = c.encoder.Encode(rows, best.empty() ? rawSize : best.size());
        if (!predicted.empty()) {
            best = std::move(predicted);
            parms = QPDFObjectHandle::parse("<< /Predictor 15 /Colors " + std::to_string(layout.colors) +
                                            " /BitsPerComponent " + std::to_string(layout.bitsPerComponent) +
                                            " /Columns " + std::to_string(layout.columns) + " >>");
        }
    }
    ThrowIfCancelled(c.hooks);
    if (best.empty())
        return;
    dict.removeKey("/DP"); // an abbreviation some writers use; /DecodeParms is set below
    stream.replaceStreamData(best, QPDFObjectHandle::newName("/FlateDecode"), parms);
    ++c.stats.streamsRecompressed;
}

bool IsMetadata(QPDFObjectHandle dict)
{
    return dict.getKey("/Type").isNameAndEquals("/Metadata");
}

void ProcessStream(Context& c, QPDFObjectHandle stream)
{
    QPDFObjectHandle dict = stream.getDict();
    std::vector<std::string> filters;
    // PDF/A wants metadata unfiltered; data in another file is not ours to change.
    if ((c.pdfA && IsMetadata(dict)) || dict.hasKey("/F") || !FilterNames(dict, filters))
        return;
    if (filters.size() == 1 && (filters[0] == "/DCTDecode" || filters[0] == "/DCT"))
        OptimizeJpegStream(c, stream);
    else if (std::all_of(filters.begin(), filters.end(), IsLossless))
        RecompressStream(c, stream);
}

// The PDF/A part the file claims in its metadata; 0 when it claims none. An unreadable
// part counts as 1, the strictest.
int PdfAPart(QPDF& pdf)
{
    QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
    if (!metadata.isStream())
        return 0;
    const RewriteHooks none;
    DecodedData data(none);
    if (!metadata.pipeStreamData(&data, nullptr, 0, qpdf_dl_generalized, true))
        return 0;
    const std::string& xml = data.Data();
    const std::size_t at = xml.find("pdfaid:part");
    if (at == std::string::npos)
        return 0;
    const std::size_t digit = xml.find_first_of("123456789", at + 11);
    return digit != std::string::npos && digit < at + 16 ? xml[digit] - '0' : 1;
}

void Open(QPDF& pdf, int fd)
{
    pdf.setSuppressWarnings(true);
    // A file that needs its cross-reference table rebuilt is damaged: its repair is a guess.
    pdf.setAttemptRecovery(false);
    pdf.processInputSource(std::make_shared<FdInputSource>(fd));
}

std::int64_t Write(QPDF& pdf, int outFd, const RewriteHooks& hooks, bool objectStreams)
{
    if (::ftruncate(outFd, 0) != 0)
        throw WriteError(std::string("cannot write the output: ") + std::strerror(errno));
    FdPipeline out(outFd, hooks);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&out);
    writer.setObjectStreamMode(objectStreams ? qpdf_o_generate : qpdf_o_preserve);
    // Streams are written as they are now; compression here packs the object streams.
    writer.setCompressStreams(true);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.registerProgressReporter(std::make_shared<QPDFWriter::FunctionProgressReporter>(
        [&hooks](int percent) { Report(hooks, 0.8 + percent / 1000.0); }));
    writer.write();
    return out.Written();
}

// The written file must read back cleanly, with as many pages as the input.
bool Verify(int outFd, std::size_t pages, const RewriteHooks& hooks)
{
    try {
        QPDF written;
        Open(written, outFd);
        Reachable(written, nullptr, hooks);
        return written.getAllPages().size() == pages && !written.anyWarnings();
    } catch (const std::exception&) {
        return false;
    }
}

RewriteCode Run(int inFd, int outFd, const RewriteHooks& hooks, RewriteStats& stats, std::string& error)
{
    QPDF pdf;
    Open(pdf, inFd);
    if (pdf.isEncrypted())
        return RewriteCode::Encrypted;
    const std::size_t pages = pdf.getAllPages().size();
    const int pdfAPart = PdfAPart(pdf);
    Context c{hooks, stats, pdfAPart != 0, {}};
    std::vector<QPDFObjectHandle> objects = Reachable(pdf, nullptr, hooks);
    stats.duplicatesMerged = MergeDuplicates(pdf, objects, hooks);
    Report(hooks, 0.1);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        QPDFObjectHandle& h = objects[i];
        if (!h.isStream())
            continue;
        ThrowIfCancelled(hooks);
        ProcessStream(c, h);
        // Written as it is now: the writer would otherwise undo the choices made here.
        h.setFilterOnWrite(false);
        Report(hooks, 0.1 + 0.7 * static_cast<double>(i + 1) / static_cast<double>(objects.size()));
    }
    if (pdf.anyWarnings()) {
        error = "the PDF needed repairs to be read";
        return RewriteCode::Unreadable;
    }
    // PDF/A-1 forbids object streams.
    stats.outputBytes = Write(pdf, outFd, hooks, pdfAPart != 1);
    if (!Verify(outFd, pages, hooks)) {
        error = "the rewritten PDF does not read back with the same pages";
        return RewriteCode::Unverified;
    }
    Report(hooks, 1.0);
    return RewriteCode::Done;
}

} // namespace

const char* RewriteCodeText(RewriteCode code)
{
    switch (code) {
    case RewriteCode::Done: return "rewritten";
    case RewriteCode::Cancelled: return "cancelled";
    case RewriteCode::Unreadable: return "unreadable PDF";
    case RewriteCode::Encrypted: return "encrypted PDF";
    case RewriteCode::WriteFailed: return "output not written";
    case RewriteCode::Unverified: return "rewrite not verified";
    }
    return "unknown";
}

RewriteCode LosslessRewrite(int inFd, int outFd, const RewriteHooks& hooks, std::string& error, RewriteStats* stats)
{
    RewriteStats local;
    RewriteStats& s = stats ? *stats : local;
    s = {};
    struct stat st {};
    s.inputBytes = ::fstat(inFd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
    error.clear();
    RewriteCode code = RewriteCode::Unreadable;
    try {
        code = Run(inFd, outFd, hooks, s, error);
    } catch (const CancelledError&) {
        code = RewriteCode::Cancelled;
    } catch (const WriteError& e) {
        code = RewriteCode::WriteFailed;
        error = e.what();
    } catch (const std::exception& e) {
        // qpdf's own errors (QPDFExc and the standard ones it throws) name what it could not read.
        code = RewriteCode::Unreadable;
        error = e.what();
    }
    if (error.empty() && code != RewriteCode::Done)
        error = RewriteCodeText(code);
    if (code != RewriteCode::Done) {
        s.outputBytes = 0;
        [[maybe_unused]] int ignored = ::ftruncate(outFd, 0);
    }
    return code;
}

} // namespace pictavo
