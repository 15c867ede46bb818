/*
 * Carries jobs, events and file requests over the worker's socket. NextJob stores the job and its
 * first descriptor as the source; engine threads then open the source, or open, commit and discard
 * outputs through Ask. Finish answers and closes the job's descriptors. `lock_` pairs each request
 * with its reply and serializes writes; a failed send or receive ends the process.
 */
#include "worker/WorkerChannel.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace pictavo {

bool CWorkerChannel::NextJob()
{
    WireMessage job;
    // Receiving happens without the lock; the job's fields are swapped in under it.
    if (ReceiveWire(socket_, job) != WireRead::Ok)
        return false;
    std::lock_guard guard(lock_);
    job_ = std::move(job);
    source_ = job_.fds.empty() ? -1 : job_.fds.front();
    sourcePath_ = job_.Get("source");
    return true;
}

void CWorkerChannel::Finish(WireMessage answer)
{
    answer.type = "done";
    std::lock_guard guard(lock_);
    // The program reads the answer as the job's end: nothing of the job may follow it.
    if (!SendWire(socket_, answer))
        std::_Exit(0);
    // Descriptors are closed only after the answer is out.
    job_.CloseFds();
    source_ = -1;
    sourcePath_.clear();
}

void CWorkerChannel::Send(const WireMessage& event)
{
    std::lock_guard guard(lock_);
    if (!SendWire(socket_, event))
        std::_Exit(0);  // the program has gone
}

bool CWorkerChannel::Ask(const WireMessage& request, WireMessage& reply)
{
    std::lock_guard guard(lock_);
    // The lock spans send and receive so no other thread's message can come between a request and
    // its reply.
    if (!SendWire(socket_, request) || ReceiveWire(socket_, reply) != WireRead::Ok || reply.type != "reply")
        std::_Exit(0);
    if (reply.Int("ok") != 0)
        return true;
    // A refusal without its own errno reads as EIO.
    errno = static_cast<int>(reply.Int("errno", EIO));
    return false;
}

int CWorkerChannel::OpenSource(const std::string& path)
{
    std::lock_guard guard(lock_);
    // Only the exact path named in the job is served; anything else is EACCES.
    if (source_ < 0 || path != sourcePath_) {
        errno = EACCES;
        return -1;
    }
    // A copy sharing the file position (reopening by /proc would need the path's permission):
    // readers take turns from the start, or read with pread.
    const int fd = ::fcntl(source_, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0)
        ::lseek(fd, 0, SEEK_SET);
    return fd;
}

bool CWorkerChannel::OpenOutput(const std::string& folder, int& fd, std::string& token)
{
    WireMessage reply;
    if (!Ask(WireMessage("open").Set("folder", folder), reply))
        return false;
    // Any count other than one is a protocol error; extra descriptors are closed, not leaked.
    if (reply.fds.size() != 1) {
        reply.CloseFds();
        errno = EIO;
        return false;
    }
    fd = reply.fds.front();
    token = reply.Get("token");
    return true;
}

std::string CWorkerChannel::CommitOutput(const std::string& token, const std::string& stem, const std::string& ext)
{
    WireMessage reply;
    if (!Ask(WireMessage("commit").Set("token", token).Set("stem", stem).Set("ext", ext), reply))
        return {};
    return reply.Get("path");
}

bool CWorkerChannel::CommitOutputAs(const std::string& token, const std::string& path, bool overReservation)
{
    WireMessage reply;
    return Ask(WireMessage("commitas").Set("token", token).Set("path", path).Set("over", overReservation ? 1 : 0),
               reply);
}

void CWorkerChannel::DiscardOutput(const std::string& token)
{
    // Sent without waiting for a reply, unlike the other output requests.
    Send(WireMessage("discard").Set("token", token));
}

bool CWorkerChannel::RemoveOutput(const std::string& path)
{
    WireMessage reply;
    return Ask(WireMessage("remove").Set("path", path), reply);
}

} // namespace pictavo
