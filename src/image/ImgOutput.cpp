#include "image/ImgOutput.h"

#include "framework/AtomicOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pictavo {
namespace fs = std::filesystem;
namespace {

int WriteAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

ImgStatus Failed(const std::string& what, int error) {
    return ImgStatus::Fail(ImgError::WriteFailed, what + "（" + std::strerror(error) + "）");
}

// An empty regular file: a name its caller reserved before the picture was made.
bool IsReservation(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// Replaces a reservation through a hidden file in the same folder, renamed over it.
ImgStatus ReplaceReservation(const std::string& target, const std::string& bytes, mode_t mode) {
    const fs::path path(target);
    std::string temp = (path.parent_path() / ("." + path.filename().string().substr(0, 200) + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Failed(target, errno);
    ::fchmod(fd, mode);
    int error = WriteAll(fd, bytes);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return Failed(target, error);
    }
    return ImgStatus::Ok();
}

} // namespace

std::string SeriesPath(const std::string& target, int counter) {
    if (counter < 0)
        return target;
    const fs::path path(target);
    return (path.parent_path() / (path.stem().string() + "_" + std::to_string(counter) + path.extension().string()))
        .string();
}

ImgStatus WriteResult(const std::string& target, const std::string& bytes, OutputNaming naming, mode_t mode,
                      std::string& saved) {
    saved.clear();
    const std::string folder = fs::path(target).parent_path().string();
    CAtomicOutput output;
    if (!output.Open(folder.empty() ? std::string(".") : folder))
        return Failed(folder, errno);
    output.SetMode(mode);
    if (const int error = WriteAll(output.Fd(), bytes); error != 0)
        return Failed(target, error);
    const int last = naming == OutputNaming::Exact ? -1 : kMaxSeriesCounter;
    for (int counter = -1; counter <= last; ++counter) {
        const std::string candidate = SeriesPath(target, counter);
        if (output.CommitAs(candidate)) {
            saved = candidate;
            return ImgStatus::Ok();
        }
        if (errno != EEXIST)
            return Failed(candidate, errno);
    }
    if (naming == OutputNaming::Exact && IsReservation(target)) {
        output.Discard();
        const ImgStatus status = ReplaceReservation(target, bytes, mode);
        if (status.ok())
            saved = target;
        return status;
    }
    return ImgStatus::Fail(ImgError::WriteFailed,
                           naming == OutputNaming::Exact ? target + " 已存在" : std::string("没有可用的文件名"));
}

} // namespace pictavo
