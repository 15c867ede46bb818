/*
 * Starts the window program. RunProgram first answers the maintenance, help and version calls
 * before any QApplication exists. It then builds the application, loads the settings and the look,
 * and lets CSingleExe decide the role of this process. The lock holder goes through
 * RunFirstInstance: loading screen, installation check, data folder, toast, module panels, main
 * window and event loop. A later process instead reports a missing runtime folder, asks the
 * running window forward when it has no arguments, or hands its arguments over in HandOver.
 * g_scalePercent is set once from the primary screen and read through ScalePercent.
 */
#include "app/AppStart.h"

#include "app/CSingleExe.h"
#include "ui/DesktopOpen.h"
#include "app/HandOff.h"
#include "app/LaunchArgs.h"
#include "app/RuntimeFolder.h"
#include "app/SDlgMain.h"
#include "app/SplashLink.h"
#include "ui/UiText.h"
#include "ui/dialogs/SDlgTipChina.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "ui/dialogs/ToolTipManager.h"
#include "ui/settings/DataFolder.h"
#include "framework/AtomicOutput.h"
#include "ui/settings/GlobalSetting.h"
#include "app/FileIntake.h"
#include "framework/ModulePart.h"
#include "image/SPartMoudleImageController.h"
#include "image2pdf/CImage2PDFPart.h"
#include "pdf2image/CPDF2ImagePart.h"
#include "pdfcompress/CPDFCompressPart.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QScreen>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace pictavo {

namespace {

// Stays 100 when there is no primary screen.
int g_scalePercent = 100;

// Only ever raises the soft limit, and never above the hard one. For example, soft 1024 with hard
// 4096 and 8192 wanted gives 4096; an unlimited hard limit gives 8192. A failed getrlimit or
// setrlimit leaves the limit as it was.
void RaiseOpenFileLimit(rlim_t wanted)
{
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= wanted)
        return;
    lim.rlim_cur = lim.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, lim.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &lim);
}

// Runs a desktop tool with fixed arguments and waits for it; missing tools are skipped.
void RunTool(std::vector<std::string> argv)
{
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH. When the tool cannot be started nothing is waited for, and the
    // tool's exit status is ignored.
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

// The "share" folder of the prefix the program is installed in (<prefix>/libexec/pictavo/
// holds the program), or empty when it runs from elsewhere (a build tree).
std::filesystem::path InstalledShareFolder()
{
    std::error_code ec;
    // /proc/self/exe names the running binary itself, so a symlink used to start it does not
    // change the result. For example, /usr/libexec/pictavo/pictavo gives /usr/share.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.parent_path().filename() != "pictavo" || exe.parent_path().parent_path().filename() != "libexec")
        return {};
    return exe.parent_path().parent_path().parent_path() / "share";
}

void RefreshDesktopDatabases(const std::filesystem::path& share)
{
    std::error_code ec;
    // Each cache is rebuilt only when its folder exists. An empty path, as when neither HOME nor
    // XDG_DATA_HOME is usable, skips both.
    if (!share.empty() && std::filesystem::is_directory(share / "applications", ec))
        RunTool({"update-desktop-database", "-q", (share / "applications").string()});
    if (!share.empty() && std::filesystem::is_directory(share / "mime/packages", ec))
        RunTool({"update-mime-database", (share / "mime").string()});
}

// The installer's maintenance call: the desktop's file-type and launcher caches are rebuilt,
// the user's own and those of the prefix the program is installed in.
void RefreshFileAssociations()
{
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::filesystem::path share;
    // XDG_DATA_HOME counts only when it is an absolute path; otherwise ~/.local/share is used.
    if (dataHome && *dataHome == '/')
        share = dataHome;
    else if (home && *home)
        share = std::filesystem::path(home) / ".local/share";
    RefreshDesktopDatabases(share);
    const std::filesystem::path installed = InstalledShareFolder();
    std::error_code ec;
    // The prefix's folder is refreshed unless it is the same folder as the user's. When equivalent
    // cannot compare them, for instance because the user's folder does not exist, it returns false
    // and the prefix's folder is refreshed.
    if (!installed.empty() && !std::filesystem::equivalent(installed, share, ec))
        RefreshDesktopDatabases(installed);
}

int RunFirstInstance(QApplication& app, const std::vector<std::string>& args, const CSingleExe& guard)
{
    SplashLink& splash = SplashLink::Instance();
    // A loading screen that fails to start is only logged; start-up goes on without it.
    const int started = splash.Start();
    if (started != SplashLink::kStarted)
        DebugLog("loading screen not started: " + std::to_string(started));

    const std::filesystem::path programDir(QCoreApplication::applicationDirPath().toStdString());
    const std::vector<std::string> missing = MissingInstalledFiles(programDir);
    // The loading screen is finished before the dialog opens. The function returns 0 without
    // creating the main window or touching the data folder.
    if (!missing.empty()) {
        for (const std::string& file : missing)
            std::fprintf(stderr, "pictavo: missing installed file %s\n", file.c_str());
        splash.Finish();
        SDlgTipChina tip(Tr(kDisplayName), Tr("检测到程序不完整，请重新下载安装！"), QString(), QString(),
                         Tr("前往官网"), Tr("取消"));
        // The help page says how to install.
        if (tip.DoModal(nullptr) == IDOK)
            OpenHelpPage(HelpPage::Start, true);
        return 0;
    }
    // The data folder and the output journal exist before any module panel or the main window is
    // created.
    EnsureDataFolder();
    OpenOutputJournal(DataFolder().string());

    // The toast is created hidden and owned here. It is deleted only on the normal exit path
    // below.
    auto* toast = new SDlgToastOwn;
    SDlgToastOwn::SetInstance(toast);
    toast->hide();

    RegisterModuleParts();
    CFileIntake::Install(SDlgMain::Create(args, &splash, guard.SocketPath().string()));
    const int result = app.exec();
    // _Exit skips destructors and atexit handlers. The flush keeps buffered output from being
    // lost, and the toast and main window are deliberately left alive.
    if (WorkersAbandoned()) {
        // Settings are saved and the temporary folders gone; a stuck worker must not keep the
        // process alive, and its objects must not be destroyed under it.
        std::fprintf(stderr, "pictavo: a conversion did not stop in time; ending without it\n");
        std::fflush(nullptr);
        std::_Exit(result);
    }

    // The toast is deleted before the main window is destroyed.
    delete toast;
    SDlgMain::Destroy();
    return result;
}

int HandOver(const std::vector<std::string>& args, const CSingleExe& guard)
{
    // The guard's time-out, 3000 ms as RunProgram sets it, bounds the connection retries.
    const HandOverResult result = SendHandOver(guard.SocketPath(), args, ActivationTokenFromEnvironment(),
                                               std::chrono::milliseconds(guard.findTimeoutMs));
    switch (result) {
    case HandOverResult::Sent:
        break;
    case HandOverResult::NoServer:
        std::fprintf(stderr, "pictavo: the running instance did not answer; the files were not handed over\n");
        break;
    case HandOverResult::BadArguments:
        std::fprintf(stderr, "pictavo: an argument is not valid UTF-8 and cannot be handed over\n");
        break;
    case HandOverResult::Unreachable: {
        SDlgTipChina tip(Tr(kDisplayName),
                         Tr("通过管理员权限打开程序，右键菜单操作及拖拽文件功能将会失效，请重新打开再试"), QString(),
                         QString(), Tr("确定"), QString());
        tip.DoModal(nullptr);
        // args[1] is the hand-off file named on the command line ("pictavo MODULE HANDOFF"). It is
        // deleted because no instance will read it.
        if (args.size() >= 2)
            DeleteHandOffFile(args[1]);
        break;
    }
    }
    // The process ends with 0 whatever the result, after printing or showing why.
    return 0;
}

// Without a private folder for the lock and the socket the program cannot tell whether it
// runs already: it says so instead of ending without a window.
int ReportNoRuntimeFolder(const std::string& problem)
{
    std::string tried;
    for (const std::filesystem::path& dir : RuntimeFolderCandidates())
        tried += (tried.empty() ? "" : ", ") + dir.string();
    std::fprintf(stderr, "pictavo: cannot start: no private runtime folder can be used (tried %s): %s\n",
                 tried.c_str(), problem.c_str());
    SDlgTipChina tip(Tr(kDisplayName), Tr(kTextNoRuntimeFolder), FromUtf8(tried), QString(), Tr("确定"), QString());
    tip.DoModal(nullptr);
    return 1;
}

// The usage, as every desktop program prints it without opening a window.
void PrintUsage()
{
    std::printf("Usage: pictavo\n"
                "       pictavo MODULE HANDOFF\n"
                "       pictavo --help | --version\n"
                "\n"
                "%s converts PDFs and pictures in batches. Without arguments it opens its window;\n"
                "the file-manager menus start it with a module key (pdf2image, image2pdf,\n"
                "compresspdf, compressimage) and the name of a hand-off file. A second start hands\n"
                "its files to the running window.\n"
                "\n"
                "The same conversions without a window: pictavo-cli --help.\n",
                kDisplayName);
}

} // namespace

int ScalePercent()
{
    return g_scalePercent;
}

void ApplyLook(QApplication& app)
{
    CToolTipManager::Install(app);
    // Every window of the program, the start-up tips included, carries the product's icon.
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(kProductIcon)));
    // The first of these families that is installed becomes the 13 px application font. When none
    // is installed, Qt's default font stays.
    for (const char* family : {"Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei"}) {
        if (QFontDatabase::hasFamily(QLatin1String(family))) {
            QFont font{QString::fromLatin1(family)};
            font.setPixelSize(13);
            QApplication::setFont(font);
            break;
        }
    }
    QFile sheet(QStringLiteral(":/styles/default.qss"));
    // A missing style sheet resource leaves Qt's default style.
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

void RegisterModuleParts()
{
    RegisterPDF2ImagePart();
    RegisterImagePart();
    RegisterImage2PDFPart();
    RegisterPDFCompressPart();
}

std::vector<std::string> MissingInstalledFiles(const std::filesystem::path& programDir)
{
    std::vector<std::string> missing;
    std::error_code ec;
    const std::filesystem::path loading = programDir / SplashLink::kProgramName;
    // The loading screen must be executable by this user; the script only has to be a regular
    // file.
    if (::access(loading.c_str(), X_OK) != 0)
        missing.push_back(loading.string());
    const std::filesystem::path script = programDir / "pys" / "img2pdf.py";
    if (!std::filesystem::is_regular_file(script, ec))
        missing.push_back(script.string());
    return missing;
}

int RunProgram(int argc, char** argv)
{
    // Raised first, before anything in the process opens files.
    RaiseOpenFileLimit(8192);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    // The installer's call and the questions for the usage and the version need no window
    // and no display.
    switch (ParseLaunchArgs(args).form) {
    case LaunchForm::Maintenance:
        RefreshFileAssociations();
        return 0;
    case LaunchForm::Help:
        PrintUsage();
        return 0;
    case LaunchForm::Version:
        std::printf("pictavo %s\n", PICTAVO_VERSION);
        return 0;
    default:
        break;
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pictavo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PICTAVO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("pictavo"));
    InstallTranslator(app);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        g_scalePercent = static_cast<int>(screen->logicalDotsPerInchX()) * 100 / 96;

    GlobalSetting::Instance().Load();
    ApplyLook(app);

    CSingleExe guard;
    // The first check must not ask for the window to come forward, because a process with
    // arguments sends its own control frame along with them in HandOver.
    guard.bringToFront = false;
    guard.findTimeoutMs = 3000;
    // Only this branch keeps the lock. The guard lives on the stack until RunFirstInstance
    // returns, so the lock is held for the whole event loop.
    if (guard.Check())
        return RunFirstInstance(app, args, guard);
    if (!guard.problem.empty())
        return ReportNoRuntimeFolder(guard.problem);
    // With no arguments, a second Check with bringToFront on sends only the request to come
    // forward.
    if (args.empty()) {
        guard.bringToFront = true;
        guard.Check();
        return 0;
    }
    return HandOver(args, guard);
}

} // namespace pictavo
