// ImageMagick's process set-up, part of the ImageMagick adapter: the run's private temporary
// folder, the program's own resource limits, and the security policy that lets a picture read
// nothing but itself.
#include "framework/Naming.h"
#include "image/MagickAdapter.h"

#include <Magick++.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

namespace pictavo::magick {
namespace fs = std::filesystem;
namespace {

std::once_flag g_initOnce;
std::string g_runFolder;
bool g_securityPolicy = true;
int g_runLockFd = -1;

constexpr unsigned long long kMiB = 1024ULL * 1024ULL;

// --- the run's private temporary folder ------------------------------------------------

void RemoveRunFolder() {
    if (g_runFolder.empty())
        return;
    std::error_code ec;
    fs::remove_all(g_runFolder, ec);
}

// A run folder of this user whose lock nobody holds belongs to a run that has ended.
void RemoveStaleRunFolders(const fs::path& base) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        struct stat st {};
        if (name.rfind("run-", 0) != 0 || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const int fd = ::open((entry.path() / ".lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        bool stale = fd < 0;
        if (fd >= 0) {
            stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            ::close(fd);
        }
        if (stale)
            fs::remove_all(entry.path(), ec);
    }
}

// The policy names the run folder in a glob pattern: a folder whose path holds glob
// characters cannot be named exactly, so the system's temporary folder is used instead.
bool GlobSafe(const std::string& path) {
    return path.find_first_of("*?[]{}\\\"'<>&") == std::string::npos;
}

// Every user shares the system's temporary folder: our folder there must be a real folder of
// ours (another user may have made it first, or put a link there); else a fresh one.
fs::path SystemBase() {
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    const std::string name = "pictavo-magick-" + std::to_string(::getuid());
    if (EnsurePrivateFolder((tmp / name).string()))
        return tmp / name;
    std::string pattern = (tmp / (name + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
}

void MakeRunFolder(const std::string& cacheFolder) {
    std::error_code ec;
    fs::path base = cacheFolder.empty() ? fs::path() : fs::absolute(cacheFolder, ec);
    // Stale run folders in the base are removed: only a folder of this user alone will do.
    if (base.empty() || ec || !GlobSafe(base.string()) || !EnsurePrivateFolder(base.string()))
        base = SystemBase();
    if (base.empty())
        return;  // as below: no temporary files then
    RemoveStaleRunFolders(base);
    std::string pattern = (base / "run-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return;  // every temporary file is refused then; pictures that need none still work
    g_runFolder = pattern;
    g_runLockFd = ::open((fs::path(g_runFolder) / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (g_runLockFd >= 0)
        ::flock(g_runLockFd, LOCK_EX | LOCK_NB);
    std::atexit(RemoveRunFolder);
}

// --- limits --------------------------------------------------------------------------------

struct Limits {
    unsigned long long memory;  // bytes of pixel cache in memory, all pictures together
    unsigned long long map;     // bytes of pixel cache in mapped files
    unsigned long long area;    // pixels of one picture kept in memory; larger ones go to disk
    unsigned long long side;    // pixels of width or height
    unsigned long long disk;    // bytes of pixel cache on disk
};

Limits ProgramLimits() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const unsigned long long ram =
        pages > 0 && pageSize > 0 ? static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize)
                                  : 4096 * kMiB;
    Limits limits{};
    limits.memory = std::clamp(ram / 4, 256 * kMiB, 2048 * kMiB);
    limits.map = limits.memory * 2;
    limits.area = limits.memory / 8;  // 8 bytes a pixel at Q16 with alpha
    limits.side = 65000;
    limits.disk = 8192 * kMiB;
    return limits;
}

// Resource values in policy files are ceilings, and the first file read sets them: this one is
// read before the system's policy.xml, so the program's own limits hold instead of Debian's.
std::string ResourcePolicy(const Limits& limits) {
    auto row = [](const char* name, unsigned long long value) {
        return std::string("  <policy domain=\"resource\" name=\"") + name + "\" value=\"" + std::to_string(value) +
               "\"/>\n";
    };
    return "<policymap>\n" + row("memory", limits.memory) + row("map", limits.map) + row("area", limits.area) +
           row("width", limits.side) + row("height", limits.side) + row("disk", limits.disk) + "</policymap>\n";
}

// Rules come after every policy file, so they win over the system's and the user's. A picture
// is read from memory; the only paths ImageMagick may open are in the run folder (its own
// temporary files). Delegates would hand the picture to outside programs that read any file.
std::string SecurityPolicy(const std::string& runFolder) {
    std::string xml = "<policymap>\n"
                      "  <policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>\n"
                      "  <policy domain=\"path\" rights=\"none\" pattern=\"*\"/>\n";
    if (!runFolder.empty())
        xml += "  <policy domain=\"path\" rights=\"read|write\" pattern=\"" + runFolder + "/*\"/>\n";
    xml += "  <policy domain=\"coder\" rights=\"none\" pattern=\"{EPHEMERAL,URL,HTTP,HTTPS,FTP,FILE,MSL,TEXT,TXT,"
           "MPC,CACHE,VID,TILE,X,SCREENSHOT,SHOW,WIN,PS,PS2,PS3,EPS,EPI,EPSF,EPSI,PDF,PDFA,XPS}\"/>\n"
           "</policymap>\n";
    return xml;
}

// Reloads the policy cache with the program's resource file read first. The cache was built
// when Magick++ was loaded, before any code of ours ran.
void LoadResourcePolicy(const std::string& runFolder, const Limits& limits) {
    if (runFolder.empty())
        return;
    {
        std::ofstream file(fs::path(runFolder) / "policy.xml", std::ios::binary | std::ios::trunc);
        file << ResourcePolicy(limits);
        if (!file)
            return;
    }
    const char* previous = std::getenv("MAGICK_CONFIGURE_PATH");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("MAGICK_CONFIGURE_PATH", runFolder.c_str(), 1);
    MagickCore::PolicyComponentTerminus();
    MagickCore::PolicyComponentGenesis();
    char* value = MagickCore::GetPolicyValue("resource:memory");  // builds the cache now
    if (value != nullptr)
        MagickCore::RelinquishMagickMemory(value);
    if (previous != nullptr)
        ::setenv("MAGICK_CONFIGURE_PATH", saved.c_str(), 1);
    else
        ::unsetenv("MAGICK_CONFIGURE_PATH");
}

void ApplyLimits(const Limits& limits) {
    using namespace MagickCore;
    SetMagickResourceLimit(MemoryResource, limits.memory);
    SetMagickResourceLimit(MapResource, limits.map);
    SetMagickResourceLimit(AreaResource, limits.area);
    SetMagickResourceLimit(WidthResource, limits.side);
    SetMagickResourceLimit(HeightResource, limits.side);
    SetMagickResourceLimit(DiskResource, limits.disk);
    // ImageMagick counts its time limit from the first picture of the process and ends the
    // whole process when it runs out; cancel and the pool bound each picture instead.
    SetMagickResourceLimit(TimeResource, MagickResourceInfinity);
}

// SVG's XML may name external entities (a file's text pulled into the picture). Nothing
// outside the picture is loaded.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

void ApplySecurityPolicy(const std::string& runFolder) {
    xmlSetExternalEntityLoader(RefuseExternalEntity);
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    // Font lists include further files: read them while every path is still open.
    MagickCore::GetTypeInfo("*", exception);
    MagickCore::GetColorInfo("*", exception);
    MagickCore::SetMagickSecurityPolicy(SecurityPolicy(runFolder).c_str(), exception);
    if (!runFolder.empty())
        MagickCore::SetImageRegistry(MagickCore::StringRegistryType, "temporary-path", runFolder.c_str(), exception);
    MagickCore::DestroyExceptionInfo(exception);
}

} // namespace

void Initialize(const std::string& programPath, const std::string& cacheFolder, int poolWorkers) {
    std::call_once(g_initOnce, [&] {
        Magick::InitializeMagick(programPath.empty() ? nullptr : programPath.c_str());
        // Pictures need tens of MiB of pixel cache each; keeping that memory in the heap
        // between pictures saves the page faults of fresh mappings (several times the
        // encoding time of a photo). ReleaseFreeMemory gives it back after a batch.
        ::mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
        ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
        MakeRunFolder(cacheFolder);
        const Limits limits = ProgramLimits();
        LoadResourcePolicy(g_runFolder, limits);
        if (g_securityPolicy)
            ApplySecurityPolicy(g_runFolder);
        ApplyLimits(limits);
    });
    // Several pool workers already use the cores; ImageMagick's own threads would fight them.
    if (poolWorkers > 1)
        MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, 1);
}

void SetSecurityPolicy(bool on) {
    g_securityPolicy = on;
}

std::string TemporaryFolder() {
    return g_runFolder;
}

void ReleaseFreeMemory() {
    ::malloc_trim(0);
}

} // namespace pictavo::magick
