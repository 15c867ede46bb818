/*
 * Puts a finished result on disk through CAtomicOutput: the bytes go into an unnamed file in the
 * target's folder, which is then linked at the exact target or at the first free name of its
 * series.
 */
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

} // namespace

std::string SeriesPath(const std::string& target, int counter) {
    if (counter < 0)
        return target;
    const fs::path path(target);
    // Example: "/out/photo.jpg" with 2 gives "/out/photo_2.jpg"; a name without an extension gets
    // no dot.
    return (path.parent_path() / (path.stem().string() + "_" + std::to_string(counter) + path.extension().string()))
        .string();
}

ImgStatus WriteResult(const std::string& target, const std::string& bytes, OutputNaming naming, mode_t mode,
                      std::string& saved) {
    saved.clear();
    const std::string folder = fs::path(target).parent_path().string();
    CAtomicOutput output;
    // A bare file name has an empty parent, so the current folder is used.
    if (!output.Open(folder.empty() ? std::string(".") : folder))
        return Failed(folder, errno);
    output.SetMode(mode);
    if (const int error = WriteAll(output.Fd(), bytes); error != 0)
        return Failed(target, error);
    if (naming == OutputNaming::Exact) {
        // The caller may have reserved the name with an empty file: the result replaces it.
        if (output.CommitOverReservation(target)) {
            saved = target;
            return ImgStatus::Ok();
        }
        // EEXIST means a file other than an empty reservation holds the name.
        return errno == EEXIST ? ImgStatus::Fail(ImgError::WriteFailed, "文件已存在：" + target) : Failed(target, errno);
    }
    // Tries the target itself (-1), then _0 to _65535. EEXIST moves on to the next name; any other
    // error stops.
    for (int counter = -1; counter <= kMaxSeriesCounter; ++counter) {
        const std::string candidate = SeriesPath(target, counter);
        if (output.CommitAs(candidate)) {
            saved = candidate;
            return ImgStatus::Ok();
        }
        if (errno != EEXIST)
            return Failed(candidate, errno);
    }
    return ImgStatus::Fail(ImgError::WriteFailed, "没有可用的文件名");
}

} // namespace pictavo
