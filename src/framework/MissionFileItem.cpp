/*
 * Implements the item's constructor and its locked accessors. errorText and outputPath are read
 * and written only under the item's lock. The two reset helpers write status, phase and progress
 * under that same lock, so ReadState sees either the old or the new values of all three together.
 */
#include "framework/MissionFileItem.h"

#include <sys/stat.h>

#include "framework/Naming.h"

namespace pictavo {

CFileItemBase::CFileItemBase(const std::string& path)
    : title(TitleOf(path)),
      fileName(FileNameOf(path)),
      sourcePath(path),
      extension(ExtensionOf(path)),
      fileSize(static_cast<std::int64_t>(FileSizeOf(path)))
{
    sizeText = FormatFileSize(static_cast<std::uint64_t>(fileSize));
    // stat follows links, so the device and inode name the target; if stat fails, both stay 0.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        sourceDevice = st.st_dev;
        sourceInode = st.st_ino;
    }
}

bool CFileItemBase::IsListedFile(int fd) const
{
    struct stat st {};
    // An inode of 0 means nothing was known at listing time, and any descriptor is accepted.
    // Otherwise fstat must succeed and both device and inode must match.
    return sourceInode == 0 || (::fstat(fd, &st) == 0 && st.st_dev == sourceDevice && st.st_ino == sourceInode);
}

CFileItemBase::State CFileItemBase::ReadState() const
{
    std::lock_guard<std::mutex> guard(lock);
    return {status.load(), phase.load(), progress.load()};
}

void CFileItemBase::SetError(std::int32_t code, const std::string& text)
{
    std::lock_guard<std::mutex> guard(lock);
    errorCode.store(code);
    errorText = text;
}

void CFileItemBase::ClearError()
{
    // Code 0 with empty text is what FinishRun and the manager's result step read as no error.
    SetError(0, std::string());
}

std::string CFileItemBase::ErrorText() const
{
    std::lock_guard<std::mutex> guard(lock);
    return errorText;
}

void CFileItemBase::SetOutputPath(const std::string& path)
{
    std::lock_guard<std::mutex> guard(lock);
    outputPath = path;
}

std::string CFileItemBase::OutputPath() const
{
    std::lock_guard<std::mutex> guard(lock);
    return outputPath;
}

void CFileItemBase::ResetForStart()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        phase.store(kPhaseIdle);
        status.store(kStatusWaiting);
        progress.store(0.0);
        result.store(kResultNotRun);
        errorCode.store(0);
        errorText.clear();
    }
    // OnReset runs after the lock is released, so an override can call the locked helpers without
    // blocking on the non-recursive mutex.
    OnReset();
}

void CFileItemBase::ReturnToWaiting()
{
    std::lock_guard<std::mutex> guard(lock);
    errorCode.store(0);
    errorText.clear();
    // Unlike ResetForStart, this clears outputPath and leaves `result` as it was.
    outputPath.clear();
    status.store(kStatusWaiting);
    phase.store(kPhaseIdle);
    progress.store(0.0);
}

} // namespace pictavo
