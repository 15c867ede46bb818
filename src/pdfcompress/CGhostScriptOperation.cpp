#include "pdfcompress/CGhostScriptOperation.h"

#include <ghostscript/iapi.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace pictavo {

namespace {

// Output kept per stream; a damaged file can make Ghostscript warn without end.
constexpr std::size_t kMaxKeptText = 1 << 20;

void Keep(std::string& store, std::string_view text)
{
    store.append(text);
    if (store.size() > kMaxKeptText)
        store.erase(0, store.size() - kMaxKeptText / 2);
}

// Callbacks may not throw through Ghostscript's C frames.
template <class F>
int Guarded(int fallback, F&& f)
{
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

} // namespace

std::string PsHexString(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2 + 2);
    out += '<';
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0xf];
    }
    out += '>';
    return out;
}

std::string GsOutputFileArg(const std::string& path)
{
    std::string arg = "-sOutputFile=";
    for (char c : path) {
        if (c == '%')
            arg += '%';
        arg += c;
    }
    return arg;
}

bool PlausiblePageCount(std::int64_t pages, std::int64_t fileBytes)
{
    return pages > 0 && pages <= fileBytes;
}

CGsFile::CGsFile(const std::string& path, Mode mode)
{
    // O_NONBLOCK so that a FIFO cannot block the open; it is refused right after.
    const int flags = mode == Mode::Read ? O_RDONLY : (O_WRONLY | O_NOFOLLOW);
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (mode == Mode::WriteEmpty && st.st_size != 0)) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    size_ = static_cast<std::int64_t>(st.st_size);
    gsPath_ = "/proc/self/fd/" + std::to_string(fd);
    if (::access(gsPath_.c_str(), F_OK) != 0)
        gsPath_ = path; // no /proc: Ghostscript gets the path itself
}

CGsFile::~CGsFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

CGhostScriptOperation::~CGhostScriptOperation()
{
    if (instance_)
        End(0);
}

int CGhostScriptOperation::RunGhostscript(const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& readable)
{
    return End(Begin(arguments, readable));
}

int CGhostScriptOperation::Begin(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& readable)
{
    stdoutText.clear();
    stderrText.clear();
    void* inst = nullptr; // a stale value would be taken as an instance to share
    int code = gsapi_new_instance(&inst, this);
    if (code < 0)
        return code;
    instance_ = inst;
    gsapi_set_stdio_with_handle(instance_, StdinFn, StdoutFn, StderrFn, this);
    gsapi_set_poll_with_handle(instance_, PollFn, this);
    code = gsapi_set_arg_encoding(instance_, GS_ARG_ENCODING_UTF8);
    for (const std::string& path : readable)
        if (code == 0)
            code = gsapi_add_control_path(instance_, GS_PERMIT_FILE_READING, path.c_str());
    if (code != 0)
        return code;
    std::vector<char*> argv;
    argv.reserve(arguments.size());
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    return gsapi_init_with_args(instance_, static_cast<int>(argv.size()), argv.data());
}

int CGhostScriptOperation::RunCode(const std::string& code)
{
    int exitCode = 0;
    return gsapi_run_string(instance_, code.c_str(), 0, &exitCode);
}

int CGhostScriptOperation::End(int lastCode)
{
    if (!instance_)
        return lastCode;
    int result = gsapi_exit(instance_);
    if (!GsSucceeded(lastCode))
        result = lastCode;
    gsapi_delete_instance(instance_);
    instance_ = nullptr;
    return result;
}

int CGhostScriptOperation::OnStdout(std::string_view text)
{
    Keep(stdoutText, text);
    return static_cast<int>(text.size());
}

int CGhostScriptOperation::OnStderr(std::string_view text)
{
    Keep(stderrText, text);
    return static_cast<int>(text.size());
}

// Ghostscript never gets the program's own standard input: it reads end of file.
int CGhostScriptOperation::StdinFn(void*, char*, int)
{
    return 0;
}

int CGhostScriptOperation::StdoutFn(void* handle, const char* str, int len)
{
    auto* self = static_cast<CGhostScriptOperation*>(handle);
    return Guarded(len, [&] { return self->OnStdout(std::string_view(str, static_cast<std::size_t>(len))); });
}

int CGhostScriptOperation::StderrFn(void* handle, const char* str, int len)
{
    auto* self = static_cast<CGhostScriptOperation*>(handle);
    return Guarded(len, [&] { return self->OnStderr(std::string_view(str, static_cast<std::size_t>(len))); });
}

// Debian's build never calls it; kept for builds that do.
int CGhostScriptOperation::PollFn(void* handle)
{
    return static_cast<CGhostScriptOperation*>(handle)->cancelFlag.load() ? -1 : 0;
}

} // namespace pictavo
