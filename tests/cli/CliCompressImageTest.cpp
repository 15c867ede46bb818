// pictavo-cli compressimage end to end: pictures drawn by ImageMagick's command, the real
// binary, outputs read back with identify.
#include "CliRunner.h"

#include "common/TestDirs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace fs = std::filesystem;
using namespace pictavo::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Returns everything the command writes to its standard output. It returns empty when popen fails,
// or when the command prints nothing.
std::string Capture(const std::string& cmd)
{
    std::string out;
    // Output is read in 256-byte chunks until end of stream. pclose then waits for the command to
    // finish.
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, f))
            out += buf;
        pclose(f);
    }
    return out;
}

class CliCompressImageTest : public TempDirTest {
protected:
    // Inputs, outputs and the CLI's working folder are siblings under the temporary folder, so
    // each test can list them separately.
    fs::path in() const { return tmp.path() / "in"; }
    fs::path out() const { return tmp.path() / "out"; }
    fs::path runDir() const { return tmp.path() / "run"; }
    CliRun cli(std::vector<std::string> args) { return RunCli(args, runDir()); }

    // Draws in/<name> with `convert -size <size> <fill>`.
    fs::path picture(const std::string& name, const std::string& size, const std::string& fill = "plasma:fractal")
    {
        fs::create_directories(in());
        const fs::path p = in() / name;
        // The fixed seed makes the plasma fill the same on every run. That keeps the sizes and
        // file lengths, and so the size-mode results, repeatable.
        const std::string cmd = "/usr/bin/convert -seed 7 -size " + size + " " + fill + " '" + p.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return p;
    }
    // "PNG 200x100": the coder that reads the file and its size.
    static std::string Identify(const fs::path& p)
    {
        // Standard error is discarded, so a missing or unreadable file gives an empty string and
        // the comparison fails.
        std::string text = Capture("/usr/bin/identify -format '%m %wx%h' '" + p.string() + "' 2>/dev/null");
        return text;
    }
    // Maps each relative file name to its full contents, so two snapshots can be compared byte for
    // byte.
    static std::map<std::string, std::string> Snapshot(const fs::path& dir)
    {
        std::map<std::string, std::string> all;
        for (const auto& f : listFiles(dir))
            all[f] = readFile(dir / f);
        return all;
    }
};

TEST_F(CliCompressImageTest, EveryModeAndFormatWritesWhatItsOptionsAsk)
{
    picture("a.png", "200x100");
    picture("b.gif", "160x120", "gradient:red-blue");
    struct Case {
        std::vector<std::string> options;
        std::map<std::string, std::string> expected; // output -> identify ("PNG 200x100", or the coder alone)
        std::uintmax_t maxBytes;                     // 0: no limit
    };
    // Size limits are converted to bytes: 3K → 3 × 1024 = 3072, 6K → 6144, 0.01M → 0.01 × 1048576
    // = 10485.76, taken as 10485, and a bare 5000 is bytes. With "keep", b.gif becomes b.jpg.
    // Width and height alone pick pixel mode, and --size alone picks size mode.
    const Case cases[] = {
        {{"--format", "keep"}, {{"a.png", "PNG 200x100"}, {"b.jpg", "JPEG 160x120"}}, 0},
        {{"--format", "jpg", "--mode", "fast", "--strength", "1"}, {{"a.jpg", "JPEG 200x100"}, {"b.jpg", "JPEG 160x120"}}, 0},
        {{"--format", "jpg", "--strength", "2"}, {{"a.jpg", "JPEG 200x100"}, {"b.jpg", "JPEG 160x120"}}, 0},
        {{"--format", "png", "--mode", "ratio", "--scale", "50"}, {{"a.png", "PNG 100x50"}, {"b.png", "PNG 80x60"}}, 0},
        {{"--format", "bmp", "--mode", "pixel", "--width", "64", "--height", "48"},
         {{"a.bmp", "BMP 64x48"}, {"b.bmp", "BMP 64x48"}}, 0},
        {{"--width", "30", "--height", "20"}, {{"a.png", "PNG 30x20"}, {"b.jpg", "JPEG 30x20"}}, 0},
        {{"--format", "jpg", "--mode", "size", "--size", "3K"}, {{"a.jpg", "JPEG"}, {"b.jpg", "JPEG"}}, 3072},
        {{"--format", "png", "--size", "6K"}, {{"a.png", "PNG"}, {"b.png", "PNG"}}, 6144},
        {{"--format", "bmp", "--size", "0.01M"}, {{"a.bmp", "BMP"}, {"b.bmp", "BMP"}}, 10485},
        {{"--format", "keep", "--size", "5000"}, {{"a.png", "PNG"}, {"b.jpg", "JPEG"}}, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        // --json is given so that the summary line can be matched, and --no-subfolder so that
        // outputs land directly in out().
        std::vector<std::string> args{"compressimage", "--json", "--no-subfolder", "-o", out().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(in().string());
        const CliRun run = cli(args);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr("{\"summary\":{\"succeeded\":2,\"failed\":0,\"cancelled\":0,\"refused\":0}}"));
        std::vector<std::string> names;
        for (const auto& [name, seen] : c.expected) {
            names.push_back(name);
            const std::string kind = Identify(out() / name);
            // An expectation without a space checks only the coder. For example, "JPEG 77x38" is
            // cut to "JPEG", because size mode gives dimensions that are not known in advance.
            EXPECT_EQ(seen.find(' ') == std::string::npos ? kind.substr(0, kind.find(' ')) : kind, seen) << name;
            // The existence check keeps file_size from throwing on a missing output; Identify has
            // already reported that case.
            if (c.maxBytes != 0 && fs::exists(out() / name)) {
                EXPECT_LE(fs::file_size(out() / name), c.maxBytes) << name;
            }
        }
        // The names come from the map in key order, so the listing must match them exactly, with
        // no extra or missing files.
        EXPECT_EQ(listFiles(out()), names);
        // Clearing the output means the next case's listing sees only its own files.
        fs::remove_all(out());
    }
    // Every mode must leave the sources untouched, with no stray files beside them.
    EXPECT_EQ(listFiles(in()), (std::vector<std::string>{"a.png", "b.gif"}));
}

TEST_F(CliCompressImageTest, ASecondRunBesideTheSourcesNeverOverwrites)
{
    const std::string a = picture("a.png", "120x80").string();
    const std::string b = picture("b.jpg", "120x80").string();
    // This first run puts its results in the Korvane subfolder beside the sources.
    ASSERT_EQ(cli({"compressimage", "--subfolder", in().string()}).exitStatus, 0);
    EXPECT_EQ(listFiles(in()), (std::vector<std::string>{"Korvane/a.png", "Korvane/b.jpg", "a.png", "b.jpg"}));
    const auto before = Snapshot(in());
    // The same sources are given as files, so their results collide with those of the first run.
    const CliRun again = cli({"compressimage", "--json", "--subfolder", a, b});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    const auto after = Snapshot(in());
    // Every file from before, including the first run's results, must be byte for byte unchanged.
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(after.at(name), bytes) << name << " changed";
    // The colliding results get the _0 suffix instead.
    EXPECT_TRUE(after.count("Korvane/a_0.png"));
    EXPECT_TRUE(after.count("Korvane/b_0.jpg"));
    EXPECT_THAT(again.out, HasSubstr("\"outputs\":[\"" + (in() / "Korvane/a_0.png").string() + "\"]"));
}

TEST_F(CliCompressImageTest, RefusedAndBrokenPicturesAreReportedByReason)
{
    const fs::path good = picture("a.png", "64x64");
    // cut.jpg is the first half of a real JPEG. It is accepted as a JPEG but fails while
    // converting, so it is reported as failed, not refused.
    const std::string full = readFile(picture("full.jpg", "200x150"));
    writeFile("in/cut.jpg", full.substr(0, full.size() / 2));
    writeFile("in/bad.jpg", "not a picture");
    writeFile("in/notes.txt", "text");
    fs::remove(in() / "full.jpg");

    // a.png is reached twice, once through the folder and once by name. The second one is refused
    // as a duplicate.
    const CliRun run = cli({"compressimage", "--json", "--no-subfolder", "-o", out().string(), in().string(),
                            good.string(), (in() / "missing.png").string()});
    // Exit status 1 means the run finished, but not every input succeeded.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_THAT(run.out, HasSubstr("bad.jpg\",\"result\":\"refused\",\"outputs\":[],\"errorCode\":-1,\"error\":\"解析失败\""));
    EXPECT_THAT(run.out, HasSubstr("notes.txt\",\"result\":\"refused\",\"outputs\":[],\"errorCode\":0,\"error\":\"不支持该文件格式\""));
    EXPECT_THAT(run.out, HasSubstr("a.png\",\"result\":\"refused\",\"outputs\":[],\"errorCode\":-9,\"error\":\"已存在重复文件\""));
    EXPECT_THAT(run.out, HasSubstr("cut.jpg\",\"result\":\"failed\""));
    // The count: only a.png succeeds, cut.jpg fails, and bad.jpg, notes.txt and the duplicate are
    // refused. missing.png is not counted; it appears only as the message on standard error.
    EXPECT_THAT(run.out, HasSubstr("{\"summary\":{\"succeeded\":1,\"failed\":1,\"cancelled\":0,\"refused\":3}}"));
    EXPECT_THAT(run.err, HasSubstr("nothing to convert at " + (in() / "missing.png").string()));
    EXPECT_EQ(listFiles(out()), std::vector<std::string>{"a.png"});
}

// ImageMagick's cache folder in the data folder holds the run folders that later runs remove:
// a run makes it this user's alone, whatever it was.
TEST_F(CliCompressImageTest, TheImageCacheIsThisUsersAlone)
{
    const fs::path cache = dataDir() / "module-image" / "cache";
    fs::create_directories(cache);
    // The cache starts open to everyone (all permissions), so the check below shows that the run
    // itself tightened it.
    fs::permissions(cache, fs::perms::all, fs::perm_options::replace);
    picture("a.png", "20x20");
    const CliRun run = cli({"compressimage", "--no-subfolder", "-o", out().string(), in().string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // After the run only the owner may read, write or search the cache.
    EXPECT_EQ(fs::status(cache).permissions(), fs::perms::owner_all);
}

TEST_F(CliCompressImageTest, UsageErrorsExitWithTwoAndWriteNothing)
{
    const std::string p = picture("a.png", "32x32").string();
    // Each case is invalid in one way: an unknown value; a scale outside 1–100; a width without a
    // height, or one too large; a size that is zero, too big, badly suffixed or unitless with a
    // fraction; or options of two different modes together.
    const std::vector<std::vector<std::string>> cases = {
        {"--format", "gif"},          {"--mode", "slow"},           {"--strength", "3"},
        {"--scale", "0"},             {"--scale", "101"},           {"--width", "0", "--height", "5"},
        {"--width", "50000", "--height", "5"}, {"--width", "10"},   {"--size", "0"},
        {"--size", "0K"},             {"--size", "5000M"},          {"--size", "12X"},
        {"--size", "1.5"},            {"--size", "K"},              {"--mode", "fast", "--scale", "50"},
        {"--scale", "50", "--size", "1M"}, {"--size"},
    };
    for (const auto& options : cases) {
        std::vector<std::string> args{"compressimage", "--no-subfolder", "-o", out().string()};
        args.insert(args.end(), options.begin(), options.end());
        // For the lone --size case no input path is appended, so --size is last and has no value.
        if (options != std::vector<std::string>{"--size"})
            args.push_back(p);
        const CliRun run = cli(args);
        EXPECT_EQ(run.exitStatus, 2) << ::testing::PrintToString(options);
        EXPECT_FALSE(run.err.empty());
    }
    // No case may get as far as creating the output folder.
    EXPECT_FALSE(fs::exists(out()));
}

TEST_F(CliCompressImageTest, OptionsAreNeverSaved)
{
    picture("a.png", "120x80");
    // The saved file selects BMP and a 40x30 pixel resize, so a run that wrongly used it instead
    // of the command-line options would show up in the output's format.
    writeFile("data/module-image/config_img.ini",
              "[IMGPARAM]\r\nformat=bmp\r\nmode=2\r\npixel_width=40\r\npixel_height=30\r\n");
    const std::string saved = readFile(dataDir() / "module-image/config_img.ini");
    const fs::path other = tmp.path() / "other";
    ASSERT_EQ(cli({"compressimage", "--no-subfolder", "-o", other.string(), "--format", "jpg", "--mode", "fast",
                   in().string()})
                  .exitStatus,
              0);
    // The command-line options win over the saved settings: JPEG at the source's own size.
    EXPECT_EQ(Identify(other / "a.jpg"), "JPEG 120x80");
    // The file must be byte for byte unchanged after a run with options.
    EXPECT_EQ(readFile(dataDir() / "module-image/config_img.ini"), saved);
    // Without options the saved settings apply: BMP at 40x30.
    ASSERT_EQ(cli({"compressimage", "--no-subfolder", "-o", out().string(), in().string()}).exitStatus, 0);
    EXPECT_EQ(Identify(out() / "a.bmp"), "BMP 40x30");
}

TEST_F(CliCompressImageTest, InterruptCancelsTheBatchAndLeavesNothing)
{
    // Noise compresses badly: each picture takes long enough for the interrupt to land.
    picture("big0.png", "3600x2400", "xc:gray +noise Random");
    // Copies of one picture give three equally slow inputs, so the batch is still running when the
    // interrupt arrives.
    for (int i = 1; i < 3; ++i)
        fs::copy_file(in() / "big0.png", in() / ("big" + std::to_string(i) + ".png"));
    fs::create_directories(out());
    fs::create_directories(runDir());
    // Results get their names only when whole, so the progress bar on a terminal tells when
    // the first picture converts: interrupt then.
    int terminal = -1;
    // The run gets a terminal so that it draws the progress bar. The terminal's descriptor is
    // returned through 'terminal' for WaitForText to read.
    const int pid = StartCliOnTerminal({"compressimage", "--json", "--no-subfolder", "-o", out().string(), "--format",
                                        "jpg", "--size", "20K", in().string()},
                                       runDir(), terminal);
    ASSERT_GT(pid, 0);
    // "1/3" appears once the first picture is being converted. The wait gives up after 120, and
    // the result is checked only after the kill, so the child is stopped either way.
    const bool converting = WaitForText(terminal, "1/3", 120);
    ::kill(pid, SIGINT);
    EXPECT_TRUE(converting);
    // 130 is the usual status for a process that ends on SIGINT (128 + 2).
    EXPECT_EQ(WaitCli(pid), 130);
    // The run's JSON is read back from cli.out in the run folder.
    const std::string json = readFile(runDir() / "cli.out");
    EXPECT_THAT(json, HasSubstr("\"result\":\"cancelled\""));
    EXPECT_THAT(json, Not(HasSubstr("\"result\":\"failed\"")));
    // The picture that was converting counts as cancelled, along with the two that had not
    // started; none counts as failed.
    EXPECT_THAT(json, HasSubstr("\"summary\":{\"succeeded\":0,\"failed\":0,\"cancelled\":3,\"refused\":0}"));
    // A result that was not yet whole must not remain under any name.
    EXPECT_EQ(listFiles(out()), std::vector<std::string>{});
    ::close(terminal);
}

} // namespace
