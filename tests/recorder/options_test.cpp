#include "recorder/server/Options.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_places.h"

namespace
{

using namespace recorder;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

XParsed Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "watchwall-recorder");
    return ParseOptions(static_cast<int>(args.size()), args.data());
}

TEST(OptionsTest, DefaultsServeFourScenesOnLoopback)
{
    const XParsed parsed = Parse({});
    ASSERT_TRUE(parsed.m_bRun) << parsed.m_strSay;
    const XOptions& options = parsed.m_Options;
    EXPECT_EQ(options.m_dwListen, 0x7F000001U);
    EXPECT_EQ(options.m_usDirectoryPort, 6800);
    EXPECT_EQ(options.m_usRendezvousPort, 4567);
    EXPECT_THAT(options.m_Sources, ElementsAre("scene", "scene", "scene", "scene"));
    EXPECT_EQ(options.m_iGroup, 25);
    EXPECT_GT(options.m_Scene.m_iClockStart, 0);
    EXPECT_FALSE(options.m_Faults.Any());
}

TEST(OptionsTest, EverythingCanBeSet)
{
    const XParsed parsed = Parse({"--id",
                                  "77",
                                  "--alias",
                                  "gate",
                                  "--alias",
                                  "yard",
                                  "--channels",
                                  "2",
                                  "--size",
                                  "352x288",
                                  "--fps",
                                  "10",
                                  "--bitrate",
                                  "512k",
                                  "--gop",
                                  "30",
                                  "--source",
                                  "2=lavfi:testsrc=s=64x64",
                                  "--listen",
                                  "0.0.0.0",
                                  "--directory-port",
                                  "0",
                                  "--rendezvous-port",
                                  "1",
                                  "--device-port",
                                  "2",
                                  "--loss",
                                  "1.5",
                                  "--reorder",
                                  "2",
                                  "--duplicate",
                                  "3",
                                  "--garbage",
                                  "4",
                                  "--wrong-length",
                                  "5",
                                  "--delay",
                                  "6.5",
                                  "--seed",
                                  "9",
                                  "--faults-on",
                                  "video,device",
                                  "--silent",
                                  "directory",
                                  "--silent",
                                  "device",
                                  "--loop",
                                  "2",
                                  "--seconds",
                                  "3",
                                  "--report",
                                  "r.json",
                                  "--ready-file",
                                  "ready",
                                  "--names",
                                  "A,B",
                                  "--mark",
                                  "--motion",
                                  "none",
                                  "--clock",
                                  "2026-11-21 08:40:12",
                                  "--clients",
                                  "5",
                                  "--drop-after",
                                  "2.5"});
    ASSERT_TRUE(parsed.m_bRun) << parsed.m_strSay;
    const XOptions& options = parsed.m_Options;
    EXPECT_EQ(options.m_iNetId, 77);
    EXPECT_THAT(options.m_Aliases, ElementsAre("gate", "yard"));
    EXPECT_EQ(options.m_Scene.m_iWidth, 352);
    EXPECT_EQ(options.m_Scene.m_iHeight, 288);
    EXPECT_EQ(options.m_Scene.m_iRate, 10);
    EXPECT_EQ(options.m_iBitRate, 512'000);
    EXPECT_EQ(options.m_iGroup, 30);
    EXPECT_THAT(options.m_Sources, ElementsAre("scene", "lavfi:testsrc=s=64x64"));
    EXPECT_EQ(options.m_dwListen, 0U);
    EXPECT_EQ(options.m_usDirectoryPort, 0);
    EXPECT_EQ(options.m_usDevicePort, 2);
    EXPECT_EQ(options.m_Faults.m_dLoss, 1.5);
    EXPECT_EQ(options.m_Faults.m_dWrongLength, 5);
    EXPECT_EQ(options.m_Faults.m_iDelay, 6500);
    EXPECT_EQ(options.m_dwSeed, 9U);
    EXPECT_THAT(options.m_FaultsOn, ElementsAre(EService::Device, EService::Video));
    EXPECT_THAT(options.m_Silent, ElementsAre(EService::Directory, EService::Device));
    EXPECT_EQ(options.m_iLoopSeconds, 2);
    EXPECT_EQ(options.m_dSeconds, 3);
    EXPECT_EQ(options.m_strReport, "r.json");
    EXPECT_THAT(options.m_Scene.m_Names, ElementsAre("A", "B"));
    EXPECT_TRUE(options.m_Scene.m_bMark);
    EXPECT_EQ(options.m_Motion, EMotion::None);
    EXPECT_EQ(options.m_Scene.m_iClockStart, ParseClock("2026-11-21 08:40:12"));
    EXPECT_EQ(options.m_ulClients, 5U);
}

TEST(OptionsTest, SourceWithoutNumberIsForAllChannels)
{
    const XParsed parsed = Parse({"--channels", "3", "--source", "rtsp://host/a=1", "--source", "2=scene"});
    ASSERT_TRUE(parsed.m_bRun) << parsed.m_strSay;
    EXPECT_THAT(parsed.m_Options.m_Sources, ElementsAre("rtsp://host/a=1", "scene", "rtsp://host/a=1"));
}

struct XWrong {
    const char* m_szName;
    std::vector<const char*> m_Args;
    const char* m_szSays;
};

class WrongOptionsTest : public testing::TestWithParam<XWrong>
{
};

TEST_P(WrongOptionsTest, AreRefusedWithAReason)
{
    const XParsed parsed = Parse(GetParam().m_Args);
    EXPECT_FALSE(parsed.m_bRun);
    EXPECT_EQ(parsed.m_iExit, 2);
    EXPECT_THAT(parsed.m_strSay, HasSubstr(GetParam().m_szSays));
}

INSTANTIATE_TEST_SUITE_P(Rows, WrongOptionsTest,
                         testing::Values(XWrong{"SizeNotOfSixteens", {"--size", "100x100"}, "multiples of 16"},
                                         XWrong{"SizeTooSmall", {"--size", "64x48"}, "128x96"},
                                         XWrong{"SizeWithoutX", {"--size", "352"}, "WIDTHxHEIGHT"},
                                         XWrong{"ChannelsAboveSixtyFour", {"--channels", "65"}, "--channels"},
                                         XWrong{"LossAboveHundred", {"--loss", "101"}, "--loss"},
                                         XWrong{"NoSuchChannel", {"--source", "5=scene"}, "no such channel"},
                                         XWrong{"ChannelZero", {"--source", "0=scene"}, "no such channel"},
                                         XWrong{"Clock", {"--clock", "yesterday"}, "YYYY-MM-DD"},
                                         XWrong{"Listen", {"--listen", "1.2.3.256"}, "IPv4"},
                                         XWrong{"Unknown", {"--frobnicate"}, "frobnicate"},
                                         XWrong{"FaultsOnDirectory", {"--faults-on", "directory"}, "none of"},
                                         XWrong{"SilentVideo", {"--silent", "video"}, "--silent"},
                                         XWrong{"LoopOfALiveSource",
                                                {"--loop", "2", "--source", "2=rtsp://camera/a"},
                                                "live source"},
                                         XWrong{"Port", {"--device-port", "70000"}, "--device-port"}),
                         [](const auto& row) { return std::string(row.param.m_szName); });

// A file of its own for each test, readable for its owner only.
class SourcesFileTest : public testing::Test
{
  protected:
    void Write(const std::string& text, std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                                       std::filesystem::perms::owner_write)
    {
        std::ofstream(m_strPath) << text;
        std::filesystem::permissions(m_strPath, perms);
    }
    XParsed ParseWith(std::vector<const char*> more = {}) const
    {
        more.insert(more.end(), {"--sources", m_strPath.c_str()});
        return Parse(more);
    }
    ~SourcesFileTest() override { std::filesystem::remove(m_strPath); }

    std::string m_strPath =
        std::filesystem::temp_directory_path() / ("recorder-sources-" + std::to_string(getpid()));
};

TEST_F(SourcesFileTest, TellsUrlNameAndSizeOfEachChannel)
{
    Write("# cameras\n[1]\nurl = rtsp://me:secret@camera/a?b=c\nname = Gate, north\n\n[3]\nsize=1280x720\r\n");
    const XParsed parsed = ParseWith({"--source", "2=lavfi:testsrc", "--names", "A,B"});
    ASSERT_TRUE(parsed.m_bRun) << parsed.m_strSay;
    EXPECT_EQ(parsed.m_Options.m_iChannels, 3) << "as many as the file names";
    EXPECT_THAT(parsed.m_Options.m_Sources,
                ElementsAre("rtsp://me:secret@camera/a?b=c", "lavfi:testsrc", "scene"));
    EXPECT_THAT(parsed.m_Options.m_Scene.m_Names, ElementsAre("Gate, north", "B"));
    EXPECT_THAT(parsed.m_Options.m_Sizes,
                ElementsAre(XOptions::XSize{704, 576}, XOptions::XSize{704, 576}, XOptions::XSize{1280, 720}));
}

TEST_F(SourcesFileTest, IsRefusedWhenOthersMayReadIt)
{
    using std::filesystem::perms;
    for (const perms more : {perms::group_read, perms::others_read, perms::group_write}) {
        Write("[1]\nurl = scene\n", perms::owner_read | perms::owner_write | more);
        const XParsed parsed = ParseWith();
        EXPECT_EQ(parsed.m_iExit, 2);
        EXPECT_THAT(parsed.m_strSay, HasSubstr("chmod 600"));
    }
}

TEST_F(SourcesFileTest, FaultsAreToldWithTheirLineAndWithoutPasswords)
{
    const std::pair<const char*, const char*> rows[] = {
        {"url = rtsp://me:secret@camera/\n", "line 1: this belongs below a [CHANNEL]"},
        {"[1]\nrtsp://me:secret@camera/\n", "line 2: neither"},
        {"[1]\npath = rtsp://me:secret@camera/\n", "line 2: 'path' is none of url, name, size"},
        {"[1]\nsize = 100x100\n", "line 2: width and height must be multiples of 16"},
        {"[0]\n", "line 1: a section is a channel"},
        {"[65]\n", "line 1: a section is a channel"},
        {"[1]x\n", "line 1: a section is a channel"},
        {"[1]\n[1]\n", "line 2: channel 1 stands here twice"},
    };
    for (const auto& [text, says] : rows) {
        Write(text);
        const XParsed parsed = ParseWith();
        EXPECT_FALSE(parsed.m_bRun) << text;
        EXPECT_THAT(parsed.m_strSay, HasSubstr(says)) << text;
        EXPECT_THAT(parsed.m_strSay, Not(HasSubstr("secret")));
    }
    Write("[5]\nurl = scene\n");
    EXPECT_THAT(ParseWith({"--channels", "4"}).m_strSay, HasSubstr("there is no channel 5"));
    std::filesystem::remove(m_strPath);
    EXPECT_THAT(ParseWith().m_strSay, HasSubstr("no such file"));
}

TEST(OptionsTest, APasswordOnTheCommandLineIsRefusedAndNotRepeated)
{
    for (const char* source :
         {"rtsp://me:secret@camera/a", "2=rtsp://me:secret@camera/a", "http://camera/?p=secret"}) {
        const XParsed parsed = Parse({"--source", source});
        EXPECT_EQ(parsed.m_iExit, 2) << source;
        EXPECT_THAT(parsed.m_strSay, HasSubstr("--sources"));
        EXPECT_THAT(parsed.m_strSay, Not(HasSubstr("secret")));
    }
}

TEST(OptionsTest, ManualTellsEveryOption)
{
    std::ifstream in(SourcePath("packaging/watchwall-recorder.1"));
    std::stringstream text;
    text << in.rdbuf();
    const std::string help = Parse({"--help"}).m_strSay;
    int options = 0;
    for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2), ++options) {
        std::string name = "\\-\\-";  // as the manual writes it
        for (size_t i = at + 2; std::islower(help[i]) != 0 || help[i] == '-'; ++i)
            name += help[i] == '-' ? "\\-" : std::string(1, help[i]);
        EXPECT_THAT(text.str(), HasSubstr(name)) << "missing in the manual";
    }
    EXPECT_GT(options, 25);
}

TEST(OptionsTest, HelpAndVersionEndWell)
{
    const XParsed help = Parse({"--help"});
    EXPECT_FALSE(help.m_bRun);
    EXPECT_EQ(help.m_iExit, 0);
    EXPECT_THAT(help.m_strSay, HasSubstr("--rendezvous-port"));
    const XParsed version = Parse({"--version"});
    EXPECT_EQ(version.m_iExit, 0);
    EXPECT_THAT(version.m_strSay, HasSubstr("watchwall-recorder 0."));
}

TEST(OptionsTest, EachChannelCanHaveASizeOfItsOwn)
{
    const XParsed parsed =
        Parse({"--channels", "3", "--size", "1=1280x720", "--size", "352x288", "--size", "3=640x368"});
    ASSERT_TRUE(parsed.m_bRun) << parsed.m_strSay;
    using XSize = XOptions::XSize;
    // The later one counts, also when it is for all.
    EXPECT_EQ(parsed.m_Options.m_Sizes, (std::vector<XSize>{{352, 288}, {352, 288}, {640, 368}}));
    EXPECT_EQ(parsed.m_Options.m_Scene.m_iWidth, 352);
    for (const char* const wrong : {"4=640x368", "0=640x368", "999=640x368"})
        EXPECT_THAT(Parse({"--channels", "3", "--size", wrong}).m_strSay,
                    HasSubstr("there is no such channel"));
    EXPECT_THAT(Parse({"--size", "1=100x100"}).m_strSay, HasSubstr("multiples of 16"));
}

TEST(OptionsTest, RecordsNeedAFolderAndRoomForEachChannel)
{
    const XParsed kept = Parse({"--store", "/tmp/x", "--store-size", "20M"});
    ASSERT_TRUE(kept.m_bRun) << kept.m_strSay;
    EXPECT_EQ(kept.m_Options.m_strStore, "/tmp/x");
    EXPECT_EQ(kept.m_Options.m_iStoreBytes, 20 << 20);
    EXPECT_EQ(Parse({}).m_Options.m_strStore, "");
    EXPECT_THAT(Parse({"--records"}).m_strSay, HasSubstr("--store"));
    EXPECT_THAT(Parse({"--channels", "16", "--store", "x", "--store-size", "15M"}).m_strSay, HasSubstr("1M"));
}

TEST(OptionsTest, PicturesWithAMarkAreNotPassedThrough)
{
    EXPECT_TRUE(Parse({}).m_Options.m_bPass);
    EXPECT_FALSE(Parse({"--pass-through", "never"}).m_Options.m_bPass);
    EXPECT_FALSE(Parse({"--mark"}).m_Options.m_bPass);
    EXPECT_FALSE(Parse({"--pass-through", "sometimes"}).m_bRun);
}

}  // namespace
