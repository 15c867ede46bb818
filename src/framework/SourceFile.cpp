/*
 * Routes source opens and output removals. Once a worker has stored its IWorkerFiles in the atomic
 * pointer shared by all threads, both calls go through it; otherwise they act on the path
 * directly.
 */
#include "framework/SourceFile.h"

#include <atomic>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavo {
namespace {

std::atomic<IWorkerFiles*> g_workerFiles{nullptr};

} // namespace

void SetWorkerFiles(IWorkerFiles* files)
{
    g_workerFiles.store(files);
}

IWorkerFiles* WorkerFiles()
{
    return g_workerFiles.load();
}

// O_NONBLOCK applies only to the open. It is cleared once the file is known to be regular, so
// reads block normally. Anything else is closed and reported as EINVAL.
int OpenSourceFile(const std::string& path)
{
    if (IWorkerFiles* files = WorkerFiles())
        return files->OpenSource(path);
    // O_NONBLOCK: a pipe under a file's name must not hold the reader up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool RemoveOutputFile(const std::string& path)
{
    if (IWorkerFiles* files = WorkerFiles())
        return files->RemoveOutput(path);
    std::error_code ec;
    // False both when nothing was there and on error.
    return std::filesystem::remove(path, ec);
}

} // namespace pictavo
