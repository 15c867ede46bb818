// The command line end to end: real PDFs, the real engine, the real binary.
#include "CliRunner.h"

#include "common/TestDirs.h"
#include "common/TestPdf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace pictavo::test;
using ::testing::HasSubstr;

namespace {

// Fixture whose sources live in tmp/in and whose CLI runs with tmp/run as its current folder, so
// the capture files stay out of the input and output folders.
class CliTest : public TempDirTest {
protected:
    fs::path in() const { return tmp.path() / "in"; }
    fs::path runDir() const { return tmp.path() / "run"; }

    // Writes a PDF of `pages` pages, each PdfPage{200, 300}, into the input folder and answers its
    // path.
    fs::path pdf(const std::string& name, int pages)
    {
        writePdf(in() / name, makePdf(std::vector<PdfPage>(static_cast<size_t>(pages), PdfPage{200, 300})));
        return in() / name;
    }
    CliRun cli(std::vector<std::string> args) { return RunCli(args, runDir()); }

    // Every file below `dir` with its bytes: nothing outside the outputs may change.
    static std::map<std::string, std::string> Snapshot(const fs::path& dir)
    {
        std::map<std::string, std::string> all;
        // Keys are paths relative to `dir`, as listFiles gives them, and only regular files are
        // read.
        for (const auto& f : listFiles(dir))
            all[f] = readFile(dir / f);
        return all;
    }
};

TEST_F(CliTest, Pdf2ImageWritesOnePicturePerSelectedPage)
{
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> expected; // below the output folder
    };
    const Case cases[] = {
        {{}, {"Korvane/doc/1.jpg", "Korvane/doc/2.jpg", "Korvane/doc/3.jpg"}},
        {{"--no-subfolder", "--format", "png", "--pages", "2-3"}, {"doc/2.png", "doc/3.png"}},
        {{"--no-subfolder", "--format", "bmp", "--pages", "odd"}, {"doc/1.bmp", "doc/3.bmp"}},
        {{"--no-subfolder", "--long"}, {"doc.jpg"}},
    };
    pdf("doc.pdf", 3);
    for (const Case& c : cases) {
        fs::path out = tmp.path() / "out";
        // --json sends the machine report to stdout, and 48 dpi keeps the pictures small and the
        // runs quick.
        std::vector<std::string> args{"pdf2image", "--json", "--dpi", "48", "-o", out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(in().string());
        CliRun run = cli(args);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        // listFiles sorts its relative paths, so comparing whole vectors checks both that every
        // expected picture exists and that nothing else was written.
        EXPECT_EQ(listFiles(out), c.expected) << ::testing::PrintToString(c.options);
        EXPECT_THAT(run.out, HasSubstr("\"result\":\"succeeded\""));
        // The counts are per source file, so one PDF of three pages counts as a single success.
        EXPECT_THAT(run.out, HasSubstr("{\"summary\":{\"succeeded\":1,\"failed\":0,\"cancelled\":0,\"refused\":0}}"));
        // Each case starts from an empty output folder, while the same source PDF stays in place.
        fs::remove_all(out);
    }
}

// A long picture split where JPEG stops (pages of 9,600 pixels, six to a picture) names all
// of its pictures.
TEST_F(CliTest, ASplitLongPictureNamesEveryPicture)
{
    // At 48 dpi a page 14,400 points tall is 14,400 / 72 × 48 = 9,600 pixels. Six pages make
    // 57,600 pixels, and a seventh would pass JPEG's 65,535-pixel limit, so 13 pages split 6 + 6 +
    // 1 into three pictures.
    writePdf(in() / "tall.pdf", makePdf(std::vector<PdfPage>(13, PdfPage{30, 14400})));
    const fs::path out = tmp.path() / "out";
    CliRun run = cli({"pdf2image", "--json", "--long", "--dpi", "48", "--no-subfolder", "-o", out.string(),
                      (in() / "tall.pdf").string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(listFiles(out), (std::vector<std::string>{"tall1.jpg", "tall2.jpg", "tall3.jpg"}));
    // The outputs are listed in order as full paths built from the output folder.
    EXPECT_THAT(run.out, HasSubstr("\"outputs\":[\"" + (out / "tall1.jpg").string() + "\",\"" +
                                   (out / "tall2.jpg").string() + "\",\"" + (out / "tall3.jpg").string() + "\"]"));
}

TEST_F(CliTest, RefusedFilesAreReportedByReasonAndTheRestConverts)
{
    pdf("good.pdf", 1);
    writeFile("in/broken.pdf", damagedPdf());
    writeFile("in/notes.txt", "text");
    ASSERT_TRUE(writeEncryptedPdf(pdf("plain.pdf", 1), in() / "locked.pdf"));
    // Only the encrypted copy stays among the sources.
    fs::remove(in() / "plain.pdf");

    // The folder and a path that does not exist are both given, and the run still converts
    // good.pdf.
    CliRun run = cli({"pdf2image", "--json", "--dpi", "48", in().string(), (in() / "missing.pdf").string()});
    // Exit status 1 marks a run in which some file did not convert, as against 2 for usage errors
    // below.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_THAT(run.out, HasSubstr("broken.pdf\",\"result\":\"refused\",\"outputs\":[],\"errorCode\":-1,\"error\":\"PDF解析异常\""));
    EXPECT_THAT(run.out, HasSubstr("locked.pdf\",\"result\":\"refused\",\"outputs\":[],\"errorCode\":-1,"
                                   "\"error\":\"PDF文件受密码保护，请先移除密码再添加\""));
    // Unlike the two unreadable PDFs, which carry -1, a file of an unsupported type carries
    // errorCode 0.
    EXPECT_THAT(run.out, HasSubstr("notes.txt\",\"result\":\"refused\",\"outputs\":[],\"errorCode\":0,\"error\":\"不支持该文件格式\""));
    EXPECT_THAT(run.out, HasSubstr("\"summary\":{\"succeeded\":1,\"failed\":0,\"cancelled\":0,\"refused\":3}"));
    EXPECT_THAT(run.err, HasSubstr("PDF解析异常:"));
    EXPECT_TRUE(fs::exists(in() / "Korvane/good/1.jpg"));
}

// The terminal follows the locale as the window does; the JSON keeps the program's own texts.
TEST_F(CliTest, TheTerminalSpeaksTheUsersLanguage)
{
    pdf("good.pdf", 1);
    writeFile("in/broken.pdf", damagedPdf());
    ASSERT_TRUE(writeEncryptedPdf(pdf("plain.pdf", 1), in() / "locked.pdf"));
    fs::remove(in() / "plain.pdf");
    ::setenv("PICTAVO_LANG", "en_US", 1);
    CliRun run = cli({"pdf2image", "--json", "--dpi", "48", in().string()});
    ::setenv("PICTAVO_LANG", "zh_CN", 1);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_THAT(run.out, HasSubstr("\"error\":\"PDF文件受密码保护，请先移除密码再添加\""));
    // On the terminal side even the summary line follows the locale.
    EXPECT_THAT(run.err, HasSubstr("1 succeeded, 0 failed, 0 cancelled, 2 refused\n"));
    EXPECT_THAT(run.err, HasSubstr("The PDF is protected by a password. Remove the password, then add the file again:\n"));
    EXPECT_THAT(run.err, HasSubstr("The PDF cannot be read:\n"));
    // The paths here are ASCII, so any other byte would be a Chinese text left.
    EXPECT_TRUE(std::all_of(run.err.begin(), run.err.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << run.err;
}

TEST_F(CliTest, ASecondRunNeverOverwrites)
{
    pdf("doc.pdf", 1);
    // The first runs write the outputs that the second runs must leave alone, both beside the
    // source and in an -o folder.
    ASSERT_EQ(cli({"pdf2image", "--dpi", "48", "--no-subfolder", in().string()}).exitStatus, 0);
    ASSERT_EQ(cli({"compresspdf", "--no-subfolder", "-o", (tmp.path() / "c").string(), (in() / "doc.pdf").string()}).exitStatus, 0);
    // The snapshot covers the sources, the first outputs and the data folder.
    auto before = Snapshot(tmp.path());
    ASSERT_EQ(cli({"pdf2image", "--dpi", "48", "--no-subfolder", (in() / "doc.pdf").string()}).exitStatus, 0);
    ASSERT_EQ(cli({"compresspdf", "--no-subfolder", "-o", (tmp.path() / "c").string(), (in() / "doc.pdf").string()}).exitStatus, 0);
    auto after = Snapshot(tmp.path());
    for (const auto& [name, bytes] : before) {
        // Files below data/ are left out of the comparison.
        if (name.rfind("data/", 0) != 0) {
            EXPECT_EQ(after[name], bytes) << name << " changed";
        }
    }
    // A name that is already taken gets "(1)" before the extension instead of being replaced.
    EXPECT_TRUE(after.count("in/doc/1(1).jpg"));
    EXPECT_TRUE(after.count("c/doc(1).pdf"));
}

TEST_F(CliTest, CompressPdfLevelsAndRatio)
{
    // Two pages of PdfPage{300, 300, 400}, which give compression something to shrink.
    writePdf(in() / "pic.pdf", makePdf({PdfPage{300, 300, 400}, PdfPage{300, 300, 400}}));
    auto source = fs::file_size(in() / "pic.pdf");
    // Each strength, two levels and a ratio, must give one output smaller than the source.
    for (std::vector<std::string> strength : {std::vector<std::string>{"--level", "high"}, {"--level", "low"}, {"--ratio", "30"}}) {
        fs::path out = tmp.path() / "out";
        std::vector<std::string> args{"compresspdf", "--json", "--no-subfolder", "-o", out.string()};
        args.insert(args.end(), strength.begin(), strength.end());
        args.push_back((in() / "pic.pdf").string());
        CliRun run = cli(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        ASSERT_EQ(listFiles(out), std::vector<std::string>{"pic.pdf"});
        EXPECT_LT(fs::file_size(out / "pic.pdf"), source) << strength[1];
        fs::remove_all(out);
    }
}

// Without Ghostscript (hidden behind a device file in a mount namespace of its own), a PDF
// fails with a reason that says so.
TEST_F(CliTest, CompressPdfWithoutGhostscriptSaysItIsMissing)
{
    // Probes whether unprivileged user and mount namespaces work here before relying on them.
    if (std::system("unshare --user --map-root-user --mount true 2>/dev/null") != 0)
        GTEST_SKIP() << "no user and mount namespaces here";
    pdf("doc.pdf", 1);
    const fs::path out = tmp.path() / "out";
    // Inside the namespace, /dev/null is bind-mounted over /usr/bin/gs, and exec "$0" "$@" then
    // runs the CLI, whose path is the first word after the sh script, with the remaining words as
    // its arguments. Stdout goes to tmp/json.
    const std::string command = "unshare --user --map-root-user --mount sh -c "
                                "'mount --bind /dev/null /usr/bin/gs && exec \"$0\" \"$@\"' " +
                                std::string(PICTAVO_CLI) + " compresspdf --json --no-subfolder -o '" + out.string() +
                                "' '" + (in() / "doc.pdf").string() + "' >'" + (tmp.path() / "json").string() + "'";
    const int status = std::system(command.c_str());
    // std::system answers a wait status, so WEXITSTATUS takes the program's exit code out of it.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_THAT(readFile(tmp.path() / "json"), HasSubstr("\"result\":\"failed\",\"outputs\":[],\"errorCode\":-100,"
                                                         "\"error\":\"找不到 Ghostscript（/usr/bin/gs）\""));
    // A failed compression leaves no partial PDF behind.
    EXPECT_EQ(listFiles(out), std::vector<std::string>{});
}

TEST_F(CliTest, UsageErrorsExitWithTwo)
{
    pdf("doc.pdf", 1);
    // The cases cover no arguments, an unknown module, no files, a format the module refuses, a
    // dpi of 10, an unreadable page list, an unknown option, a ratio of 5 and an option without
    // its value.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"nosuchmodule", "x.pdf"},
        {"pdf2image"},
        {"pdf2image", "--format", "gif", "x.pdf"},
        {"pdf2image", "--dpi", "10", "x.pdf"},
        {"pdf2image", "--pages", "abc", "x.pdf"},
        {"pdf2image", "--unknown", "x.pdf"},
        {"compresspdf", "--ratio", "5", "x.pdf"},
        {"compresspdf", "--level"},
    };
    for (const auto& args : cases) {
        CliRun run = cli(args);
        EXPECT_EQ(run.exitStatus, 2) << ::testing::PrintToString(args);
        EXPECT_FALSE(run.err.empty());
    }
    // A usage error must stop the run before anything is written beside the sources.
    EXPECT_EQ(listFiles(in()), std::vector<std::string>{"doc.pdf"});
}

// The help lists every module's options, or one module's; a module whose program is missing
// beside pictavo-cli is named in a clear error.
TEST_F(CliTest, HelpAndMissingModulePrograms)
{
    const CliRun all = cli({"--help"});
    EXPECT_EQ(all.exitStatus, 0);
    for (const char* key : {"pdf2image options:", "image2pdf options:", "compresspdf options:", "compressimage options:"})
        EXPECT_NE(all.out.find(key), std::string::npos) << key;
    const CliRun one = cli({"compresspdf", "--help"});
    EXPECT_EQ(one.exitStatus, 0);
    EXPECT_NE(one.out.find("--level high|medium|low"), std::string::npos);
    EXPECT_EQ(one.out.find("pdf2image options:"), std::string::npos);
    const CliRun version = cli({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // The version line must be exactly the program name, a dotted number and a newline.
    EXPECT_THAT(version.out, ::testing::MatchesRegex("pictavo-cli [0-9]+\\.[0-9]+(\\.[0-9]+)*\n"));

    // A copy of the CLI alone in a folder has no module programs beside it.
    const fs::path alone = tmp.path() / "alone" / "pictavo-cli";
    fs::create_directories(alone.parent_path());
    fs::copy_file(PICTAVO_CLI, alone);
    const fs::path err = tmp.path() / "err.txt";
    const int status = std::system((alone.string() + " compresspdf x.pdf 2>" + err.string()).c_str());
    // A missing module program exits with 1, not the usage status 2.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The error names the full path where the module program was expected, beside the copied
    // binary.
    EXPECT_NE(readFile(err).find("cannot start " + (alone.parent_path() / "pictavo-cli-compresspdf").string()),
              std::string::npos);
}

TEST_F(CliTest, OptionsAreNeverSaved)
{
    pdf("doc.pdf", 1);
    // The saved settings are written with CRLF line ends under tmp, where dataDir() also points.
    writeFile("data/module-pdf2image/config.ini", "[PDF2IMAGE]\r\npicfmt=1\r\noutputdpi=48\r\n");
    auto saved = readFile(dataDir() / "module-pdf2image/config.ini");
    ASSERT_EQ(cli({"pdf2image", "--format", "bmp", "--dpi", "60", "-o", (tmp.path() / "o").string(), in().string()}).exitStatus, 0);
    // Options given on the command line leave the saved file unchanged byte for byte.
    EXPECT_EQ(readFile(dataDir() / "module-pdf2image/config.ini"), saved);
    // The saved settings are the defaults of a run without options: PNG at 48 dpi.
    ASSERT_EQ(cli({"pdf2image", "--no-subfolder", "-o", (tmp.path() / "p").string(), in().string()}).exitStatus, 0);
    EXPECT_EQ(listFiles(tmp.path() / "p"), std::vector<std::string>{"doc/1.png"});
}

TEST_F(CliTest, AnOutputFolderQuestionWithoutTerminalStopsTheRun)
{
    pdf("doc.pdf", 1);
    // A plain file where a parent folder is needed makes the output folder impossible to create as
    // asked.
    writeFile("blocker", "a file where a folder should be");
    // Stdin is /dev/null, so the CLI cannot ask the question and must stop instead.
    CliRun run = cli({"pdf2image", "-o", (tmp.path() / "blocker" / "out").string(), in().string()});
    EXPECT_EQ(run.exitStatus, 1);
    // The error points the user to --yes.
    EXPECT_THAT(run.err, HasSubstr("--yes"));
    // Nothing is written beside the source when the run stops.
    EXPECT_EQ(listFiles(in()), std::vector<std::string>{"doc.pdf"});
}

// An output is never more open than its sources: it takes the bits they all share, less the
// umask, like cp; so does the copy of a PDF that could not be made smaller.
TEST_F(CliTest, OutputsAreNoMoreOpenThanTheirSources)
{
    struct Source {
        std::string name;
        mode_t mode;
    };
    struct Case {
        std::vector<std::string> options; // the module first
        std::vector<Source> sources;
        mode_t expected; // of every output
    };
    // Worked numbers: 0604 less the umask 027 gives 0600, 0644 gives 0640, and for image2pdf the
    // shared bits of 0640 and 0604 are 0600, which the umask leaves as 0600.
    const Case cases[] = {
        {{"pdf2image", "--dpi", "48"}, {{"doc.pdf", 0600}}, 0600},
        {{"pdf2image", "--dpi", "48", "--long"}, {{"doc.pdf", 0604}}, 0600},
        {{"compresspdf"}, {{"photos.pdf", 0644}}, 0640},
        {{"compresspdf"}, {{"text.pdf", 0600}}, 0600}, // not smaller: a copy of the source
        {{"image2pdf", "--single"}, {{"a.jpg", 0640}, {"b.png", 0604}}, 0600},
        {{"compressimage", "--format", "png"}, {{"a.jpg", 0600}}, 0600},
    };
    // The umask is set to 027 for this test, and the guard restores the old mask on every exit,
    // including a failed ASSERT.
    struct Umask {
        mode_t saved;
        ~Umask() { ::umask(saved); }
    } umask{::umask(027)};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        fs::remove_all(in());
        fs::create_directories(in());
        std::vector<std::string> args = c.options;
        // The output options go right after the module name, since the module must come first.
        args.insert(args.begin() + 1, {"--no-subfolder", "-o", (tmp.path() / "out").string()});
        for (const Source& s : c.sources) {
            const fs::path path = in() / s.name;
            // photos.pdf is given PdfPage{595, 842, 400}, while the other PDF is the one-page
            // makePdf(1).
            if (s.name == "photos.pdf")
                writePdf(path, makePdf({PdfPage{595, 842, 400}}));
            else if (path.extension() == ".pdf")
                writePdf(path, makePdf(1));
            else
                ASSERT_EQ(std::system(("/usr/bin/convert -size 64x48 gradient: '" + path.string() + "'").c_str()), 0);
            // The mode is set after the file is written, so the source carries exactly the bits of
            // the case.
            ASSERT_EQ(::chmod(path.c_str(), s.mode), 0);
            args.push_back(path.string());
        }
        const CliRun run = cli(args);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const std::vector<std::string> outputs = listFiles(tmp.path() / "out");
        EXPECT_FALSE(outputs.empty());
        for (const std::string& output : outputs) {
            struct stat st {};
            ASSERT_EQ(::stat((tmp.path() / "out" / output).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, c.expected) << output;
        }
        fs::remove_all(tmp.path() / "out");
    }
}

// Ctrl-C, SIGTERM (a scheduler's cancel, a shutdown) and SIGHUP (a closed terminal) all cancel
// like the stop button; the exit status tells which one stopped the run.
TEST_F(CliTest, InterruptCancelsAndLeavesNothing)
{
    struct Case {
        int signal;
        int exitStatus;
    };
    // Each expected status is 128 plus the signal number: 2, 15 and 1.
    const Case cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    // Enough work that the interrupt lands while the first file converts.
    for (int i = 0; i < 3; ++i)
        writePdf(in() / ("big" + std::to_string(i) + ".pdf"), makePdf(std::vector<PdfPage>(40, PdfPage{595, 842, 64})));
    fs::create_directories(runDir());
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        // The run starts in the background so that the test can signal it while it works.
        int pid = StartCli({"pdf2image", "--json", "--dpi", "300", "--format", "png", "--no-subfolder", in().string()},
                           runDir());
        ASSERT_GT(pid, 0);
        // Wait for the first page of output, then interrupt.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Polls every 5 ms, for at most 60 s, until the first page of the first PDF exists, so
        // that the signal lands during a conversion.
        while (!fs::exists(in() / "big0" / "1.png") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(pid, c.signal);
        // WaitCli's 128 + signal mapping is what tells the signals apart here.
        EXPECT_EQ(WaitCli(pid), c.exitStatus);
        std::string out = readFile(runDir() / "cli.out");
        EXPECT_THAT(out, HasSubstr("\"result\":\"cancelled\""));
        EXPECT_THAT(out, ::testing::Not(HasSubstr("\"result\":\"failed\"")));
        std::vector<std::string> left;
        // Sources sit directly in the input folder, so any path with a slash is an output that a
        // cancelled run left behind.
        for (const auto& f : listFiles(in()))
            if (f.find('/') != std::string::npos)
                left.push_back(f);
        EXPECT_THAT(left, ::testing::IsEmpty());
        // The next case starts from the sources alone.
        for (int i = 0; i < 3; ++i)
            fs::remove_all(in() / ("big" + std::to_string(i)));
    }
}

// Pictures drawn by ImageMagick's command: distinct sizes tell the pages apart.
// "-o out" and "in/doc.pdf" are read against the current folder, in every module.
TEST_F(CliTest, RelativePathsAreReadAgainstTheCurrentFolder)
{
    // tmp/run is the CLI's current folder, so "in/doc.pdf" and "out" below resolve inside it.
    fs::create_directories(runDir() / "in");
    writePdf(runDir() / "in/doc.pdf", makePdf({PdfPage{200, 300}}));
    const std::string jpg = (runDir() / "in/pic.jpg").string();
    ASSERT_EQ(std::system(("/usr/bin/convert -size 32x32 gradient: '" + jpg + "'").c_str()), 0);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"pdf2image", "--dpi", "48", "in/doc.pdf"}, "doc/1.jpg"},
        {{"compresspdf", "in/doc.pdf"}, "doc.pdf"},
        {{"image2pdf", "in/pic.jpg"}, "pic.pdf"},
        {{"compressimage", "in/pic.jpg"}, "pic.jpg"},
    };
    for (const auto& [args, expected] : cases) {
        std::vector<std::string> all = args;
        // A relative -o is inserted after each module name.
        all.insert(all.begin() + 1, {"--no-subfolder", "-o", "out"});
        CliRun run = cli(all);
        EXPECT_EQ(run.exitStatus, 0) << args[0] << ": " << run.err;
        EXPECT_EQ(listFiles(runDir() / "out"), std::vector<std::string>{expected}) << args[0];
        fs::remove_all(runDir() / "out");
    }
}

// Adds pictures drawn with ImageMagick's convert and a reader of page sizes through pdfinfo.
class CliImage2PdfTest : public CliTest {
protected:
    // `size` is WIDTHxHEIGHT in pixels and `fill` is a convert source; the default draws a
    // gradient.
    fs::path picture(const std::string& name, const std::string& size, const std::string& fill = "gradient:")
    {
        fs::create_directories(in());
        fs::path p = in() / name;
        std::string cmd = "/usr/bin/convert -size " + size + " " + fill + " '" + p.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return p;
    }
    static std::string PageSizes(const fs::path& pdf)
    {
        // pdfinfo prints lines such as "Page    1 size: 54 x 54 pts"; fields 4 and 6 of that line
        // give "54x54". Pages 1 to 99 are asked for.
        std::string cmd = "pdfinfo -f 1 -l 99 '" + pdf.string() + "' | grep '^Page .* size:' | awk '{print $4 \"x\" $6}'";
        std::string out;
        // If popen fails, the answer is empty and the comparison fails.
        if (FILE* f = popen(cmd.c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, f))
                out += buf;
            pclose(f);
        }
        return out;
    }
};

TEST_F(CliImage2PdfTest, SinglePdfFollowsTheOrderGiven)
{
    auto a = picture("a.jpg", "96x48");
    // xc:none draws a fully transparent PNG.
    auto b = picture("b.png", "48x96", "xc:none");
    auto c = picture("c.gif", "72x72");
    fs::path out = tmp.path() / "out";
    // The pictures are given in the order c, a, b, which differs from their name order.
    CliRun run = cli({"image2pdf", "--json", "--single", "--no-subfolder", "-o", out.string(), c.string(), a.string(), b.string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The merged PDF is named after the first picture given.
    ASSERT_EQ(listFiles(out), std::vector<std::string>{"c_合并.pdf"});
    // 96 dpi pictures: 72x72 px is 54 pt square, and so on, in the order given.
    EXPECT_EQ(PageSizes(out / "c_合并.pdf"), "54x54\n72x36\n36x72\n");
    EXPECT_THAT(run.out, HasSubstr("\"summary\":{\"succeeded\":3,\"failed\":0"));
}

TEST_F(CliImage2PdfTest, OnePdfPerPictureAndABrokenPictureFailsAlone)
{
    picture("a.jpg", "64x64");
    auto good = readFile(picture("b.jpg", "64x64"));
    // The first half of a valid JPEG makes a picture that is cut short.
    writeFile("in/cut.jpg", good.substr(0, good.size() / 2));
    writeFile("in/fake.png", "not a picture");
    fs::path out = tmp.path() / "out";
    CliRun run = cli({"image2pdf", "--json", "--no-subfolder", "-o", out.string(), in().string()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(listFiles(out), (std::vector<std::string>{"a.pdf", "b.pdf"}));
    // The cut picture fails during conversion, while the file that is no picture at all is refused
    // before it.
    EXPECT_THAT(run.out, HasSubstr("cut.jpg\",\"result\":\"failed\""));
    EXPECT_THAT(run.out, HasSubstr("fake.png\",\"result\":\"refused\",\"outputs\":[],\"errorCode\":-1,\"error\":\"图片解析异常\""));
    // A failed or refused picture leaves no temporary files in the data folder.
    EXPECT_EQ(listFiles(dataDir() / "temp"), std::vector<std::string>{});
}

} // namespace
