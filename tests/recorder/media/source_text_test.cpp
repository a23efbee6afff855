#include "recorder/media/SourceText.h"

#include <gmock/gmock.h>

#include <functional>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "recorder/media/LibAvLog.h"

namespace
{

using namespace recorder;
using testing::HasSubstr;
using testing::Not;

struct Row {
    const char* text;
    const char* shown;
};

class SourceTextTest : public testing::TestWithParam<Row>
{
};

TEST_P(SourceTextTest, SecretsAreCutOut)
{
    EXPECT_EQ(WithoutSecrets(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SourceTextTest,
    testing::Values(
        Row{"rtsp://camera/stream", "rtsp://camera/stream"}, Row{"film.mkv", "film.mkv"},
        Row{"rtsp://me:pw@camera:554/a", "rtsp://camera:554/a"},
        Row{"rtsp://me:p@w@camera/a", "rtsp://camera/a"}, Row{"rtsp://me:p/w@camera/a", "rtsp://camera/a"},
        Row{"rtsp://me:p?w@camera/a", "rtsp://camera/a"},
        Row{"http://camera/x?user=me&pw=1", "http://camera/x?..."},
        Row{"http://me:a@camera/x?b", "http://camera/x?..."}, Row{"rtsp://me:pw@", "rtsp://"},
        Row{"rtsp://me:p://w@camera/a", "rtsp://camera/a"}, Row{"rtsp://me:it's@camera/a", "rtsp://camera/a"},
        Row{"rtsp://me:a b<\">@camera/a is late", "rtsp://camera/a is late"},
        Row{"can't open rtsp://me:pw@a/b, and 'http://c:d@e'", "can't open rtsp://a/b, and 'http://e'"},
        Row{"://", "://"}));

TEST(SourceSecretsTest, ASourceIsOneUrlToItsEnd)
{
    EXPECT_EQ(SourceWithoutSecrets("http://camera/x?pw=it's a"), "http://camera/x?...");
    EXPECT_EQ(SourceWithoutSecrets("http://me:it's@camera/x?pw=a b"), "http://camera/x?...");
    EXPECT_EQ(SourceWithoutSecrets("rtsp://me:it's@camera/a"), "rtsp://camera/a");
    EXPECT_EQ(SourceWithoutSecrets("a film's end.mkv"), "a film's end.mkv");
    EXPECT_TRUE(HasSecrets("rtsp://me:it's@camera/a"));
    EXPECT_FALSE(HasSecrets("rtsp://camera/a"));
}

TEST(SourceKindTest, CamerasAndStreamsAreLive)
{
    for (const char* spec : {"rtsp://camera/a", "/dev/video0", "http://camera/mjpeg", "udp://0.0.0.0:5000"})
        EXPECT_TRUE(IsLive(spec)) << spec;
    for (const char* spec :
         {"scene", "film.mkv", "/data/a.avi", "file:///data/a.avi", "lavfi:movie=rtsp\\://a"})
        EXPECT_FALSE(IsLive(spec)) << spec;
}

TEST(LibAvLogTest, AWarningIsSaidOnceAndWithoutPasswords)
{
    SayLibAvWarningsOnce();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        av_log(nullptr, AV_LOG_WARNING, "packet %d of rtsp://me:secret@camera/a is late\n", i);
    av_log(nullptr, AV_LOG_INFO, "nobody needs to know\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "watchwall-recorder: packet 0 of rtsp://camera/a is late\n");
}

// The words of a camera's refusal are its own.
TEST(LibAvLogTest, ControlCharactersOfAWarningAreReplaced)
{
    SayLibAvWarningsOnce();
    testing::internal::CaptureStderr();
    av_log(nullptr, AV_LOG_WARNING,
           "refused: \x1B[31m\x7F \xC2\x9B"
           "31m \x9B"
           "31m by \xC3\xBC\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "watchwall-recorder: refused: ?[31m? ?31m ?31m by \xC3\xBC\n");
}

// What is said on a thread of its own, to its end.
std::string SaidBy(const std::function<void()>& speak)
{
    SayLibAvWarningsOnce();
    testing::internal::CaptureStderr();
    std::thread(speak).join();
    return testing::internal::GetCapturedStderr();
}

TEST(LibAvLogTest, ALineThatComesInSeveralCallsIsOne)
{
    EXPECT_EQ(SaidBy([] {
                  av_log(nullptr, AV_LOG_WARNING, "Packet bent (stream = %d)", 0);
                  std::thread([] { av_log(nullptr, AV_LOG_WARNING, "meanwhile\n"); }).join();
                  av_log(nullptr, AV_LOG_WARNING, ".\n");
                  av_log(nullptr, AV_LOG_WARNING, "the next\n");
                  av_log(nullptr, AV_LOG_WARNING, "Packet bent (stream = %d)", 1);
                  av_log(nullptr, AV_LOG_WARNING, ".\n");
                  av_log(nullptr, AV_LOG_WARNING, ".\n");
              }),
              "watchwall-recorder: meanwhile\n"
              "watchwall-recorder: Packet bent (stream = 0).\n"
              "watchwall-recorder: the next\n"
              "watchwall-recorder: .\n");
}

TEST(LibAvLogTest, APasswordInTwoCallsIsCutOut)
{
    EXPECT_EQ(SaidBy([] {
                  av_log(nullptr, AV_LOG_WARNING, "halves of rtsp://me:sec");
                  av_log(nullptr, AV_LOG_WARNING, "ret@camera/a\n");
              }),
              "watchwall-recorder: halves of rtsp://camera/a\n");
}

// Some messages forget their end.
TEST(LibAvLogTest, ALineEndsWithItsThreadAndWhereAnotherSpeaks)
{
    AVClass kind{};
    kind.item_name = [](void*) { return "other"; };
    const AVClass* other = &kind;
    EXPECT_EQ(SaidBy([&] {
                  av_log(nullptr, AV_LOG_WARNING, "without an end");
                  av_log(&other, AV_LOG_WARNING, "mine\n");
                  av_log(&other, AV_LOG_WARNING, "the last of rtsp://me:sec");
              }),
              "watchwall-recorder: without an end\n"
              "watchwall-recorder: [other] mine\n"
              "watchwall-recorder: [other] the last of rtsp://\n");
}

TEST(LibAvLogTest, ALongLineIsCutAndNoPasswordShownByThat)
{
    const std::string words(900, 'w');
    const auto part = [](const std::string& text) { av_log(nullptr, AV_LOG_WARNING, "%s", text.c_str()); };
    EXPECT_EQ(SaidBy([&] {
                  part("one " + words + " rtsp://me:s://" + std::string(200, 's') + "@camera/a\n");
                  part("two " + words + " rtsp://me:" + std::string(50, 's'));
                  part(std::string(100, 's'));
                  part("secret@camera/a\n");
                  part("three " + words + words + "\n");
              }),
              "watchwall-recorder: one " + words + " rtsp://\n" +      //
                  "watchwall-recorder: two " + words + " rtsp://\n" +  //
                  "watchwall-recorder: three " + words + std::string(117, 'w') + "\n");
}

}  // namespace
