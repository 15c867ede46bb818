// qpdf 11 warns unless told that this code uses std::shared_ptr, never its old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include "pdfcompress/QpdfRewrite.h"

#include "pdfcompress/FlateCodec.h"
#include "pdfcompress/JpegLossless.h"

#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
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
// Ghostscript child may share, never matters and no path is opened. Reads go through a block
// kept here: the tokenizer asks for a few bytes at a time.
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
        std::size_t done = 0;
        while (done < length && pos_ < size_) {
            if (pos_ < blockStart_ || pos_ >= blockStart_ + static_cast<qpdf_offset_t>(blockSize_))
                Fill();
            const auto from = static_cast<std::size_t>(pos_ - blockStart_);
            const std::size_t n = std::min(length - done, blockSize_ - from);
            if (n == 0)
                break; // the file ended early
            std::memcpy(buffer + done, block_.data() + from, n);
            done += n;
            pos_ += static_cast<qpdf_offset_t>(n);
        }
        return done;
    }
    void unreadCh(char) override
    {
        if (pos_ > 0)
            --pos_;
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;

    void Fill()
    {
        blockStart_ = pos_;
        blockSize_ = 0;
        while (blockSize_ < kBlock) {
            const ssize_t got = ::pread(fd_, block_.data() + blockSize_, kBlock - blockSize_,
                                        blockStart_ + static_cast<qpdf_offset_t>(blockSize_));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw std::runtime_error(std::string("cannot read the input: ") + std::strerror(errno));
            if (got == 0)
                break;
            blockSize_ += static_cast<std::size_t>(got);
        }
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
// decode, so a cancel is also kept in a flag.
class DecodedData : public Pipeline {
public:
    // `data` is cleared; it is the caller's, so that its memory serves stream after stream.
    DecodedData(const RewriteHooks& hooks, std::string& data) : Pipeline("decoded", nullptr), hooks_(hooks), data_(data)
    {
        data_.clear();
    }
    void write(unsigned char const* data, std::size_t length) override
    {
        if (data_.size() + length > kMaxDecoded)
            throw std::length_error("stream too large");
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
    bool cancelled = false;

private:
    const RewriteHooks& hooks_;
    std::string& data_;
    std::int64_t nextLook_ = kCancelStep;
};

using Remap = std::map<QPDFObjGen, QPDFObjectHandle>;

// The indirect objects `object` names through its direct arrays and dictionaries (a stream
// through its dictionary). References in `remap` are pointed at their stand-ins on the way.
void References(QPDFObjectHandle object, const Remap* remap, std::vector<QPDFObjectHandle>& found)
{
    std::vector<QPDFObjectHandle> pending{object.isStream() ? object.getDict() : object};
    // The object `child` stands for, and whether that is another one.
    auto follow = [&](QPDFObjectHandle child) -> std::pair<QPDFObjectHandle, bool> {
        if (!child.isIndirect()) {
            if (child.isArray() || child.isDictionary())
                pending.push_back(child);
            return {child, false};
        }
        const auto it = remap ? remap->find(child.getObjGen()) : Remap::const_iterator();
        const bool replaced = remap && it != remap->end();
        found.push_back(replaced ? it->second : child);
        return {found.back(), replaced};
    };
    while (!pending.empty()) {
        QPDFObjectHandle h = pending.back();
        pending.pop_back();
        if (h.isArray()) {
            const int n = h.getArrayNItems();
            for (int i = 0; i < n; ++i)
                if (auto [to, replaced] = follow(h.getArrayItem(i)); replaced)
                    h.setArrayItem(i, to);
        } else if (h.isDictionary()) {
            for (auto& [key, value] : h.getDictAsMap())
                if (auto [to, replaced] = follow(value); replaced)
                    h.replaceKey(key, to);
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

// A stream's stored bytes, held by qpdf's buffer.
struct RawData {
    explicit RawData(QPDFObjectHandle stream) : buffer(stream.getRawStreamData()) {}
    std::string_view View() const
    {
        return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
    }
    std::shared_ptr<Buffer> buffer;
};

// Streams are the same when their dictionaries, but for /Length, and their stored bytes are.
using StreamKey = std::tuple<std::string, std::size_t, std::size_t>;

StreamKey KeyOf(QPDFObjectHandle stream)
{
    QPDFObjectHandle dict = stream.getDict().shallowCopy();
    dict.removeKey("/Length");
    const RawData raw(stream);
    return {dict.unparse(), raw.View().size(), std::hash<std::string_view>{}(raw.View())};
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
                                      [&](QPDFObjectHandle& s) { return RawData(s).View() == RawData(h).View(); });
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
    for (QPDFObjectHandle& f : filter.wrapInArray().getArrayAsVector()) {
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
    static const std::map<std::string, int> kFamilies{
        {"/DeviceGray", 1}, {"/G", 1},   {"/CalGray", 1}, {"/Indexed", 1},    {"/I", 1},    {"/Separation", 1},
        {"/DeviceRGB", 3},  {"/RGB", 3}, {"/CalRGB", 3},  {"/Lab", 3},        {"/DeviceCMYK", 4}, {"/CMYK", 4}};
    const bool array = space.isArray() && space.getArrayNItems() > 0;
    QPDFObjectHandle family = array ? space.getArrayItem(0) : space;
    QPDFObjectHandle second = array && space.getArrayNItems() > 1 ? space.getArrayItem(1) : QPDFObjectHandle::newNull();
    if (!family.isName())
        return 0;
    if (family.getName() == "/ICCBased" && second.isStream())
        return IntOf(second.getDict().getKey("/N"), 0);
    if (family.getName() == "/DeviceN" && second.isArray())
        return second.getArrayNItems();
    auto it = kFamilies.find(family.getName());
    return it == kFamilies.end() ? 0 : it->second;
}

bool IsPicture(QPDFObjectHandle dict)
{
    return dict.getKey("/Subtype").isNameAndEquals("/Image");
}

// Whether zlib data says it was made at zlib's strongest level: another pass gains about 1 %
// of it (pdfTeX writes such streams; Ghostscript uses zlib's default).
bool AtZlibsBest(std::string_view zlib)
{
    return zlib.size() >= 2 && (static_cast<unsigned char>(zlib[1]) >> 6) == 3;
}

// The rows of a picture as a PNG predictor describes them.
RowLayout LayoutOf(QPDFObjectHandle dict)
{
    RowLayout layout;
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

bool IsFlate(const std::string& filter)
{
    return filter == "/FlateDecode" || filter == "/Fl";
}

// The /DecodeParms of a stream whose bytes pass through a PNG or TIFF predictor; null when
// there is none.
QPDFObjectHandle PredictorParms(QPDFObjectHandle dict)
{
    for (QPDFObjectHandle& p : dict.getKey("/DecodeParms").wrapInArray().getArrayAsVector())
        if (p.isDictionary() && IntOf(p.getKey("/Predictor"), 1) > 1)
            return p;
    return QPDFObjectHandle::newNull();
}

// Bytes of one predicted row as stored (PNG rows begin with their filter's number); 0 when the
// parameters make no sense.
std::size_t StoredRowBytes(QPDFObjectHandle parms)
{
    const RowLayout rows{IntOf(parms.getKey("/Columns"), 1), IntOf(parms.getKey("/Colors"), 1),
                         IntOf(parms.getKey("/BitsPerComponent"), 8)};
    if (!rows.Valid())
        return 0;
    return rows.RowBytes() + (IntOf(parms.getKey("/Predictor"), 1) >= 10 ? 1 : 0);
}

struct Context {
    const RewriteHooks& hooks;
    RewriteStats& stats;
    bool pdfA = false; // the file claims to be PDF/A
    CFlateCodec flate;
    std::string decoded, rows; // reused from stream to stream
};

// A JPEG picture stored again with optimised tables when that is smaller.
void OptimizeJpegStream(Context& c, QPDFObjectHandle stream)
{
    std::string better = OptimizeJpeg(RawData(stream).View(), c.hooks.cancelled);
    ThrowIfCancelled(c.hooks);
    if (better.empty())
        return;
    stream.replaceStreamData(better, QPDFObjectHandle(), QPDFObjectHandle());
    ++c.stats.jpegsOptimised;
}

// A stream with only lossless filters (or none) stored again with the strongest Flate, for a
// picture also with PNG row filters, whichever is smallest; left alone when nothing is smaller.
void RecompressStream(Context& c, QPDFObjectHandle stream, const std::vector<std::string>& filters, bool predicted)
{
    bool ok = false;
    std::size_t rawSize = 0;
    if (!predicted && filters.size() == 1 && IsFlate(filters[0])) {
        const RawData raw(stream); // the usual case, decoded faster here than by qpdf
        rawSize = raw.View().size();
        if (AtZlibsBest(raw.View()) && !IsPicture(stream.getDict()))
            return;
        ok = c.flate.Decode(raw.View(), kMaxDecoded, c.decoded);
    } else {
        rawSize = stream.getRawStreamData()->getSize();
        DecodedData decoded(c.hooks, c.decoded);
        bool attempted = false;
        ok = stream.pipeStreamData(&decoded, &attempted, 0, qpdf_dl_specialized, true);
        if (decoded.cancelled)
            throw CancelledError{};
        ok = ok && (filters.empty() || attempted);
    }
    ThrowIfCancelled(c.hooks);
    if (!ok)
        return; // damaged, too large or with parameters qpdf cannot undo: kept as stored
    std::string best = c.flate.Encode(c.decoded, rawSize);
    QPDFObjectHandle dict = stream.getDict();
    QPDFObjectHandle parms = QPDFObjectHandle::newNull();
    const RowLayout layout = IsPicture(dict) ? LayoutOf(dict) : RowLayout{};
    if (PngFilterRows(c.decoded, layout, c.rows)) {
        std::string predicted = c.flate.Encode(c.rows, best.empty() ? rawSize : best.size());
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

// A Flate stream with a predictor is decoded to its samples and stored again like any other
// when its rows are whole. Readers undo an incomplete last row in their own ways: then the
// predicted bytes are kept and only the Flate around them is made again.
void PredictedStream(Context& c, QPDFObjectHandle stream, const std::vector<std::string>& filters)
{
    const RawData raw(stream);
    if (!c.flate.Decode(raw.View(), kMaxDecoded, c.decoded))
        return;
    const std::size_t row = StoredRowBytes(PredictorParms(stream.getDict()));
    if (row != 0 && c.decoded.size() % row == 0) {
        RecompressStream(c, stream, filters, true);
        return;
    }
    std::string better = c.flate.Encode(c.decoded, raw.View().size());
    ThrowIfCancelled(c.hooks);
    if (better.empty())
        return;
    stream.replaceStreamData(better, QPDFObjectHandle(), QPDFObjectHandle());
    ++c.stats.streamsRecompressed;
}

void ProcessStream(Context& c, QPDFObjectHandle stream)
{
    QPDFObjectHandle dict = stream.getDict();
    std::vector<std::string> filters;
    // PDF/A wants metadata unfiltered; data in another file is not ours to change.
    if ((c.pdfA && dict.getKey("/Type").isNameAndEquals("/Metadata")) || dict.hasKey("/F") ||
        !FilterNames(dict, filters))
        return;
    if (filters.size() == 1 && (filters[0] == "/DCTDecode" || filters[0] == "/DCT")) {
        OptimizeJpegStream(c, stream);
    } else if (!PredictorParms(dict).isNull()) {
        if (filters.size() == 1 && IsFlate(filters[0]))
            PredictedStream(c, stream, filters);
    } else if (std::all_of(filters.begin(), filters.end(), IsLossless)) {
        RecompressStream(c, stream, filters, false);
    }
}

// The PDF/A part the file claims in its metadata; 0 when it claims none. An unreadable
// part counts as 1, the strictest.
int PdfAPart(QPDF& pdf)
{
    QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
    if (!metadata.isStream())
        return 0;
    const RewriteHooks none;
    std::string bytes;
    DecodedData data(none, bytes);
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

// The page count the catalog's page tree states; -1 when there is none.
long long StatedPages(QPDF& pdf)
{
    QPDFObjectHandle count = pdf.getRoot().getKey("/Pages").getKey("/Count");
    return count.isInteger() ? count.getIntValue() : -1;
}

// The written file must open cleanly and state the input's page count. Reading only its
// cross-reference table, catalog and page-tree root keeps this cheap.
bool Verify(int outFd, long long pages)
{
    try {
        QPDF written;
        Open(written, outFd);
        return StatedPages(written) == pages && !written.anyWarnings();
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
    const long long pages = StatedPages(pdf);
    const int pdfAPart = PdfAPart(pdf);
    Context c{hooks, stats, pdfAPart != 0, {}, {}, {}};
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
    if (!Verify(outFd, pages)) {
        error = "the rewritten PDF does not open with the same page count";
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
