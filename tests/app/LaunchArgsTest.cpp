// The argument forms and the maintenance code.
#include "app/LaunchArgs.h"
#include "ui/settings/CFileIni.h"
#include "ui/settings/DataFolder.h"

#include "common/TestDirs.h"

#include <cctype>

using namespace pictavo;

namespace {

// The cases pass this as the maintenance code to compare against. It is 32 upper-case hex
// characters, so the splits in kArgs can join back into it.
const std::string kCode = "0123456789ABCDEF0123456789ABCDEF";

// One row of the table: the arguments, and the form, module code, key and hand-off name the parse
// is expected to give for them.
struct ArgsCase {
    const char* label;
    std::vector<std::string> args;
    LaunchForm form;
    int moduleCode;
    const char* key;
    const char* name;
};
// Makes gtest print only the label when a case fails, instead of dumping the vectors.
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.label; }

class LaunchArgsForm : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(LaunchArgsForm, Parses)
{
    // The code is passed explicitly here, so these cases do not depend on any data folder or
    // settings file.
    LaunchArgs a = ParseLaunchArgs(GetParam().args, kCode);
    EXPECT_EQ(a.form, GetParam().form);
    EXPECT_EQ(a.moduleCode, GetParam().moduleCode);
    EXPECT_EQ(a.moduleKey, GetParam().key);
    EXPECT_EQ(a.handOffName, GetParam().name);
    // The parse keeps all of the original arguments, even when it uses only the first two
    // (ExtraArguments) or recognises the code (Maintenance).
    EXPECT_EQ(a.args, GetParam().args);
}

// The rows give the precedence. No argument gives Plain. A lone argument gives Help, Version or
// Other. Two or more arguments give HandOff, with key = first and name = second; an unknown or
// wrong-case key gets code 11. Maintenance takes at least four arguments that join exactly into
// the code. Three parts, a changed last character, or lower case fall back to HandOff.
const ArgsCase kArgs[] = {
    {"None", {}, LaunchForm::Plain, 0, "", ""},
    {"One", {"pdf2image"}, LaunchForm::Other, 0, "", ""},
    {"CodeAsOneArgument", {kCode}, LaunchForm::Other, 0, "", ""},
    {"Help", {"--help"}, LaunchForm::Help, 0, "", ""},
    {"ShortHelp", {"-h"}, LaunchForm::Help, 0, "", ""},
    {"Version", {"--version"}, LaunchForm::Version, 0, "", ""},
    {"HelpWithMore", {"--help", "n"}, LaunchForm::HandOff, 11, "--help", "n"},
    {"CompressImage", {"compressimage", "Ab3dEf6hIj9kLm0P"}, LaunchForm::HandOff, 1, "compressimage", "Ab3dEf6hIj9kLm0P"},
    {"CompressPdf", {"compresspdf", "n"}, LaunchForm::HandOff, 4, "compresspdf", "n"},
    {"Pdf2Image", {"pdf2image", "n"}, LaunchForm::HandOff, 9, "pdf2image", "n"},
    {"Image2Pdf", {"image2pdf", "n"}, LaunchForm::HandOff, 10, "image2pdf", "n"},
    {"KeyIsCaseSensitive", {"PDF2IMAGE", "n"}, LaunchForm::HandOff, 11, "PDF2IMAGE", "n"},
    {"UnknownKey", {"compressvideo", "n"}, LaunchForm::HandOff, 11, "compressvideo", "n"},
    {"ExtraArguments", {"image2pdf", "n", "more"}, LaunchForm::HandOff, 10, "image2pdf", "n"},
    {"CodeInThreeParts", {"0123456789", "ABCDEF0123456789", "ABCDEF"}, LaunchForm::HandOff, 11, "0123456789", "ABCDEF0123456789"},
    {"CodeInFourParts", {"01234567", "89ABCDEF", "01234567", "89ABCDEF"}, LaunchForm::Maintenance, 0, "", ""},
    {"CodeInSixParts", {"0", "123456789ABCDEF", "0123", "456789ABCDE", "F", ""}, LaunchForm::Maintenance, 0, "", ""},
    {"FourPartsNotTheCode", {"01234567", "89ABCDEF", "01234567", "89ABCDEx"}, LaunchForm::HandOff, 11, "01234567", "89ABCDEF"},
    {"LowerCaseCode", {"01234567", "89abcdef", "01234567", "89abcdef"}, LaunchForm::HandOff, 11, "01234567", "89abcdef"},
};

// The labels become the test names, so each must be unique and a valid gtest name.
INSTANTIATE_TEST_SUITE_P(All, LaunchArgsForm, ::testing::ValuesIn(kArgs),
                         [](const auto& info) { return info.param.label; });

TEST(ModuleKeys, MapBothWays)
{
    // Each of the four module codes must survive code → key → code unchanged.
    for (int code : {kModuleCompressImage, kModuleCompressPdf, kModulePdf2Image, kModuleImage2Pdf})
        EXPECT_EQ(ModuleCodeForKey(ModuleKeyForCode(code)), code);
    // Compress video has a code but no key, and the empty key maps back to the unknown code.
    EXPECT_TRUE(ModuleKeyForCode(kModuleCompressVideo).empty());
    EXPECT_EQ(ModuleCodeForKey(""), kModuleUnknown);
}

bool isUpperHex32(const std::string& s)
{
    // Anything other than exactly 32 characters, empty included, fails before the loop.
    if (s.size() != 32)
        return false;
    // The cast avoids calling isdigit with a negative char. Lower-case a–f are rejected on
    // purpose, matching the 'LowerCaseCode' case.
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F'))
            return false;
    return true;
}

using MaintenanceCodeTest = pictavo::test::TempDirTest;

TEST_F(MaintenanceCodeTest, BuiltInCodeIsDefaultAndSettingOverridesIt)
{
    const std::string builtIn = BuiltInMaintenanceCode();
    EXPECT_TRUE(isUpperHex32(builtIn)) << builtIn;
    // The temporary data folder has not been created yet, so the built-in code must be the answer.
    // Reading it must also not create the folder.
    EXPECT_EQ(MaintenanceCode(), builtIn); // no data folder yet
    EXPECT_FALSE(std::filesystem::exists(dataDir()));

    ASSERT_TRUE(EnsureDataFolder());
    CFileIni ini(ConfigIniPath(), "PUBLIC");
    ASSERT_TRUE(ini.WriteString("maintenanceCode", kCode));
    EXPECT_EQ(MaintenanceCode(), kCode);
    // No code is passed here, so the four arguments must be checked against the code just written
    // to the settings.
    EXPECT_EQ(ParseLaunchArgs({"0123456789ABCDEF", "", "01234567", "89ABCDEF"}).form, LaunchForm::Maintenance);

    // Lower case, a too-short value and a non-hex 'G' are each ignored, and the built-in code
    // comes back.
    for (const char* bad : {"0123456789abcdef0123456789abcdef", "123", "0123456789ABCDEF0123456789ABCDEG"}) {
        ASSERT_TRUE(ini.WriteString("maintenanceCode", bad));
        EXPECT_EQ(MaintenanceCode(), builtIn) << bad;
    }
}

TEST_F(MaintenanceCodeTest, BuiltInCodeSplitOverFourArgumentsIsRecognised)
{
    const std::string code = BuiltInMaintenanceCode();
    // Split as 8+8+8+8 the built-in code is recognised. Split into two 16-character halves it is
    // only a hand-off.
    std::vector<std::string> parts = {code.substr(0, 8), code.substr(8, 8), code.substr(16, 8), code.substr(24)};
    EXPECT_EQ(ParseLaunchArgs(parts).form, LaunchForm::Maintenance);
    EXPECT_EQ(ParseLaunchArgs({code.substr(0, 16), code.substr(16)}).form, LaunchForm::HandOff);
}

} // namespace
