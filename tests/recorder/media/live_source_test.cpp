// Live sources over loopback: a server that sends coded pictures when the test says so.

#include "recorder/media/LiveSource.h"

#include <gmock/gmock.h>
#include <poll.h>

#include <asio.hpp>
#include <chrono>
#include <set>

#include "recorder/media/Mpeg4Encoder.h"
#include "tests/recorder/media/source_support.h"
#include "tests/recorder/media_support.h"
#include "tests/support/test_folder.h"

namespace
{

using namespace recorder;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr int RATE = 25;

SceneSetup SmallSetup()
{
    SceneSetup setup;
    setup.width = 320;
    setup.height = 240;
    return setup;
}

// A camera: dark pictures with a grey square in the middle.
class CCamera
{
  public:
    CCamera() : m_Acceptor(m_Context, {asio::ip::address_v4::loopback(), 0}), m_Socket(m_Context) {}
    std::string Url() const { return "tcp://127.0.0.1:" + std::to_string(m_Acceptor.local_endpoint().port()); }
    // False when nobody comes within ten seconds.
    bool Accept()
    {
        pollfd poll{m_Acceptor.native_handle(), POLLIN, 0};
        if (::poll(&poll, 1, 10'000) != 1) return false;
        m_Socket = m_Acceptor.accept();
        m_pEncoder = std::make_unique<Mpeg4Encoder>(320, 240, RATE, EMotion::Half);
        m_iNumber = 0;
        return true;
    }
    // Each fifth picture builds on no other.
    void Send(int luma, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            SendOne(luma, m_iNumber % 5 == 0);
    }
    // The reader may have gone meanwhile.
    void SendOne(int luma, bool key)
    {
        Picture picture;
        picture.Resize(320, 240);
        // A square alone: a change of the whole picture would be coded as a key picture.
        std::fill(picture.y.begin(), picture.y.end(), uint8_t{40});
        for (int row = 96; row < 144; ++row)
            std::fill_n(picture.y.begin() + row * 320 + 144, 32, static_cast<uint8_t>(luma));
        std::fill(picture.u.begin(), picture.u.end(), uint8_t{128});
        std::fill(picture.v.begin(), picture.v.end(), uint8_t{128});
        asio::error_code ignored;
        asio::write(m_Socket, asio::buffer(m_pEncoder->Encode(picture, m_iNumber++, key, 4).bytes), ignored);
    }
    // A grey image alone, in the full range of values.
    void SendImage(int luma)
    {
        asio::error_code ignored;
        const auto grey = static_cast<char>((luma - 16) * 255 / 219);
        const std::string image = "P5\n320 240\n255\n" + std::string(size_t{320} * 240, grey);
        asio::write(m_Socket, asio::buffer(image), ignored);
    }
    void HangUp() { m_Socket.close(); }

  private:
    asio::io_context m_Context;
    asio::ip::tcp::acceptor m_Acceptor;
    asio::ip::tcp::socket m_Socket;
    std::unique_ptr<Mpeg4Encoder> m_pEncoder;
    int m_iNumber = 0;
};

int MiddleOf(LiveSource& source, int64_t pictureNumber)
{
    Picture picture;
    source.Read(pictureNumber, picture);
    return picture.y[120 * 320 + 160];
}

// Looks, without asking the source anything else, until it shows this grey; false after ten seconds.
bool Shows(LiveSource& source, int luma)
{
    for (const auto end = Clock::now() + seconds(10); Clock::now() < end;
         std::this_thread::sleep_for(milliseconds(2)))
        if (std::abs(MiddleOf(source, 0) - luma) <= 4) return true;
    return false;
}

LiveSource::Times Times(milliseconds deadline)
{
    LiveSource::Times times;
    times.deadline = deadline;
    times.retry = milliseconds(10);
    return times;
}

// Enough for the demultiplexer to know what it is, more than a socket holds.
constexpr int MANY = 400;

class CPacketCount : public IPackets
{
  public:
    explicit CPacketCount(bool watched = false) : m_bWatched(watched) {}
    void Opened(const AVCodecParameters& /*codec*/) override {}
    bool OnPacket(const AVPacket& /*packet*/) override
    {
        ++m_iCount;
        return m_bWatched;
    }
    int Count() const { return m_iCount; }

  private:
    bool m_bWatched;
    std::atomic<int> m_iCount = 0;
};

// A camera and its source, once that has shown pictures of this brightness.
struct CShowing {
    CShowing(const LiveSource::Times& times, int brightness, IPackets* packets = nullptr)
        : source(camera.Url(), SmallSetup(), 0, NEVER_STOP, times, packets)
    {
        EXPECT_TRUE(camera.Accept());
        camera.Send(brightness, MANY);
        EXPECT_TRUE(Shows(source, brightness));
    }
    CCamera camera;
    LiveSource source;
};

TEST(LiveSourceTest, TheNewestPictureIsShownHoweverLongNobodyLooked)
{
    CShowing showing(Times(seconds(20)), 40);
    auto& [camera, source] = showing;
    // Nobody looks: had they to be asked for one by one, the sender would be stuck.
    camera.Send(90, MANY);
    camera.Send(200, MANY);
    ASSERT_TRUE(Shows(source, 200));
    EXPECT_NEAR(MiddleOf(source, 1), 200, 4) << "and it stays";
}

TEST(LiveSourceTest, UnwatchedItGoesOnWithKeyPicturesOnly)
{
    auto times = Times(seconds(20));
    times.idleAfter = milliseconds(0);
    CShowing showing(times, 40);
    auto& [camera, source] = showing;
    for (int group = 0; group < MANY / 5; ++group) {
        camera.SendOne(200, true);
        for (int i = 0; i < 4; ++i)
            camera.SendOne(90, false);
    }
    camera.SendOne(150, true);
    for (int i = 0; i < 20; ++i)
        camera.SendOne(90, false);
    std::set<int> seen;
    for (const auto end = Clock::now() + seconds(10); !seen.contains(150) && Clock::now() < end;) {
        const int luma = MiddleOf(source, 0);
        for (const int sent : {40, 90, 150, 200})
            if (std::abs(luma - sent) <= 4) seen.insert(sent);
    }
    EXPECT_TRUE(seen.contains(150)) << "all of it has been read";
    EXPECT_FALSE(seen.contains(90)) << "a picture between key pictures was decoded";
}

TEST(LiveSourceTest, ASourceThatGoesSilentIsOpenedAgainWithANoticeMeanwhile)
{
    CShowing showing(Times(milliseconds(500)), 200);
    auto& [camera, source] = showing;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(camera.Accept()) << "it comes again by itself";
    EXPECT_LT(MiddleOf(source, 0), 190) << "the old picture isn't shown any more";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, testing::HasSubstr("channel 1: " + camera.Url() + ": no picture for"));
    camera.Send(120, MANY);
    EXPECT_TRUE(Shows(source, 120));
}

// It comes when the source is given up: whoever looks at the packets would take it for the camera's newest,
// which builds on pictures that nobody has seen for long.
TEST(LiveSourceTest, OfASourceThatWentSilentThePictureThatAParserHeldIsNoPacket)
{
    CPacketCount packets(true);
    CShowing showing(Times(milliseconds(500)), 200, &packets);
    // The latest one is known to be whole with the next.
    for (const auto end = Clock::now() + seconds(10); packets.Count() < MANY - 1 && Clock::now() < end;)
        std::this_thread::sleep_for(milliseconds(2));
    ASSERT_TRUE(showing.camera.Accept());
    EXPECT_EQ(packets.Count(), MANY - 1);
}

TEST(LiveSourceTest, ASourceThatHangsUpIsOpenedAgain)
{
    CShowing showing(Times(seconds(20)), 200);
    auto& [camera, source] = showing;
    camera.HangUp();
    ASSERT_TRUE(camera.Accept());
    camera.Send(120, MANY);
    EXPECT_TRUE(Shows(source, 120));
}

// As many cameras do, and servers that nobody can seek in.
TEST(LiveSourceTest, ASourceOfOneImageIsAskedForTheNextWithoutANoticeMeanwhile)
{
    CCamera camera;
    testing::internal::CaptureStderr();
    {
        auto times = Times(seconds(20));
        times.retry = seconds(600);
        LiveSource source(camera.Url(), SmallSetup(), 0, NEVER_STOP, times);
        ASSERT_TRUE(camera.Accept());
        for (const int luma : {200, 120, 60}) {
            camera.SendImage(luma);
            camera.HangUp();
            ASSERT_TRUE(Shows(source, luma));
            ASSERT_TRUE(camera.Accept()) << "once more by itself";
            EXPECT_NEAR(MiddleOf(source, 0), luma, 4) << "and it stays meanwhile";
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LiveSourceTest, AWrongSourceSaysSoAtOnceAndOnce)
{
    testing::internal::CaptureStderr();
    {
        LiveSource source("rtsp://me:secret@127.0.0.1:1/a", SmallSetup(), 3, NEVER_STOP, Times(seconds(20)));
        Picture notice;
        // Meanwhile it is tried some times.
        for (const auto end = Clock::now() + milliseconds(300); Clock::now() < end;)
            source.Read(1, notice);
        EXPECT_EQ(notice.width, 320);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "channel 4: rtsp://127.0.0.1:1/a: can't open the source: Connection refused\n";
    EXPECT_THAT(said, testing::HasSubstr(line));
    EXPECT_EQ(said.find(line), said.rfind(line)) << "once";
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 2) << "with what the library says about it, once";
    EXPECT_THAT(said, testing::Not(testing::HasSubstr("secret")));
}

TEST(LiveSourceTest, ASourceIsSilentAfterTenSecondsAndItsPictureOldAfterTwo)
{
    EXPECT_EQ(LiveSource::Times{}.deadline, seconds(10));
    EXPECT_EQ(LiveSource::Times{}.ageShownFrom, seconds(2));
}

TEST(LiveSourceTest, TheAgeOfAPictureIsReportedFromTwoSecondsOn)
{
    EXPECT_EQ(AgeText(milliseconds(1999), seconds(2)), "");
    EXPECT_EQ(AgeText(milliseconds(2000), seconds(2)), "2 s old");
    EXPECT_EQ(AgeText(seconds(119), seconds(2)), "119 s old");
    EXPECT_EQ(AgeText(seconds(125), seconds(2)), "2 min old");
}

// Where the age is drawn, in a picture of SmallSetup.
int BrightestBelowTheName(const Picture& picture)
{
    return *std::max_element(picture.y.begin() + 20 * 320, picture.y.begin() + 36 * 320);
}

TEST(LiveSourceTest, TheAgeIsDrawnBelowTheName)
{
    auto times = Times(seconds(20));
    times.ageShownFrom = milliseconds(0);
    CShowing showing(times, 40);
    LiveSource& old = showing.source;
    Picture picture;
    old.Read(0, picture);
    EXPECT_GT(BrightestBelowTheName(picture), 200);
    OverlayPainter plain(SmallSetup(), 0);
    std::vector<uint8_t> pixels(size_t{4} * 320 * 240);
    plain.Draw(0, pixels.data(), picture);
    EXPECT_LT(BrightestBelowTheName(picture), 60) << "nothing else stands there";
}

// Looks until the brightest sample where the age is drawn is as wanted; false after 15 s.
template <typename IsWanted>
bool AwaitBelowTheName(LiveSource& source, IsWanted isWanted)
{
    Picture picture;
    for (const auto end = Clock::now() + seconds(15); Clock::now() < end;
         std::this_thread::sleep_for(milliseconds(5))) {
        source.Read(0, picture);
        if (isWanted(BrightestBelowTheName(picture))) return true;
    }
    return false;
}

TEST(LiveSourceTest, TheAgeDrawnIsThePicturesOwn)
{
    auto times = Times(seconds(20));
    times.ageShownFrom = milliseconds(1500);
    CShowing showing(times, 200);
    LiveSource& source = showing.source;
    EXPECT_TRUE(AwaitBelowTheName(source, [](int brightest) { return brightest > 200; }))
        << "it is never told that the picture is old";
}

TEST(LiveSourceTest, NoAgeIsDrawnOnAPictureThatIsNewHoweverLongTheSourceIsOpen)
{
    auto times = Times(seconds(20));
    times.ageShownFrom = milliseconds(400);
    CShowing showing(times, 40);
    LiveSource& source = showing.source;
    const auto first = Clock::now();
    EXPECT_TRUE(AwaitBelowTheName(source, [&](int brightest) {
        showing.camera.Send(40);
        return brightest <= 60 && Clock::now() - first >= 2 * times.ageShownFrom;
    })) << "an age is told";
}

// A camera of our days sends a key picture each ten seconds or more rarely.
TEST(LiveSourceTest, UnwatchedASourceWithRareKeyPicturesIsNotTakenForSilent)
{
    auto times = Times(milliseconds(1500));
    times.idleAfter = milliseconds(0);
    CShowing showing(times, 200);
    auto& [camera, source] = showing;
    testing::internal::CaptureStderr();
    // Twice the deadline, without one that builds on no other.
    for (const auto end = Clock::now() + 2 * times.deadline; Clock::now() < end;
         std::this_thread::sleep_for(milliseconds(20)))
        camera.SendOne(200, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    camera.SendOne(150, true);
    for (int i = 0; i < 20; ++i)
        camera.SendOne(150, false);
    EXPECT_TRUE(Shows(source, 150)) << "the connection is still the first one";
}

// Who looks would see the first for good, older and older: some cameras send one more only when they are asked.
TEST(LiveSourceTest, UnwatchedItDoesNotWaitForASecondKeyPictureThatMayNeverCome)
{
    auto times = Times(seconds(20));
    times.idleAfter = milliseconds(0);
    CCamera camera;
    LiveSource source(camera.Url(), SmallSetup(), 0, NEVER_STOP, times);
    for (const int luma : {90, 150}) {
        ASSERT_TRUE(camera.Accept());
        camera.SendOne(200, true);
        // From the 300th on the encoder gives a key picture unasked.
        for (int i = 0; i < 280; ++i)
            camera.SendOne(luma, false);
        EXPECT_TRUE(Shows(source, luma));
        camera.HangUp();
    }
}

TEST(LiveSourceTest, WatchedAgainItGoesOnWithAllPicturesFromTheNextKeyPicture)
{
    auto times = Times(seconds(20));
    times.idleAfter = milliseconds(500);
    CShowing showing(times, 200);
    auto& [camera, source] = showing;
    // A reader that is kept waiting at the wrong moment finds nobody looking; then once more.
    bool seen = false;
    for (int round = 0; round < 5 && !seen; ++round) {
        for (const auto end = Clock::now() + 2 * times.idleAfter; Clock::now() < end;
             std::this_thread::sleep_for(milliseconds(20)))
            camera.Send(200);
        MiddleOf(source, 0);
        camera.SendOne(150, true);
        for (const auto end = Clock::now() + seconds(2); !seen && Clock::now() < end;
             std::this_thread::sleep_for(milliseconds(5))) {
            camera.SendOne(90, false);
            seen = std::abs(MiddleOf(source, 0) - 90) <= 4;
        }
    }
    EXPECT_TRUE(seen) << "what builds on the key picture is left out";
}

// Whether who watches a camera's packets sees its newest picture where they end, and not its latest key
// picture; that comes a second after the one before.
bool SeesTheNewestWherePacketsEnd(milliseconds ageShownFrom, int rounds)
{
    auto times = Times(seconds(20));
    times.idleAfter = milliseconds(500);
    times.ageShownFrom = ageShownFrom;
    CPacketCount packets(true);
    CShowing showing(times, 200, &packets);
    auto& [camera, source] = showing;
    bool seen = false;
    for (int round = 0; round < rounds && !seen; ++round) {
        for (const auto end = Clock::now() + 2 * times.idleAfter; Clock::now() < end;
             std::this_thread::sleep_for(milliseconds(20)))
            camera.SendOne(200, false);
        const int before = packets.Count();
        camera.SendOne(150, true);
        for (int i = 0; i < 20; ++i)
            camera.SendOne(90, false);
        for (const auto end = Clock::now() + seconds(10); packets.Count() < before + 20 && Clock::now() < end;)
            std::this_thread::sleep_for(milliseconds(2));
        for (const auto end = Clock::now() + seconds(1); !seen && Clock::now() < end;
             std::this_thread::sleep_for(milliseconds(5)))
            seen = std::abs(MiddleOf(source, 0) - 90) <= 4;
    }
    return seen;
}

// They may get its pictures the next moment, which go on there.
TEST(LiveSourceTest, WhoWatchesItsPacketsSeesItsNewestPictureWhenTheyEnd)
{
    // The first round tells how rare its key pictures are; a reader that is kept waiting needs more.
    EXPECT_TRUE(SeesTheNewestWherePacketsEnd(milliseconds(500), 6));
}

// How far its first two key pictures are apart is known with the second alone, which decides for its own group.
TEST(LiveSourceTest, WhoWatchesItsPacketsSeesItsNewestPictureInTheSecondGroupToo)
{
    auto times = Times(seconds(20));
    times.idleAfter = milliseconds(1000);
    times.ageShownFrom = milliseconds(500);
    CPacketCount packets(true);
    CCamera camera;
    LiveSource source(camera.Url(), SmallSetup(), 0, NEVER_STOP, times, &packets);
    // A reader that is kept waiting at the wrong moment finds nobody looking; then once more.
    bool seen = false;
    for (int round = 0; round < 4 && !seen; ++round) {
        ASSERT_TRUE(camera.Accept());
        const int before = packets.Count();
        camera.SendOne(200, true);
        for (int i = 0; i < 200; ++i)
            camera.SendOne(200, false);
        // From the 300th on the encoder gives a key picture unasked.
        for (int i = 0; i < 80; ++i, std::this_thread::sleep_for(2 * times.idleAfter / 80))
            camera.SendOne(200, false);
        camera.SendOne(150, true);
        for (int i = 0; i < 10; ++i)
            camera.SendOne(90, false);
        // The latest one is known to be whole with the next.
        for (const auto end = Clock::now() + seconds(10); packets.Count() < before + 290 && Clock::now() < end;)
            std::this_thread::sleep_for(milliseconds(2));
        for (const auto end = Clock::now() + seconds(1); !seen && Clock::now() < end;
             std::this_thread::sleep_for(milliseconds(5)))
            seen = std::abs(MiddleOf(source, 0) - 90) <= 4;
        camera.HangUp();
    }
    EXPECT_TRUE(seen);
}

TEST(LiveSourceTest, WhereKeyPicturesAreNeverOldTheyAloneAreDecodedForWhoWatchesItsPackets)
{
    EXPECT_FALSE(SeesTheNewestWherePacketsEnd(seconds(60), 2));
}

// Plays a blue film until so many pictures each had its time.
void ExpectPlayedAtAPace(const std::string& name, const std::string& encoding, int pictures, milliseconds pace,
                         const LiveSource::Times& times = Times(seconds(20)))
{
    const CTestFolder folder;
    const std::string file = folder.Path(name);
    ASSERT_NO_FATAL_FAILURE(WriteBlueFilm(file, encoding));
    CPacketCount packets;
    testing::internal::CaptureStderr();
    const auto begun = Clock::now();
    {
        LiveSource source(file, SmallSetup(), 0, NEVER_STOP, times, &packets);
        while (packets.Count() < pictures + 2 && Clock::now() - begun < seconds(10))
            std::this_thread::sleep_for(milliseconds(2));
    }
    EXPECT_GE(packets.Count(), pictures + 2);
    EXPECT_GE(Clock::now() - begun, pictures * pace) << "so many went before the next";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The last picture has its time too: a file of a single one would be read without a pause.
TEST(LiveSourceTest, AFileOfOnePictureIsReadOnceASecond)
{
    ExpectPlayedAtAPace("one.avi", "-frames:v 1 -c:v mpeg4", 2, seconds(1));
}

TEST(LiveSourceTest, AFileWithoutTimeStampsIsPlayedAtTheRateOfTheChannel)
{
    ExpectPlayedAtAPace("bare.h264", "-frames:v 5 -c:v libx264 -bf 0", 9, milliseconds(1000 / RATE));
}

TEST(LiveSourceTest, TheLastPictureOfAFileHasItsTimeToo)
{
    ExpectPlayedAtAPace("slides.mov", "-r 2 -frames:v 2 -c:v mpeg4", 4, milliseconds(500));
}

// A film whose server kept its reader waiting for a while, once.
class CStall : public IPackets
{
  public:
    static constexpr int AT = 10;
    static constexpr milliseconds LONG{1500};
    void Opened(const AVCodecParameters& /*codec*/) override {}
    bool OnPacket(const AVPacket& /*packet*/) override
    {
        if (++m_iCount == AT) {
            std::this_thread::sleep_for(LONG);
            m_After = Clock::now();
        }
        if (m_iCount == AT + SINCE)
            m_iTookMs =
                static_cast<int>(std::chrono::duration_cast<milliseconds>(Clock::now() - m_After).count());
        return false;
    }
    static constexpr int SINCE = 25;  // pictures, fewer than had their time meanwhile
    /// That these took, or -1.
    milliseconds Took() const { return milliseconds(m_iTookMs); }

  private:
    int m_iCount = 0;
    Clock::time_point m_After;
    std::atomic<int> m_iTookMs = -1;
};

TEST(LiveSourceTest, AFileThatWasKeptWaitingGoesOnAtItsPaceFromThere)
{
    const CTestFolder folder;
    ASSERT_NO_FATAL_FAILURE(WriteBlueFilm(folder.Path("film.mov"), "-frames:v 100 -c:v mpeg4"));
    CStall packets;
    LiveSource source(folder.Path("film.mov"), SmallSetup(), 0, NEVER_STOP, Times(seconds(20)), &packets);
    for (const auto end = Clock::now() + seconds(10); packets.Took() < milliseconds(0) && Clock::now() < end;)
        std::this_thread::sleep_for(milliseconds(2));
    // At once if it made up for the time.
    EXPECT_GE(packets.Took(), CStall::SINCE * milliseconds(1000 / RATE) / 2);
}

// With its key pictures only a film of one group would be taken for an image, and be opened anew every second.
TEST(LiveSourceTest, AFileIsPlayedPictureByPictureThoughNobodyWatches)
{
    auto times = Times(seconds(20));
    times.idleAfter = milliseconds(0);
    // A key picture, and one more that tells that they come again, with a group.
    ExpectPlayedAtAPace("group.mov", "-frames:v 25 -g 100 -force_key_frames 0.04 -c:v mpeg4", 20,
                        milliseconds(40), times);
}

TEST(LiveSourceTest, ItEndsWhileItsSourceIsSilent)
{
    CCamera camera;
    const auto begun = Clock::now();
    {
        LiveSource source(camera.Url(), SmallSetup(), 0, NEVER_STOP, Times(seconds(600)));
        ASSERT_TRUE(camera.Accept());
    }
    EXPECT_LT(Clock::now() - begun, seconds(300)) << "it waited for its deadline";
}

// It is looked at as the newest picture there is, though the decoder would keep it back for the order of the
// pictures around it.
TEST(LiveSourceTest, AKeyPictureOnItsOwnComesAtOnce)
{
    const CTestFolder folder;
    ASSERT_NO_FATAL_FAILURE(WriteBlueFilm(folder.Path("film.ts"), "-t 2 -c:v libx264 -bf 2 -g 10"));
    AvInput input(folder.Path("film.ts"), [] { return false; });
    input.SetKeysOnly(true);
    int packets = 0;
    input.SetTap([&](const AVPacket&) { ++packets; });
    for (const int key : {0, 10, 20}) {
        ASSERT_TRUE(input.Next());
        EXPECT_EQ(packets, key + 1);
    }
}

}  // namespace
