/*
 * Lets a worker process write outputs only where a job permits, working on the program's side of
 * the socket. Open creates an unnamed output in an allowed folder, hands its descriptor to the
 * worker and keeps it under a token. Commit or CommitAs later name that output, and the resulting
 * path is recorded in named_. Remove deletes only recorded or reserved paths. At the end of a job,
 * Finish drops outputs still unnamed, and Undo also deletes every named path.
 */
#include "framework/WorkerBroker.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <sys/stat.h>

namespace pictavo {
namespace {

namespace fs = std::filesystem;

std::string Folder(const std::string& path)
{
    // Normalises lexically and ends with one slash, so "/out", "/out/" and "/out/a/.." all become
    // "/out/". They then compare equal in FolderAllowed and CommitAs.
    std::string folder = fs::path(path).lexically_normal().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// A name inside its folder: one component, not "." or "..".
bool PlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

WireMessage Reply(bool ok, int error = 0)
{
    WireMessage reply("reply");
    reply.Set("ok", ok ? 1 : 0);
    // A failure reported with error 0 becomes EIO, so a failed reply never carries errno 0.
    reply.Set("errno", ok ? 0 : (error != 0 ? error : EIO));
    return reply;
}

// The worker gave the file its bits before asking for a name: it may narrow them, never widen.
void KeepWorkerMode(CAtomicOutput& output)
{
    struct stat st {};
    // A bitwise AND with the descriptor's current mode can only clear bits, never add them. If
    // fstat fails, the output's mode is left as it was.
    if (::fstat(output.Fd(), &st) == 0)
        output.SetMode(output.Mode() & st.st_mode);
}

} // namespace

CWorkerBroker::CWorkerBroker(std::vector<std::string> folders, std::vector<std::string> reserved)
    : reserved_(std::move(reserved))
{
    for (const std::string& folder : folders)
        folders_.push_back(Folder(folder));
}

bool CWorkerBroker::Handle(const WireMessage& message, int socket)
{
    WireMessage reply;
    // Each request that expects an answer gets exactly one reply on socket. Discard gets none, and
    // unknown types return false so the caller can treat them as events.
    if (message.type == "open")
        reply = Open(message);
    else if (message.type == "commit")
        reply = Commit(message);
    else if (message.type == "commitas")
        reply = CommitAs(message);
    else if (message.type == "remove")
        reply = Remove(message);
    else if (message.type == "discard") {
        // Dropping the entry destroys its output without naming it.
        open_.erase(message.Get("token"));
        return true;
    } else
        return false;
    SendWire(socket, reply);
    return true;
}

WireMessage CWorkerBroker::Open(const WireMessage& request)
{
    const std::string folder = Folder(request.Get("folder"));
    if (!FolderAllowed(folder))
        return Reply(false, EACCES);
    CAtomicOutput output;
    if (!output.Open(folder))
        return Reply(false, errno);
    // Tokens come from a running counter ("1", "2", ...), so each open in this broker gets a
    // distinct one.
    const std::string token = std::to_string(++next_);
    WireMessage reply = Reply(true);
    reply.Set("token", token);
    reply.fds.push_back(output.Fd());
    // The folder is kept per token so that CommitAs can check its target stays in the folder the
    // output was opened in.
    folderOf_[token] = folder;
    open_.emplace(token, std::move(output));
    return reply;
}

WireMessage CWorkerBroker::Commit(const WireMessage& request)
{
    const auto it = open_.find(request.Get("token"));
    const std::string stem = request.Get("stem");
    const std::string ext = request.Get("ext");
    // Rejects unknown tokens, and any stem and extension that would form a name with a slash, a
    // NUL, or just "." or "..".
    if (it == open_.end() || !PlainName(stem + "." + ext) || ext.find('/') != std::string::npos)
        return Reply(false, EINVAL);
    KeepWorkerMode(it->second);
    const std::string path = it->second.Commit(stem, ext);
    if (path.empty())
        return Reply(false, errno);
    // Only a successful commit removes the token; a failed one leaves the output open for another
    // try or for discard.
    open_.erase(it);
    named_.push_back(path);
    WireMessage reply = Reply(true);
    reply.Set("path", path);
    return reply;
}

WireMessage CWorkerBroker::CommitAs(const WireMessage& request)
{
    const std::string token = request.Get("token");
    const auto it = open_.find(token);
    const fs::path path(request.Get("path"));
    // The target's parent folder, once normalised, must equal the token's folder, so the name
    // cannot leave it.
    if (it == open_.end() || !PlainName(path.filename().string()) || Folder(path.parent_path().string()) != folderOf_[token])
        return Reply(false, EINVAL);
    KeepWorkerMode(it->second);
    // Goes through CommitOverReservation only when the worker asks to overwrite and the path is on
    // the reserved list; every other case uses plain CommitAs.
    const bool over = request.Int("over") != 0 && Reserved(path.string());
    const bool ok = over ? it->second.CommitOverReservation(path.string()) : it->second.CommitAs(path.string());
    if (!ok)
        return Reply(false, errno);
    open_.erase(it);
    named_.push_back(path.string());
    return Reply(true);
}

WireMessage CWorkerBroker::Remove(const WireMessage& request)
{
    const std::string path = request.Get("path");
    // Only paths named in this job, or reserved for it, may be removed.
    const bool ours = std::find(named_.begin(), named_.end(), path) != named_.end() || Reserved(path);
    std::error_code ec;
    if (!ours)
        return Reply(false, EACCES);
    const bool removed = fs::remove(path, ec);
    // The path leaves named_ even when removal failed, so Undo does not try it again.
    named_.erase(std::remove(named_.begin(), named_.end(), path), named_.end());
    // A missing file gives removed false with no error code, which Reply turns into EIO.
    return Reply(removed, ec.value());
}

void CWorkerBroker::Finish()
{
    open_.clear();
}

void CWorkerBroker::Undo()
{
    open_.clear();
    std::error_code ec;
    for (const std::string& path : named_)
        fs::remove(path, ec);
    named_.clear();
}

bool CWorkerBroker::FolderAllowed(const std::string& folder) const
{
    return std::find(folders_.begin(), folders_.end(), folder) != folders_.end();
}

bool CWorkerBroker::Reserved(const std::string& path) const
{
    return std::find(reserved_.begin(), reserved_.end(), path) != reserved_.end();
}

} // namespace pictavo
