/*
 * Writes outputs so that a file appears under its final name only when it is whole. Open creates
 * an unnamed O_TMPFILE in the target folder, or else a hidden ".pictavo-<16 hex>.part" file. The
 * caller writes through the descriptor, and Commit, CommitAs or CommitOverReservation then sets
 * the mode, fsyncs and links the file under a name that is not taken. Each hidden name is first
 * appended to a per-process journal in a private folder, so a later start can delete the leftovers
 * of processes that no longer exist. When WorkerFiles() gives an object, opening, committing and
 * discarding go through it by token instead.
 */
#include "framework/AtomicOutput.h"

#include "framework/Naming.h"
#include "framework/SourceFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

constexpr const char* kTempPrefix = ".pictavo-";
constexpr const char* kTempSuffix = ".part";

struct Journal {
    // Guards folder; an empty folder means no journal, so Record writes nothing.
    std::mutex lock;
    std::string folder;
};

Journal& TheJournal()
{
    static Journal journal;
    return journal;
}

std::string JournalPath(const std::string& folder, pid_t pid)
{
    // For example, folder "/d/journal" and pid 4242 give "/d/journal/outputs-4242.journal".
    return folder + "/outputs-" + std::to_string(pid) + ".journal";
}

// Notes a hidden temporary so that a start after a kill can remove it.
void Record(const std::string& tempPath)
{
    Journal& journal = TheJournal();
    std::lock_guard guard(journal.lock);
    if (journal.folder.empty())
        return;
    // The name is recorded before the file is created, so a kill between the two steps leaves no
    // unrecorded temporary.
    const std::string line = tempPath + "\n";
    const int fd = ::open(JournalPath(journal.folder, ::getpid()).c_str(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::string RandomHex()
{
    static std::mutex lock;
    static std::random_device device;
    std::lock_guard guard(lock);
    char text[17];
    // Two 32-bit draws printed as 8 hex digits each give the 16 digits that IsOurTempName
    // requires.
    std::snprintf(text, sizeof text, "%08x%08x", device(), device());
    return text;
}

bool IsOurTempName(const std::string& name)
{
    static const std::regex pattern(R"(\.pictavo-[0-9a-f]{16}\.part)");
    // The journal cleanup deletes only names of this exact form, so a journal line that points at
    // any other file is left alone.
    return std::regex_match(name, pattern);
}

// The pid a journal's name gives ("outputs-<pid>.journal"); 0 for any other name, or a number
// no process can have.
pid_t JournalPid(const std::string& name)
{
    static const std::regex journalName(R"(outputs-([0-9]{1,10})\.journal)");
    std::smatch match;
    if (!std::regex_match(name, match, journalName))
        return 0;
    long long pid = 0;
    const std::string digits = match[1].str();
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // Values above 1 << 22 (4194304) give 0; "outputs-0.journal" gives 0, and eleven or more
    // digits already fail the pattern.
    return error == std::errc() && pid > 0 && pid <= (1 << 22) ? static_cast<pid_t>(pid) : 0;
}

std::string WithSlash(std::string folder)
{
    // For example, "/tmp" becomes "/tmp/", while "/tmp/" is kept.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Renames without replacing; falls back to claim-then-rename where the file system cannot say
// "no replace" (the claimed name is ours, so only our own empty claim is replaced).
int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only errors meaning the file system cannot rename without replacing lead to the fallback;
    // EEXIST and others are returned with errno intact.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    // O_EXCL creates the empty claim only when the name is free, and rename then replaces just
    // that claim.
    const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (claim < 0)
        return -1;
    ::close(claim);
    if (::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    // errno is saved across unlink, so the caller sees the rename's error rather than the
    // cleanup's.
    const int saved = errno;
    ::unlink(to.c_str());
    errno = saved;
    return -1;
}

// The process's umask, read without changing it (umask() would race other threads); read once,
// as the program never changes it.
mode_t ReadUmask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The line reads like "Umask:\t0022"; the text after the label is parsed as octal, giving
        // 022.
        if (line.rfind("Umask:", 0) != 0)
            continue;
        unsigned mask = 0;
        std::istringstream(line.substr(6)) >> std::oct >> mask;
        return static_cast<mode_t>(mask & 0777);
    }
    return 077;  // unknown: the safest
}

mode_t ProcessUmask()
{
    // Read once; initialization of a function-local static is thread-safe.
    static const mode_t mask = ReadUmask();
    return mask;
}

} // namespace

mode_t OutputModeFor(const std::vector<std::string>& sources)
{
    // The umask mode is ANDed with each source's mode, and a source that cannot be stat'ed caps it
    // at 0600. With umask 022 and one 0640 source this gives 0640; an empty list gives 0644.
    mode_t mode = 0666 & ~ProcessUmask();
    for (const std::string& source : sources) {
        struct stat st {};
        // Masking with 0666 above also clears the file-type bits that st_mode carries.
        mode &= ::stat(source.c_str(), &st) == 0 ? st.st_mode : 0600;
    }
    return mode;
}

mode_t OutputModeFor(int sourceFd)
{
    struct stat st {};
    return (0666 & ~ProcessUmask()) & (::fstat(sourceFd, &st) == 0 ? st.st_mode : 0600);
}

CAtomicOutput::CAtomicOutput(CAtomicOutput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), mode_(other.mode_), folder_(std::move(other.folder_)),
      tempPath_(std::move(other.tempPath_)), token_(std::move(other.token_))
{
}

CAtomicOutput& CAtomicOutput::operator=(CAtomicOutput&& other) noexcept
{
    if (this != &other) {
        // Any output this object still holds is discarded before taking over the other's.
        Discard();
        fd_ = std::exchange(other.fd_, -1);
        mode_ = other.mode_;
        folder_ = std::move(other.folder_);
        tempPath_ = std::move(other.tempPath_);
        token_ = std::move(other.token_);
    }
    return *this;
}

CAtomicOutput::~CAtomicOutput()
{
    Discard();
}

bool CAtomicOutput::Open(const std::string& folder, Form form)
{
    // A second Open first drops the earlier output.
    Discard();
    folder_ = WithSlash(folder);
    // The mode is set from the umask here and applied only in Finish, since the file is created
    // with 0600.
    mode_ = 0666 & ~ProcessUmask();
    if (IWorkerFiles* files = WorkerFiles())
        return files->OpenOutput(folder_, fd_, token_);
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (form == Form::Auto) {
        // The unnamed file vanishes on close unless it was linked, so a crash leaves nothing
        // behind.
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            return true;
        // These errors mean the kernel or file system lacks O_TMPFILE, which falls back to a named
        // temporary; any other error fails.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    // The file system has no unnamed files: a hidden name of ours, recorded for later removal.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string path = folder_ + kTempPrefix + RandomHex() + kTempSuffix;
        Record(path);
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) {
            tempPath_ = std::move(path);
            return true;
        }
        // Only a name collision is retried, up to 8 random names.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

std::string CAtomicOutput::ProcPath() const
{
    // For example, descriptor 7 gives "/proc/self/fd/7"; it is empty when nothing is open.
    return fd_ < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd_);
}

long long CAtomicOutput::Size() const
{
    struct stat st {};
    // Gives 0 when nothing is open or fstat fails.
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// Its final bits, then everything on disk: what appears under the name is whole.
bool CAtomicOutput::Finish()
{
    ::fchmod(fd_, mode_);  // a file system without permissions keeps its own
    return ::fsync(fd_) == 0;
}

bool CAtomicOutput::LinkTo(const std::string& path)
{
    if (tempPath_.empty()) {
        // Linking through the /proc path with AT_SYMLINK_FOLLOW gives the unnamed file its first
        // name.
        if (::linkat(AT_FDCWD, ProcPath().c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        // Without /proc only a privileged process may link a descriptor.
        return errno == ENOENT && ::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
    }
    if (::link(tempPath_.c_str(), path.c_str()) == 0) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
        return true;
    }
    // A taken name returns false with errno EEXIST, which the callers read.
    if (errno == EEXIST)
        return false;
    // Other link errors, such as a file system without hard links, fall back to a rename that does
    // not replace.
    if (RenameNoReplace(tempPath_, path) != 0)
        return false;
    tempPath_.clear();
    return true;
}

std::string CAtomicOutput::Commit(const std::string& stem, const std::string& ext)
{
    if (fd_ < 0 || !Finish())
        return {};
    if (!token_.empty()) {
        std::string path = WorkerFiles()->CommitOutput(token_, stem, ext);
        // The token is dropped only on success, so after a failure Discard still tells the worker.
        if (!path.empty())
            Forget();
        return path;
    }
    std::string path = ClaimUniqueName(folder_, stem, ext, [this](const std::string& candidate) {
        if (LinkTo(candidate))
            return NameClaim::Claimed;
        // Taken lets ClaimUniqueName try another candidate, while Failed stops it.
        return errno == EEXIST ? NameClaim::Taken : NameClaim::Failed;
    });
    if (!path.empty())
        Discard();
    return path;
}

bool CAtomicOutput::CommitAs(const std::string& path)
{
    return CommitExactly(path, false);
}

bool CAtomicOutput::CommitOverReservation(const std::string& path)
{
    return CommitExactly(path, true);
}

bool CAtomicOutput::CommitExactly(const std::string& path, bool overReservation)
{
    if (fd_ < 0 || !Finish())
        return false;
    if (!token_.empty()) {
        if (!WorkerFiles()->CommitOutputAs(token_, path, overReservation))
            return false;
        Forget();
        return true;
    }
    // The reservation path is tried only after a plain link fails, and it relies on errno being
    // EEXIST from that link.
    if (!LinkTo(path) && !(overReservation && ReplaceReservation(path)))
        return false;
    Discard();
    return true;
}

// Linked under a hidden name first, then renamed over the reservation (an empty regular file)
// in one step.
bool CAtomicOutput::ReplaceReservation(const std::string& path)
{
    struct stat st {};
    // Only an empty regular file counts as a reservation; anything else, including a symlink,
    // which lstat does not follow, reports EEXIST.
    if (errno != EEXIST || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) {
        errno = EEXIST;
        return false;
    }
    const std::string hidden = folder_ + kTempPrefix + RandomHex() + kTempSuffix;
    // The new hidden name is recorded before it is created, as in Open.
    Record(hidden);
    if (!LinkTo(hidden))
        return false;
    // rename replaces the reservation in one step, so readers see either the empty file or the
    // whole output.
    if (::rename(hidden.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(hidden.c_str());
        errno = saved;
        return false;
    }
    return true;
}

void CAtomicOutput::Forget()
{
    // The worker keeps the committed output, so only the local descriptor is closed, without a
    // discard request.
    token_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void CAtomicOutput::Discard()
{
    // A worker-held output is discarded through the worker, a named temporary is unlinked, and
    // closing the descriptor drops an unnamed one.
    if (!token_.empty()) {
        WorkerFiles()->DiscardOutput(token_);
        token_.clear();
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void SetOutputJournalFolder(const std::string& folder)
{
    Journal& journal = TheJournal();
    std::lock_guard guard(journal.lock);
    // An empty folder turns the journal off.
    journal.folder = folder;
}

void OpenOutputJournal(const std::string& dataFolder)
{
    const std::string folder = WithSlash(dataFolder) + "journal";
    // Only a folder no one else can write into: the journal names files that will be deleted.
    if (!CreateFolderTree(dataFolder) || !EnsurePrivateFolder(folder))
        return;
    SetOutputJournalFolder(folder);
    // Runs after the folder is set, since RemoveStaleOutputs reads it from the journal.
    RemoveStaleOutputs();
}

void RemoveStaleOutputs(std::chrono::seconds minAge)
{
    std::string folder;
    {
        Journal& journal = TheJournal();
        std::lock_guard guard(journal.lock);
        // The folder is copied under the lock and then used without it; an empty or unreadable
        // folder yields no entries.
        folder = journal.folder;
    }
    std::error_code ec;
    const auto now = std::chrono::system_clock::now();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const pid_t pid = JournalPid(entry.path().filename().string());
        // Skips other names, this process's own journal, live processes, and a kill that fails
        // with anything but ESRCH, such as another user's process.
        if (pid == 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat journal {};
        // lstat does not follow links, so only a regular journal file owned by this user is read.
        if (::lstat(entry.path().c_str(), &journal) != 0 || !S_ISREG(journal.st_mode) || journal.st_uid != ::getuid())
            continue;  // not written by us
        bool keep = false;
        std::ifstream lines(entry.path());
        for (std::string path; std::getline(lines, path);) {
            struct stat st {};
            // A line is acted on only when its file name is ours and the file still exists; a file
            // already gone is simply skipped.
            if (!IsOurTempName(fs::path(path).filename().string()) || ::lstat(path.c_str(), &st) != 0)
                continue;
            if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid())
                continue;
            const auto age = now - std::chrono::system_clock::from_time_t(st.st_mtime);
            if (age < minAge)
                keep = true;  // still young: try again at a later start
            else
                ::unlink(path.c_str());
        }
        if (!keep)
            fs::remove(entry.path(), ec);
    }
}

} // namespace pictavo
