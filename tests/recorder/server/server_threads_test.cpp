// The whole recorder over real loopback sockets, with a client written from the wire.

#include "recorder/server/Server.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "recorder/scene/Mark.h"
#include "recorder/server/OwnAddresses.h"
#include "recorder/server/Report.h"
#include "tests/recorder/client_support.h"
#include "tests/recorder/datagram_support.h"
#include "tests/recorder/media_support.h"
#include "tests/support/test_folder.h"

namespace
{

using namespace recorder;
using testing::HasSubstr;
using testing::Not;

TEST(ServerTest, DirectoryAnswersBothQuestions)
{
    CRunning running({"--id", "77", "--channels", "3"});
    EXPECT_EQ(CRecorderClient::Ask(running.GetServer(), {"getip?domainname=77"}), "127.0.0.1");
    EXPECT_EQ(CRecorderClient::Ask(running.GetServer(), {"getip2?domainname=77"}), "127.0.0.1:3:77");
    EXPECT_EQ(CRecorderClient::Ask(running.GetServer(), {"getip2?domainname=78"}), "failed");
    EXPECT_EQ(CRecorderClient::Ask(running.GetServer(), {"get", "ip?domain", "name=7", "7"}), "127.0.0.1");
    EXPECT_EQ(CRecorderClient::Ask(running.GetServer(), {"HELO"}), "");
    const auto report = running.End();
    EXPECT_EQ(report["directory"]["answered"], 4);
    EXPECT_EQ(report["directory"]["refused"], 1);
}

TEST(ServerTest, DirectoryTellsTheAddressAtWhichItWasReached)
{
    CRunning running({"--id", "77", "--channels", "3", "--listen", "0.0.0.0"});
    for (const std::string question : {"getip?domainname=77", "getip2?domainname=77"}) {
        CConnection asker({0x7F000002, running.GetServer().DirectoryAt().port});
        asker.Send(Bytes(question.begin(), question.end()));
        const Bytes reply = asker.Receive(100);
        EXPECT_THAT(std::string(reply.begin(), reply.end()), testing::StartsWith("127.0.0.2")) << question;
    }
}

// From addresses of the loopback net; what is beyond a limit is closed at once.
class HalfOpenTest : public testing::Test
{
  protected:
    void Connect(uint32_t from)
    {
        asio::ip::tcp::socket& socket = m_Idle.emplace_back(m_Context, asio::ip::tcp::v4());
        socket.bind({asio::ip::address_v4(from), 0});
        const Endpoint at = m_Running.GetServer().DirectoryAt();
        socket.connect({asio::ip::address_v4(at.address), at.port});
    }
    void ExpectThatTheLastIsClosed()
    {
        char byte = 0;
        asio::error_code error;
        m_Idle.back().read_some(asio::buffer(&byte, 1), error);
        EXPECT_EQ(error, asio::error::eof);
        EXPECT_EQ(m_Running.End()["directory"]["turned away"], 1) << "the one beyond the limit";
    }

    static constexpr uint32_t OTHER = 0x7F000002;
    static constexpr size_t SHARE = DirectoryServer::MAX_PER_ADDRESS;
    CRunning m_Running{{"--id", "77"}};
    asio::io_context m_Context;
    std::vector<asio::ip::tcp::socket> m_Idle;
};

TEST_F(HalfOpenTest, ConnectionsDoNotKeepOthersOut)
{
    for (size_t i = 0; i < DirectoryServer::MAX_CONNECTIONS - 1; ++i)
        Connect(OTHER + static_cast<uint32_t>(i / SHARE));
    EXPECT_EQ(CRecorderClient::Ask(m_Running.GetServer(), {"getip?domainname=77"}), "127.0.0.1");
    Connect(OTHER + DirectoryServer::MAX_CONNECTIONS);
    Connect(OTHER + DirectoryServer::MAX_CONNECTIONS);
    ExpectThatTheLastIsClosed();
}

TEST_F(HalfOpenTest, AnAddressHasNoMoreThanItsShareOfThePlaces)
{
    for (size_t i = 0; i <= SHARE; ++i)
        Connect(OTHER);
    EXPECT_EQ(CRecorderClient::Ask(m_Running.GetServer(), {"getip?domainname=77"}), "127.0.0.1");
    ExpectThatTheLastIsClosed();
}

TEST(ServerTest, StreamIsPlayedFromKeyPictureOn)
{
    CRunning running({"--id", "77", "--channels", "2", "--mark", "--clock", "2026-11-21 08:40:12"});
    CRecorderClient client(running.GetServer(), "4242");
    ASSERT_TRUE(client.Login());
    ASSERT_TRUE(client.Users().contains("77")) << "the device is a user like any other";
    EXPECT_EQ(client.Users().at("77").localAddresses, std::vector<Endpoint>{running.GetServer().DeviceAt()});
    ASSERT_TRUE(client.Connect("77"));
    client.Send(client.Peer(), EMessage::Data, Request(1));
    EXPECT_EQ(client.NextMessage(), (Bytes{8, 0, 0, 0x41, 176, 0, 144, 0}));

    CDecoder decoder;
    int64_t last = -1;
    for (int i = 0; i < 20; ++i) {
        const Bytes message = client.NextMessage();
        ASSERT_GT(message.size(), HEADER_BYTES);
        EXPECT_LE(message.size(), MAX_MESSAGE_BYTES);
        EXPECT_EQ(UnpackHeader(ReadU32(message.data())),
                  (HeaderWord{true, 1, static_cast<uint32_t>(message.size())}));
        const Picture shown = decoder.Decode({message.begin() + HEADER_BYTES, message.end()});
        const auto mark = ReadMark(shown);
        ASSERT_TRUE(mark) << "picture " << i;
        EXPECT_EQ(mark->channel, 1);
        EXPECT_GT(mark->picture, last);
        last = mark->picture;
        EXPECT_GE(LumaPsnr(shown, DrawScene(running.GetServer().GetOptions().scene, 1, last)), 30);
    }
    const auto report = running.End();
    EXPECT_EQ(report["clients"][0]["name"], "4242");
    EXPECT_GE(report["channels"][1]["sent"]["pictures"], 20);
    EXPECT_EQ(report["channels"][0]["pictures"], 0) << "nobody looked: nothing was encoded";
    EXPECT_EQ(report["channels"][0]["left out"], 0);
    EXPECT_EQ(report["channels"][0]["h264"]["left out"], 0);
    EXPECT_GE(report["totals"]["acknowledged"], 20);
}

TEST(ServerTest, SeveralClientsAndChannelsAreServedAtOnce)
{
    CRunning running({"--id", "77", "--channels", "4", "--mark", "--gop", "5"});
    CRecorderClient first(running.GetServer(), "1");
    CRecorderClient second(running.GetServer(), "2");
    for (CRecorderClient* client : {&first, &second}) {
        ASSERT_TRUE(client->Login());
        ASSERT_TRUE(client->Connect("77"));
    }
    for (const int channel : {0, 2, 3})
        first.Send(first.Peer(), EMessage::Data, Request(channel));
    second.Send(second.Peer(), EMessage::Data, Request(2));
    std::map<int, int> seen;
    while (seen[0] < 5 || seen[2] < 5 || seen[3] < 5) {
        const Bytes message = first.NextMessage();
        ASSERT_FALSE(message.empty());
        ++seen[UnpackHeader(ReadU32(message.data())).channel];
    }
    EXPECT_EQ(seen.size(), 3U);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(UnpackHeader(ReadU32(second.NextMessage().data())).channel, 2);
}

class ClientLimitTest : public testing::TestWithParam<const char*>
{
};

TEST_P(ClientLimitTest, IsThatOfTheOptionForBothKindsOfClients)
{
    CRunning running({"--id", "77", "--channels", "1", GetParam(), "1"});
    CRecorderClient first(running.GetServer(), "1");
    ASSERT_TRUE(first.Login());
    ASSERT_TRUE(first.Connect("77"));
    first.Send(first.Peer(), EMessage::Data, Request(0));
    ASSERT_FALSE(first.NextMessage().empty());
    ASSERT_FALSE(first.NextMessage().empty()) << "the reply was acknowledged, so pictures come";
    CRecorderClient second(running.GetServer(), "2");
    second.Send(first.Peer(), EMessage::Data, Request(0));
    EXPECT_TRUE(second.Await(EMessage::DataAck));

    CConnection one(running.GetServer().DataAt());
    one.Ask(3, 0);
    EXPECT_EQ(one.Receive(STREAM_REPLY_BYTES).size(), STREAM_REPLY_BYTES);
    CConnection two(running.GetServer().DataAt());
    two.Ask(3, 0);
    EXPECT_EQ(two.Receive(STREAM_REPLY_BYTES), Bytes());
    const auto report = running.End();
    EXPECT_EQ(report["device"]["refused clients"], 1);
    EXPECT_EQ(report["data"]["turned away"], 1);
}

INSTANTIATE_TEST_SUITE_P(Server, ClientLimitTest, testing::Values("--clients", "--clients-per-address"));

TEST(ServerTest, EachChannelIsRepliedWithItsOwnSize)
{
    CRunning running({"--id", "77", "--channels", "2", "--size", "176x144", "--size", "2=352x288"});
    CConnection direct(running.GetServer().DataAt());
    direct.Ask(1, 1);
    EXPECT_EQ(direct.Receive(100), MakeDirectReply(EReply::Stream, 352, 288));
    CRecorderClient client(running.GetServer(), "1");
    client.Send(running.GetServer().DeviceAt(), EMessage::Data, Request(1));
    EXPECT_EQ(client.NextMessage(), MakeStreamReply(1, 352, 288));
}

TEST(ServerTest, MessagesTellAWrongLengthOnRequest)
{
    CRunning running({"--id", "77", "--channels", "1", "--wrong-length", "100"});
    CRecorderClient client(running.GetServer(), "1");
    client.Send(running.GetServer().DeviceAt(), EMessage::Data, Request(0));
    EXPECT_EQ(client.NextMessage().size(), 8U) << "the reply alone is as it should be";
    const auto data = client.Await(EMessage::Data);
    ASSERT_TRUE(data);
    EXPECT_GE(running.End()["faults"]["wrong lengths"], 1);
}

TEST(ServerTest, LoopIsSentAgainAndAgain)
{
    CRunning running({"--id", "77", "--channels", "1", "--mark", "--fps", "50", "--gop", "10", "--loop", "1"});
    CRecorderClient client(running.GetServer(), "1");
    ASSERT_TRUE(client.Login());
    ASSERT_TRUE(client.Connect("77"));
    client.Send(client.Peer(), EMessage::Data, Request(0));
    client.NextMessage();
    CDecoder decoder;
    std::map<uint32_t, int> seen;
    for (int i = 0; i < 80; ++i) {
        const Bytes message = client.NextMessage();
        ASSERT_FALSE(message.empty());
        const auto mark = ReadMark(decoder.Decode({message.begin() + HEADER_BYTES, message.end()}));
        ASSERT_TRUE(mark);
        EXPECT_LT(mark->picture, 50U);
        ++seen[mark->picture];
    }
    int twice = 0;
    for (const auto& [number, times] : seen)
        twice += times > 1 ? 1 : 0;
    EXPECT_GT(twice, 10);
}

// What is still being made needs its channel until it is made; the sanitizers see one that has gone.
TEST(ServerTest, EndsWhileItsLoopsAreBeingMade)
{
    const std::vector<const char*> args = {"watchwall-recorder", "--size", "176x144", "--loop", "600"};
    ParsedOptions parsed = ParseOptions(static_cast<int>(args.size()), args.data());
    ASSERT_TRUE(parsed.run) << parsed.say;
    Options& options = parsed.options;
    options.directoryPort = options.rendezvousPort = options.controlPort = options.dataPort = 0;
    bool ready = false;
    {
        Server server(options);
        server.Stop();
        server.Run(Server::ESignals::Ignore, [&ready](const Server&) { ready = true; });
    }
    EXPECT_FALSE(ready);
}

TEST(ServerTest, SilentClientIsDroppedAndMayComeBack)
{
    CRunning running({"--id", "77", "--channels", "1", "--drop-after", "0.3"});
    CRecorderClient client(running.GetServer(), "1");
    ASSERT_TRUE(client.Login());
    ASSERT_TRUE(client.Connect("77"));
    client.Send(client.Peer(), EMessage::Data, Request(0));
    client.NextMessage();
    client.StopAcknowledging();
    client.SetTimeout(1000);
    const auto begun = std::chrono::steady_clock::now();
    int datagrams = 0;
    while (client.Await(EMessage::Data))
        ASSERT_LT(++datagrams, 2000) << "it never ends";
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(8)) << "the time of the option";
    client.Send(client.Peer(), EMessage::Data, Request(0));
    EXPECT_EQ(client.NextMessage().size(), 8U) << "asked for again, it begins again";
    const auto report = running.End();
    EXPECT_EQ(report["clients"][0]["left"], "silent");
}

// A machine so late that pictures wait behind the end, for a client of each transport.
TEST(ServerTest, WhatIsSentAtTheEndIsCountedAndWhatIsCountedIsSent)
{
    const std::vector<const char*> args = {
        "watchwall-recorder", "--channels", "1", "--size", "176x144", "--loop", "8"};
    ParsedOptions parsed = ParseOptions(static_cast<int>(args.size()), args.data());
    ASSERT_TRUE(parsed.run) << parsed.say;
    Options& options = parsed.options;
    options.directoryPort = options.rendezvousPort = options.controlPort = options.dataPort = 0;
    auto server = std::make_unique<Server>(options);
    // Both have asked before the loop is made, with which the pictures begin.
    CConnection direct(server->DataAt());
    direct.Ask(0, 0);
    CRecorderClient client(*server, "1");
    client.Send(server->DeviceAt(), EMessage::Data, Request(0));
    std::thread running([&server] {
        server->Run(Server::ESignals::Ignore, [&server](const Server& ready) {
            server->Stop();
            const TimeUs until = Now() + 10 * SECOND;
            while (ready.Report()["channels"][0]["left out"] == 0 && Now() < until)
                std::this_thread::yield();
        });
    });
    EXPECT_EQ(direct.Receive(STREAM_REPLY_BYTES).size(), STREAM_REPLY_BYTES);
    EXPECT_TRUE(client.Await(EMessage::Data));
    running.join();
    const auto report = server->Report();
    server.reset();
    EXPECT_GT(report["channels"][0]["left out"], 0) << "pictures waited";
    int pictures = 0;
    while (direct.NextFrame())
        ++pictures;
    EXPECT_EQ(report["data"]["clients"][0]["pictures"], pictures);
    client.SetTimeout(0);
    int datagrams = 1;
    while (client.Await(EMessage::Data))
        ++datagrams;
    EXPECT_EQ(report["clients"][0]["datagrams"], datagrams);
}

// In each of these, answers of the other services tell that the silent one has had its datagrams too.
TEST(ServerTest, SilentDeviceNeverAnswersPeers)
{
    CRunning running({"--id", "77", "--silent", "device"});
    CRecorderClient client(running.GetServer(), "1");
    client.Send(running.GetServer().DeviceAt(), EMessage::Punch);
    client.Send(running.GetServer().DeviceAt(), EMessage::Data);
    ASSERT_TRUE(client.Login());
    ASSERT_TRUE(client.Login());
    EXPECT_TRUE(client.Users().contains("77")) << "but it is registered";
    const auto report = running.End();
    EXPECT_EQ(report["device"]["punches"], 0);
    EXPECT_EQ(report["device"]["probes"], 0);
}

TEST(ServerTest, SilentRendezvousNeverAnswers)
{
    CRunning running({"--id", "77", "--silent", "rendezvous"});
    CRecorderClient client(running.GetServer(), "1");
    client.Send(running.GetServer().RendezvousAt(), EMessage::Login);
    for (int i = 0; i < 3; ++i) {
        client.Send(running.GetServer().DeviceAt(), EMessage::Data);
        ASSERT_TRUE(client.Await(EMessage::DataAck));
    }
    EXPECT_EQ(running.End()["rendezvous"]["logins"], 0);
}

TEST(ServerTest, SilentDirectoryTakesConnectionsAndClosesThemInTheEnd)
{
    CRunning running({"--id", "77", "--silent", "directory"});
    EXPECT_EQ(CRecorderClient::Ask(running.GetServer(), {"getip?domainname=77"}), "");
    const auto report = running.End();
    EXPECT_EQ(report["directory"]["connections"], 1);
    EXPECT_EQ(report["directory"]["answered"], 0);
    EXPECT_EQ(report["directory"]["timeouts"], 1);
}

TEST(ServerTest, GarbageFromAnybodyDoesNoHarm)
{
    CRunning running({"--id", "77", "--channels", "1"});
    CRecorderClient client(running.GetServer(), "1");
    std::mt19937 random(1);
    for (int i = 0; i < 300; ++i) {
        Bytes bytes(random() % 400);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random());
        if (bytes.size() > 4) WriteU32(bytes.data(), 0x64 + random() % 13);
        client.SendRaw(running.GetServer().DeviceAt(), bytes);
        client.SendRaw(running.GetServer().RendezvousAt(), bytes);
    }
    CRecorderClient sane(running.GetServer(), "2");
    ASSERT_TRUE(sane.Login());
    ASSERT_TRUE(sane.Connect("77"));
    sane.Send(sane.Peer(), EMessage::Data, Request(0));
    EXPECT_EQ(sane.NextMessage().size(), 8U);
    EXPECT_GT(sane.NextMessage().size(), 8U);
}

TEST(ServerTest, LossyTransportIsReported)
{
    CRunning running({"--id", "77", "--channels", "1", "--loss", "30", "--duplicate", "20", "--garbage", "10",
                      "--fps", "60"});
    CRecorderClient client(running.GetServer(), "1");
    ASSERT_TRUE(client.Login());
    ASSERT_TRUE(client.Connect("77"));
    client.Send(client.Peer(), EMessage::Data, Request(0));
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(client.Await(EMessage::Data)) << "the stream goes on";
    const auto report = running.End();
    EXPECT_GT(report["faults"]["lost"], 0);
    EXPECT_GT(report["faults"]["duplicated"], 0);
    EXPECT_GT(report["faults"]["garbled"], 0);
}

TEST(ServerTest, HarmIsDoneToTheAnswersThatAreNamed)
{
    for (const char* const service : {"rendezvous", "device"}) {
        CRunning running({"--id", "77", "--channels", "1", "--duplicate", "100", "--faults-on", service});
        CRecorderClient client(running.GetServer(), "1");
        ASSERT_TRUE(client.Login());
        ASSERT_TRUE(client.Connect("77"));
        EXPECT_GT(running.End()["faults"]["duplicated"], 0) << service;
    }
}

TEST(ServerTest, TotalsHoldAlsoWhatThoseGotThatAreNoLongerListed)
{
    constexpr size_t CLIENTS = DeviceLink::MAX_FORMER_CLIENTS + 20;
    CRunning running({"--id", "77", "--channels", "1"});
    CRecorderClient client(running.GetServer(), "1");
    client.StopAcknowledging();
    for (size_t i = 0; i < CLIENTS; ++i) {
        client.Send(running.GetServer().DeviceAt(), EMessage::Data, Request(0));
        ASSERT_TRUE(client.Await(EMessage::Data));
        client.Send(running.GetServer().DeviceAt(), EMessage::Logout);
    }
    const auto report = running.End();
    EXPECT_GE(report["clients"].size(), DeviceLink::MAX_FORMER_CLIENTS);
    EXPECT_LE(report["clients"].size(), DeviceLink::MAX_FORMER_CLIENTS + 1)
        << "with one that may not have left";
    EXPECT_GE(report["totals"]["datagrams"], CLIENTS);
}

TEST(ServerTest, ReadyLineTellsThePorts)
{
    CRunning running({"--id", "77", "--channels", "2", "--clock", "2026-11-21 08:40:12"});
    const Server& server = running.GetServer();
    EXPECT_EQ(server.ReadyLine(),
              "ready id=77 directory=" + EndpointText(server.DirectoryAt()) + " rendezvous=" +
                  EndpointText(server.RendezvousAt()) + " device=" + EndpointText(server.DeviceAt()) +
                  " control=" + EndpointText(server.ControlAt()) + " data=" + EndpointText(server.DataAt()) +
                  " channels=2 size=176x144 fps=25 clock=2026-11-21T08:40:12.00");
    EXPECT_NE(server.DirectoryAt().port, 0);
    EXPECT_EQ(AddressText(server.DeviceAt().address), "127.0.0.1");
}

TEST(ServerTest, APasswordOfASourceStandsInNoReport)
{
    const CTestFolder folder;
    const std::string path = folder.Path("sources");
    std::ofstream(path) << "[1]\nurl = rtsp://me:secret@127.0.0.1:1/a\nsize = 320x240\n";
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    testing::internal::CaptureStderr();
    CRunning running({"--id", "77", "--sources", path.c_str()});
    CRecorderClient client(running.GetServer(), "1");
    ASSERT_TRUE(client.Login());
    ASSERT_TRUE(client.Connect("77"));
    client.Send(client.Peer(), EMessage::Data, Request(0));
    EXPECT_EQ(client.NextMessage(), (Bytes{8, 0, 0, 0x40, 0x40, 0x01, 240, 0})) << "each channel has its size";
    ASSERT_FALSE(client.NextMessage().empty()) << "a notice";
    const auto report = running.End();
    EXPECT_EQ(report["channels"][0]["source"], "rtsp://127.0.0.1:1/a");
    EXPECT_EQ(report["channels"][0]["size"], "320x240");
    EXPECT_THAT(report.dump() + testing::internal::GetCapturedStderr(), Not(HasSubstr("secret")));
}

TEST(ServerTest, ANameThatIsNoTextCostsNoReport)
{
    CRunning running({"--id", "77"});
    CRecorderClient client(running.GetServer(), "\xFF\xFE");
    ASSERT_TRUE(client.Login());
    ASSERT_TRUE(client.Connect("77"));
    const auto report = nlohmann::json::parse(ReportText(running.End()));
    EXPECT_EQ(report["clients"][0]["name"], "\uFFFD\uFFFD");
}

// Of a run that ends by itself, on free ports.
Options ShortRun(double seconds)
{
    Options options = CRunning({"--channels", "0"}).GetServer().GetOptions();
    options.seconds = seconds;
    return options;
}

TEST(ServerTest, AReportThatCanNotBeWrittenIsToldBeforeTheRun)
{
    const CTestFolder folder;
    Options options = ShortRun(0.5);
    for (const std::string& path : {folder.Path("none/report"), folder.Path("")}) {
        options.report = path;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunRecorder(options), 1);
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("can't write " + path));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    options.report = folder.Path("report");
    EXPECT_EQ(RunRecorder(options), 0);
    EXPECT_TRUE(std::filesystem::exists(options.report));
}

// Such a recorder told that it was ready, and ended; what was too much in its store had gone by then.
TEST(ServerTest, AReadyFileThatCanNotBeWrittenIsToldBeforeTheRun)
{
    const CTestFolder folder;
    const std::string record = "store/000000001-ch01-20261122-065500.mkv";
    folder.Write(record, "more than there is room for");
    Options options = ShortRun(0.5);
    options.store = folder.Path("store");
    options.storeBytes = 1;
    options.readyFile = folder.Path("none/ready");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunRecorder(options), 1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("can't write " + options.readyFile));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(std::filesystem::exists(folder.Path(record)));
    options.readyFile = folder.Path("ready");
    EXPECT_EQ(RunRecorder(options), 0);
    EXPECT_TRUE(std::filesystem::exists(options.readyFile));
    EXPECT_FALSE(std::filesystem::exists(folder.Path(record)));
}

TEST(ServerTest, AReportMayLieInTheStoreThatTheRunMakes)
{
    const CTestFolder folder;
    Options options = ShortRun(0.2);
    options.store = folder.Path("store");
    options.report = folder.Path("store/report");
    EXPECT_EQ(RunRecorder(options), 0);
    EXPECT_TRUE(std::filesystem::exists(options.report));
}

// Somebody waits for the line, or the report, at its other end.
TEST(ServerTest, APipeGetsTheLineAndTheReportAndStaysAPipe)
{
    const CTestFolder folder;
    Options options = ShortRun(0.2);
    options.readyFile = folder.Path("ready");
    options.report = folder.Path("report");
    const std::array<std::string, 2> paths = {options.readyFile, options.report};
    std::array<int, 2> ends{};
    for (size_t i = 0; i < paths.size(); ++i) {
        ASSERT_EQ(mkfifo(paths[i].c_str(), 0600), 0);
        ends[i] = open(paths[i].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    EXPECT_EQ(RunRecorder(options), 0);
    std::array<std::string, 2> texts;
    for (size_t i = 0; i < paths.size(); ++i) {
        std::array<char, 16384> buffer;
        const ssize_t count = read(ends[i], buffer.data(), buffer.size());
        if (count > 0) texts[i].assign(buffer.data(), static_cast<size_t>(count));
        close(ends[i]);
        EXPECT_TRUE(std::filesystem::is_fifo(paths[i]));
    }
    EXPECT_THAT(texts[0], testing::StartsWith("ready id="));
    EXPECT_THAT(texts[1], testing::AllOf(testing::StartsWith("{"), HasSubstr("\"totals\"")));

    // And when nobody reads any more the run doesn't wait for it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunRecorder(options), 1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("can't write " + options.readyFile));
    EXPECT_TRUE(std::filesystem::is_fifo(options.readyFile));
}

TEST(ServerTest, ATakenPortIsNamed)
{
    CRunning running({"--id", "77"});
    Options options = running.GetServer().GetOptions();
    options.rendezvousPort = running.GetServer().RendezvousAt().port;
    // The ports are named, since the text of the system's error alone helps nobody.
    const auto refusal = [](const Options& taken) -> std::string {
        try {
            Server server(taken);
            return "none";
        } catch (const asio::system_error& e) {
            return e.what();
        }
    };
    EXPECT_THAT(refusal(options), HasSubstr("UDP " + EndpointText(running.GetServer().RendezvousAt()) + ": "));
    options.rendezvousPort = 0;
    options.dataPort = running.GetServer().DataAt().port;
    EXPECT_THAT(refusal(options), HasSubstr("TCP " + EndpointText(running.GetServer().DataAt()) + ": "));
    options.dataPort = 0;
    options.directoryPort = running.GetServer().DirectoryAt().port;
    EXPECT_THAT(refusal(options), HasSubstr("TCP " + EndpointText(running.GetServer().DirectoryAt()) + ": "));
}

TEST(ServerTest, OwnNameAtTheRendezvousCanNotBeTaken)
{
    CRunning running({"--id", "77"});
    CRecorderClient thief(running.GetServer(), "77");
    thief.Send(running.GetServer().RendezvousAt(), EMessage::Login);
    CRecorderClient client(running.GetServer(), "1");
    ASSERT_TRUE(client.Login());
    EXPECT_EQ(client.Users().at("77").p2p, running.GetServer().DeviceAt());
    EXPECT_EQ(running.End()["rendezvous"]["refused logins"], 1);
}

TEST(ServerTest, ServedOnAllAddressesItIsReachedAtThoseOfTheMachine)
{
    CRunning running({"--id", "77", "--listen", "0.0.0.0"});
    CRecorderClient client(running.GetServer(), "1");
    ASSERT_TRUE(client.Login());
    std::vector<Endpoint> own;
    for (const uint32_t address : OwnAddresses())
        own.push_back({address, running.GetServer().DeviceAt().port});
    own.resize(std::min(own.size(), MAX_LOCAL_ADDRESSES));
    EXPECT_EQ(client.Users().at("77").localAddresses, own);
}

// The client keeps its socket and believes itself logged in; the recorder comes back on another device port.
TEST(ServerTest, AClientOfARecorderThatWasRestartedFindsItAgain)
{
    auto running = std::make_unique<CRunning>(std::vector<const char*>{"--id", "77"});
    CRecorderClient client(running->GetServer(), "1");
    ASSERT_TRUE(client.Login());
    const std::string directory = std::to_string(running->GetServer().DirectoryAt().port);
    const std::string rendezvous = std::to_string(running->GetServer().RendezvousAt().port);
    running.reset();
    running = std::make_unique<CRunning>(
        std::vector<const char*>{"--id", "77", "--directory-port", directory.c_str(), "--rendezvous-port",
                                 rendezvous.c_str(), "--control-port", "0", "--data-port", "0"});
    ASSERT_TRUE(client.Connect("77"));
    EXPECT_EQ(client.Peer(), running->GetServer().DeviceAt());
}

}  // namespace
