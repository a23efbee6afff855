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

struct XRow {
    const char* m_szText;
    const char* m_szShown;
};

class SourceTextTest : public testing::TestWithParam<XRow>
{
};

TEST_P(SourceTextTest, SecretsAreCutOut)
{
    EXPECT_EQ(WithoutSecrets(GetParam().m_szText), GetParam().m_szShown);
}

INSTANTIATE_TEST_SUITE_P(Rows, SourceTextTest,
                         testing::Values(XRow{"rtsp://camera/stream", "rtsp://camera/stream"},
                                         XRow{"film.mkv", "film.mkv"},
                                         XRow{"rtsp://me:pw@camera:554/a", "rtsp://camera:554/a"},
                                         XRow{"rtsp://me:p@w@camera/a", "rtsp://camera/a"},
                                         XRow{"rtsp://me:p/w@camera/a", "rtsp://camera/a"},
                                         XRow{"rtsp://me:p?w@camera/a", "rtsp://camera/a"},
                                         XRow{"http://camera/x?user=me&pw=1", "http://camera/x?..."},
                                         XRow{"http://me:a@camera/x?b", "http://camera/x?..."},
                                         XRow{"rtsp://me:pw@", "rtsp://"},
                                         XRow{"can't open rtsp://me:pw@a/b, and 'http://c:d@e'",
                                              "can't open rtsp://a/b, and 'http://e'"},
                                         XRow{"://", "://"}));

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

}  // namespace
