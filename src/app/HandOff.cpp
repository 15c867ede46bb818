/*
 * Writes, reads and deletes hand-off files in the data folder's temp folder. Reading, deleting and
 * writing first open the folder without following links and check that it is this user's and not
 * group or world writable. Reading and deleting then check the name and that the entry is a
 * regular file of this user, and reading also checks that the opened file is the one checked.
 * HandOffReader splits the bytes into lines, decodes each one and sorts the paths into accepted,
 * overlong and duplicate.
 */
#include "app/HandOff.h"

#include "ui/settings/DataFolder.h"
#include "ui/settings/SafeFile.h"
#include "ui/settings/Utf16.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

// Longest line worth decoding: a PATH_MAX path as UTF-16 in Base64 is about 11 KB.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

// Owns one descriptor and closes it on destruction. It can be moved out but not copied or
// assigned, so each descriptor is closed once.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

bool ownedByUs(const struct stat& st) { return st.st_uid == ::geteuid(); }

// The temp folder, when it is a real folder of this user that nobody else may write into.
Fd openHandOffFolder()
{
    Fd dir(::open(HandOffFolder().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!dir || ::fstat(dir.get(), &st) != 0 || !ownedByUs(st) || (st.st_mode & 022) != 0)
        return Fd();
    return dir;
}

// A regular file of this user named `name` in `dir`, without following a link.
bool isOurHandOffFile(int dir, const std::string& name, struct stat& st)
{
    // The name check runs first, so only 16 letters and digits reach fstatat and no separator or
    // ".." can leave the folder.
    return IsHandOffName(name) && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && ownedByUs(st);
}

std::string randomName()
{
    // Each character uses two random words: the first picks upper case, lower case or digit by
    // remainder 3, the second picks the character within it. For example, 7 and 30 give 'a' + 4 =
    // 'e'.
    std::uint32_t r[2 * kHandOffNameLength];
    std::size_t got = 0;
    while (got < sizeof r) {
        ssize_t n = ::getrandom(reinterpret_cast<char*>(r) + got, sizeof r - got, 0);
        // EINTR retries. Any other failure returns an empty name with errno set, which
        // WriteHandOffFile reports.
        if (n < 0 && errno != EINTR)
            return {};
        got += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    std::string name;
    for (std::size_t i = 0; i < kHandOffNameLength; ++i) {
        std::uint32_t kind = r[2 * i] % 3, pick = r[2 * i + 1];
        name += kind == 0 ? char('A' + pick % 26) : kind == 1 ? char('a' + pick % 26) : char('0' + pick % 10);
    }
    return name;
}

class HandOffReader {
public:
    void line(std::string_view text)
    {
        std::string path = DecodeHandOffLine(text);
        if (path.empty())
            return;
        auto units = Utf8ToUtf16(path);
        struct stat st {};
        // Only an existing path has a long form to measure; a vanished one is left to the module.
        if (units && units->size() > kHandOffMaxPathUnits && ::lstat(path.c_str(), &st) == 0)
            unsupported_.push_back(std::move(path));
        else if (!seen_.insert(path).second)
            duplicates_.push_back(std::move(path));
        else
            out_.paths.push_back(std::move(path));
    }

    void readAll(int fd)
    {
        // pending holds a line across reads. overlong marks a line past kMaxLineBytes, whose
        // remaining bytes are dropped until its newline.
        std::string pending;
        bool overlong = false;
        char buf[16384];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            // Each newline ends a line, and the CR before it stays in the line for the decoder. A
            // last line without a newline is still used after the final read.
            for (std::string_view chunk(buf, static_cast<std::size_t>(n)); !chunk.empty();) {
                std::size_t nl = chunk.find('\n');
                std::string_view piece = chunk.substr(0, nl);
                if (!overlong)
                    pending.append(piece);
                if (pending.size() > kMaxLineBytes) {
                    overlong = true;
                    pending.clear();
                }
                if (nl == std::string_view::npos)
                    break;
                if (!overlong)
                    line(pending);
                pending.clear();
                overlong = false;
                chunk.remove_prefix(nl + 1);
            }
        }
        if (!overlong && !pending.empty())
            line(pending);
    }

    HandOffContents finish()
    {
        // Groups appear only when non-empty, unsupported before duplicates. Their members are
        // moved out, so a reader is finished once.
        if (!unsupported_.empty())
            out_.rejected.push_back({kReasonUnsupportedFormat, std::move(unsupported_)});
        if (!duplicates_.empty())
            out_.rejected.push_back({kReasonDuplicateFile, std::move(duplicates_)});
        return std::move(out_);
    }

private:
    HandOffContents out_;
    std::vector<std::string> unsupported_;
    std::vector<std::string> duplicates_;
    std::unordered_set<std::string> seen_;
};

HandOffWriteResult failure(HandOffWriteStatus status, std::string error)
{
    HandOffWriteResult r;
    r.status = status;
    r.error = std::move(error);
    return r;
}

} // namespace

fs::path HandOffFolder()
{
    return DataFolder() / "temp";
}

bool EnsureHandOffFolder()
{
    std::error_code ec;
    fs::create_directories(DataFolder(), ec);
    const fs::path folder = HandOffFolder();
    // The data folder's creation error is ignored, and any failure shows up here instead. An
    // existing entry is accepted and checked below, where O_NOFOLLOW refuses a link.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!dir || ::fstat(dir.get(), &st) != 0 || !ownedByUs(st))
        return false;
    // The mode is compared exactly, since the umask may have narrowed mkdir's mode and an older
    // folder may be wider.
    return (st.st_mode & 07777) == 0700 || ::fchmod(dir.get(), 0700) == 0;
}

bool IsHandOffName(std::string_view name)
{
    if (name.size() != kHandOffNameLength)
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

std::size_t HandOffContents::RejectedCount() const
{
    std::size_t n = 0;
    for (const HandOffGroup& g : rejected)
        n += g.paths.size();
    return n;
}

HandOffContents ReadHandOffFile(const std::string& name)
{
    Fd dir = openHandOffFolder();
    struct stat before {};
    if (!dir || !isOurHandOffFile(dir.get(), name, before))
        return {};
    HandOffReader reader;
    {
        // O_NOFOLLOW and O_NONBLOCK keep the open from following a link or waiting on a FIFO put
        // in the file's place. The inode and device must match the checked entry.
        Fd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (file && ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == before.st_ino &&
            st.st_dev == before.st_dev)
            reader.readAll(file.get());
    }
    ::unlinkat(dir.get(), name.c_str(), 0);
    return reader.finish();
}

bool DeleteHandOffFile(const std::string& name)
{
    Fd dir = openHandOffFolder();
    struct stat st {};
    return dir && isOurHandOffFile(dir.get(), name, st) && ::unlinkat(dir.get(), name.c_str(), 0) == 0;
}

HandOffWriteResult WriteHandOffFile(const std::vector<std::string>& paths)
{
    std::string content;
    // All paths are encoded before anything touches the disk, so a bad path leaves no file behind.
    for (const std::string& path : paths) {
        std::string line = EncodeHandOffLine(path);
        if (line.empty()) {
            HandOffWriteResult r = failure(HandOffWriteStatus::BadPath, kReasonPathEncoding);
            r.refusedPath = path;
            return r;
        }
        content += line;
        content += "\r\n";
    }
    if (!EnsureHandOffFolder())
        return failure(HandOffWriteStatus::FolderFailed, std::strerror(errno));
    // Reopened with the stricter checks, since EnsureHandOffFolder does not test group and other
    // write.
    Fd dir = openHandOffFolder();
    if (!dir)
        return failure(HandOffWriteStatus::FolderFailed, std::strerror(errno));

    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = randomName();
        if (name.empty())
            return failure(HandOffWriteStatus::FileFailed, std::strerror(errno));
        // O_EXCL makes a name collision fail with EEXIST, and the loop then tries another name, up
        // to 100 times.
        Fd file(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file && errno == EEXIST)
            continue;
        if (!file)
            return failure(HandOffWriteStatus::FileFailed, std::strerror(errno));
        if (!WriteAllTo(file.get(), content) || ::fsync(file.get()) != 0) {
            int err = errno;
            ::unlinkat(dir.get(), name.c_str(), 0);
            return failure(HandOffWriteStatus::FileFailed, std::strerror(err));
        }
        HandOffWriteResult r;
        r.status = HandOffWriteStatus::Ok;
        r.name = std::move(name);
        return r;
    }
    return failure(HandOffWriteStatus::FileFailed, std::strerror(EEXIST));
}

} // namespace pictavo
