#include "recorder/server/Options.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/manual_options.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_places.h"

namespace
{

using namespace recorder;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

ParsedOptions Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "watchwall-recorder");
    return ParseOptions(static_cast<int>(args.size()), args.data());
}

TEST(OptionsTest, DefaultsServeFourScenesOnLoopback)
{
    const ParsedOptions parsed = Parse({});
    ASSERT_TRUE(parsed.run) << parsed.say;
    const Options& options = parsed.options;
    EXPECT_EQ(options.listen, 0x7F000001U);
    EXPECT_EQ(options.directoryPort, 6800);
    EXPECT_EQ(options.rendezvousPort, 4567);
    EXPECT_EQ(options.controlPort, 10060);
    EXPECT_EQ(options.dataPort, 10061);
    EXPECT_THAT(options.sources, ElementsAre("scene", "scene", "scene", "scene"));
    EXPECT_EQ(options.group, 25);
    EXPECT_GT(options.scene.clockStart, 0);
    EXPECT_FALSE(options.faults.Any());
}

TEST(OptionsTest, EverythingCanBeSet)
{
    const ParsedOptions parsed = Parse({"--id",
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
    ASSERT_TRUE(parsed.run) << parsed.say;
    const Options& options = parsed.options;
    EXPECT_EQ(options.netId, 77);
    EXPECT_THAT(options.aliases, ElementsAre("gate", "yard"));
    EXPECT_EQ(options.scene.width, 352);
    EXPECT_EQ(options.scene.height, 288);
    EXPECT_EQ(options.scene.rate, 10);
    EXPECT_EQ(options.bitRate, 512'000);
    EXPECT_EQ(options.group, 30);
    EXPECT_THAT(options.sources, ElementsAre("scene", "lavfi:testsrc=s=64x64"));
    EXPECT_EQ(options.listen, 0U);
    EXPECT_EQ(options.directoryPort, 0);
    EXPECT_EQ(options.devicePort, 2);
    EXPECT_EQ(options.faults.loss, 1.5);
    EXPECT_EQ(options.faults.wrongLength, 5);
    EXPECT_EQ(options.faults.delay, 6500);
    EXPECT_EQ(options.seed, 9U);
    EXPECT_THAT(options.faultsOn, ElementsAre(EService::Device, EService::Video));
    EXPECT_THAT(options.silent, ElementsAre(EService::Directory, EService::Device));
    EXPECT_EQ(options.loopSeconds, 2);
    EXPECT_EQ(options.seconds, 3);
    EXPECT_EQ(options.report, "r.json");
    EXPECT_THAT(options.scene.names, ElementsAre("A", "B"));
    EXPECT_TRUE(options.scene.mark);
    EXPECT_EQ(options.motion, EMotion::None);
    EXPECT_EQ(options.scene.clockStart, ParseClock("2026-11-21 08:40:12"));
    EXPECT_EQ(options.clients, 5U);
}

// The directory takes "0012" for 12, too.
TEST(OptionsTest, NumbersAreDecimalWhateverZerosStandBefore)
{
    const ParsedOptions parsed =
        Parse({"--id", "001012", "--channels", "08", "--data-port", "010061", "--bitrate", "0512k",
               "--store-size", "016M", "--drop-after", "00.5", "--loss", "00", "--seed", "0"});
    ASSERT_TRUE(parsed.run) << parsed.say;
    EXPECT_EQ(parsed.options.netId, 1012);
    EXPECT_EQ(parsed.options.channels, 8);
    EXPECT_EQ(parsed.options.dataPort, 10061);
    EXPECT_EQ(parsed.options.bitRate, 512'000);
    EXPECT_EQ(parsed.options.storeBytes, 16 << 20);
    EXPECT_EQ(parsed.options.dropAfterSeconds, 0.5);
    EXPECT_EQ(parsed.options.faults.loss, 0);
    EXPECT_EQ(parsed.options.seed, 0U);
}

TEST(OptionsTest, SourceWithoutNumberIsForAllChannels)
{
    const ParsedOptions parsed =
        Parse({"--channels", "3", "--source", "rtsp://host/a=1", "--source", "2=scene"});
    ASSERT_TRUE(parsed.run) << parsed.say;
    EXPECT_THAT(parsed.options.sources, ElementsAre("rtsp://host/a=1", "scene", "rtsp://host/a=1"));
}

struct Wrong {
    const char* name;
    std::vector<const char*> args;
    const char* says;
};

class WrongOptionsTest : public testing::TestWithParam<Wrong>
{
};

TEST_P(WrongOptionsTest, AreRefusedWithAReason)
{
    const ParsedOptions parsed = Parse(GetParam().args);
    EXPECT_FALSE(parsed.run);
    EXPECT_EQ(parsed.exit, 2);
    EXPECT_THAT(parsed.say, HasSubstr(GetParam().says));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WrongOptionsTest,
    testing::Values(Wrong{"SizeNotOfSixteens", {"--size", "100x100"}, "multiples of 16"},
                    Wrong{"SizeTooSmall", {"--size", "64x48"}, "128x96"},
                    Wrong{"SizeWithoutX", {"--size", "352"}, "WIDTHxHEIGHT"},
                    Wrong{"ChannelsAboveSixtyFour", {"--channels", "65"}, "--channels"},
                    Wrong{"LossAboveHundred", {"--loss", "101"}, "--loss"},
                    Wrong{"NoSuchChannel", {"--source", "5=scene"}, "no such channel"},
                    Wrong{"ChannelZero", {"--source", "0=scene"}, "no such channel"},
                    Wrong{"Clock", {"--clock", "yesterday"}, "YYYY-MM-DD"},
                    Wrong{"Listen", {"--listen", "1.2.3.256"}, "IPv4"},
                    Wrong{"Unknown", {"--frobnicate"}, "frobnicate"},
                    Wrong{"FaultsOnDirectory", {"--faults-on", "directory"}, "none of"},
                    Wrong{"SilentVideo", {"--silent", "video"}, "--silent"},
                    Wrong{"LoopOfALiveSource", {"--loop", "2", "--source", "2=rtsp://camera/a"}, "live source"},
                    Wrong{"Port", {"--device-port", "70000"}, "--device-port"}),
    [](const auto& row) { return std::string(row.param.name); });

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
    ParsedOptions ParseWith(std::vector<const char*> more = {}) const
    {
        more.insert(more.end(), {"--sources", m_strPath.c_str()});
        return Parse(more);
    }

    const CTestFolder m_Folder;
    const std::string m_strPath = m_Folder.Path("sources");
};

TEST_F(SourcesFileTest, TellsUrlNameAndSizeOfEachChannel)
{
    Write("# cameras\n[1]\nurl = rtsp://me:secret@camera/a?b=c\nname = Gate, north\n\n[3]\nsize=1280x720\r\n");
    const ParsedOptions parsed = ParseWith({"--source", "2=lavfi:testsrc", "--names", "A,B"});
    ASSERT_TRUE(parsed.run) << parsed.say;
    EXPECT_EQ(parsed.options.channels, 3) << "as many as the file names";
    EXPECT_THAT(parsed.options.sources, ElementsAre("rtsp://me:secret@camera/a?b=c", "lavfi:testsrc", "scene"));
    EXPECT_THAT(parsed.options.scene.names, ElementsAre("Gate, north", "B"));
    EXPECT_THAT(parsed.options.sizes,
                ElementsAre(Options::Size{704, 576}, Options::Size{704, 576}, Options::Size{1280, 720}));
}

TEST_F(SourcesFileTest, IsRefusedWhenOthersMayReadIt)
{
    using std::filesystem::perms;
    for (const perms more : {perms::group_read, perms::others_read, perms::group_write}) {
        Write("[1]\nurl = scene\n", perms::owner_read | perms::owner_write | more);
        const ParsedOptions parsed = ParseWith();
        EXPECT_EQ(parsed.exit, 2);
        EXPECT_THAT(parsed.say, HasSubstr("chmod 600"));
    }
}

TEST_F(SourcesFileTest, AFolderIsRefused)
{
    std::filesystem::create_directory(m_strPath);
    std::filesystem::permissions(m_strPath, std::filesystem::perms::owner_all);
    const ParsedOptions parsed = ParseWith();
    EXPECT_EQ(parsed.exit, 2);
    EXPECT_THAT(parsed.say, HasSubstr("there is no such file"));
}

TEST_F(SourcesFileTest, FaultsAreReportedWithTheirLineAndWithoutPasswords)
{
    const std::pair<const char*, const char*> rows[] = {
        {"url = rtsp://me:secret@camera/\n", "line 1: this belongs below a [CHANNEL]"},
        {"[1]\nrtsp://me:secret@camera/\n", "line 2: neither"},
        {"[1]\nrtsp://me:secret@camera/x?stream=1\n", "line 2: neither"},
        {"[1]\npath = rtsp://me:secret@camera/\n", "line 2: 'path' is none of url, name, size"},
        {"[1]\nsize = 100x100\n", "line 2: width and height must be multiples of 16"},
        {"[1]\nsize = rtsp://me:secret@camera/\n", "line 2: a size is WIDTHxHEIGHT"},
        {"[1]\nname = Stra\xDF"
         "e\n",
         "line 2: a name is text in UTF-8"},
        {"[0]\n", "line 1: a section is a channel"},
        {"[65]\n", "line 1: a section is a channel"},
        {"[1]x\n", "line 1: a section is a channel"},
        {"[1]\n[1]\n", "line 2: channel 1 stands here twice"},
    };
    for (const auto& [text, says] : rows) {
        Write(text);
        const ParsedOptions parsed = ParseWith();
        EXPECT_FALSE(parsed.run) << text;
        EXPECT_THAT(parsed.say, HasSubstr(says)) << text;
        EXPECT_THAT(parsed.say, Not(HasSubstr("secret")));
    }
    Write("[5]\nurl = scene\n");
    EXPECT_THAT(ParseWith({"--channels", "4"}).say, HasSubstr("there is no channel 5"));
    std::filesystem::remove(m_strPath);
    EXPECT_THAT(ParseWith().say, HasSubstr("no such file"));
}

// Of a text in another encoding nothing would be drawn at all.
TEST(OptionsTest, ANameThatCanNotBeDrawnIsRefused)
{
    const ParsedOptions parsed = Parse({"--names",
                                        "Gate,Stra\xDF"
                                        "e"});
    EXPECT_EQ(parsed.exit, 2);
    EXPECT_THAT(parsed.say, HasSubstr("--names: a name is text in UTF-8"));
    EXPECT_THAT(Parse({"--names", "Gate,Stra\u00DFe"}).options.scene.names, ElementsAre("Gate", "Stra\u00DFe"));
}

TEST(OptionsTest, APasswordOnTheCommandLineIsRefusedAndNotRepeated)
{
    for (const char* source :
         {"rtsp://me:secret@camera/a", "2=rtsp://me:secret@camera/a", "http://camera/?p=secret"}) {
        const ParsedOptions parsed = Parse({"--source", source});
        EXPECT_EQ(parsed.exit, 2) << source;
        EXPECT_THAT(parsed.say, HasSubstr("--sources"));
        EXPECT_THAT(parsed.say, Not(HasSubstr("secret")));
    }
}

TEST(OptionsTest, ManualTellsEveryOptionAndNoOther)
{
    std::ifstream in(SourcePath("packaging/watchwall-recorder.1"));
    std::stringstream text;
    text << in.rdbuf();
    const std::set<std::string> options = OptionsOfHelp(Parse({"--help"}).say);
    EXPECT_GT(options.size(), 40U);
    EXPECT_EQ(OptionsOfManual(text.str()), options);
}

TEST(OptionsTest, HelpAndVersionEndWell)
{
    const ParsedOptions help = Parse({"--help"});
    EXPECT_FALSE(help.run);
    EXPECT_EQ(help.exit, 0);
    EXPECT_THAT(help.say, HasSubstr("--rendezvous-port"));
    const ParsedOptions version = Parse({"--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_THAT(version.say, HasSubstr("watchwall-recorder 0."));
}

TEST(OptionsTest, EachChannelCanHaveASizeOfItsOwn)
{
    const ParsedOptions parsed =
        Parse({"--channels", "3", "--size", "1=1280x720", "--size", "352x288", "--size", "3=640x368"});
    ASSERT_TRUE(parsed.run) << parsed.say;
    using Size = Options::Size;
    // The later one counts, also when it is for all.
    EXPECT_EQ(parsed.options.sizes, (std::vector<Size>{{352, 288}, {352, 288}, {640, 368}}));
    EXPECT_EQ(parsed.options.scene.width, 352);
    for (const char* const wrong : {"4=640x368", "0=640x368", "999=640x368"})
        EXPECT_THAT(Parse({"--channels", "3", "--size", wrong}).say, HasSubstr("there is no such channel"));
    EXPECT_THAT(Parse({"--size", "1=100x100"}).say, HasSubstr("multiples of 16"));
}

TEST(OptionsTest, RecordsNeedAFolderAndRoomForEachChannel)
{
    const ParsedOptions kept = Parse({"--store", "/tmp/x", "--store-size", "20M"});
    ASSERT_TRUE(kept.run) << kept.say;
    EXPECT_EQ(kept.options.store, "/tmp/x");
    EXPECT_EQ(kept.options.storeBytes, 20 << 20);
    EXPECT_EQ(Parse({}).options.store, "");
    EXPECT_THAT(Parse({"--records"}).say, HasSubstr("--store"));
    EXPECT_THAT(Parse({"--channels", "16", "--store", "x", "--store-size", "15M"}).say, HasSubstr("1M"));
}

TEST(OptionsTest, PicturesWithAMarkAreNotPassedThrough)
{
    EXPECT_TRUE(Parse({}).options.passThrough);
    EXPECT_FALSE(Parse({"--pass-through", "never"}).options.passThrough);
    EXPECT_FALSE(Parse({"--mark"}).options.passThrough);
    EXPECT_FALSE(Parse({"--pass-through", "sometimes"}).run);
}

}  // namespace
