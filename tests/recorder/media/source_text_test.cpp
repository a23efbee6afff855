#include "recorder/media/SourceText.h"

#include <gmock/gmock.h>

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

}  // namespace
