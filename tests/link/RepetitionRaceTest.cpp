// Repetitions against a second sending thread: each of the three repeaters (a failed write,
// a decoder's request, an overdue deadline) writes only the command it was raised for, and
// one of them at a time. The interleavings are forced at the port and the clock; the second
// thread really runs. On the one-thread chain rig; run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>

#include "LinkTestUtil.h"
#include "platform/Trace.h"

using namespace linktest;

namespace {

const CByteArray X = Bytes({0x83, 0x00, 0x6E});  // Master level of channel index 3
const CByteArray Y = Bytes({0x83, 0x01, 0x64});  // Bass level
const CByteArray ACK = Bytes({0xC3, 0x19});
const CByteArray INVALID = Bytes({0xC3, 0x17});  // asks for the last command again

// Controller 4 (channel index 3) takes its messages and never answers: the test answers for it.
struct RaceApp : OnlineRig {
    std::thread sender;
    bool secondIn = false;  // the second thread came in (the link's hooks run on copies)

    RaceApp() : OnlineRig({3}) { app.m_bPolling = 0; }
    ~RaceApp()
    {
        if (sender.joinable())
            sender.join();
    }
    uint32_t Seq()
    {
        std::lock_guard<std::mutex> guard(app.m_ChannelLock[3]);
        return app.m_nCommandSeq[3];
    }
    // X is acknowledged, and a second thread sends Y to the same channel. Returns once Y is
    // stored; the second thread may still wait for the write lock to write it.
    void AcknowledgeAndSendY()
    {
        const uint32_t before = Seq();
        Feed(ACK);
        sender = std::thread([this] { EXPECT_EQ(app.ContDatenSenden(3, Y), 1); });
        for (int i = 0; i < 10000000 && Seq() == before; ++i)
            std::this_thread::yield();
        ASSERT_NE(Seq(), before) << "the second thread did not store its command";
    }
    void JoinSender()
    {
        if (sender.joinable())
            sender.join();
    }
    int Written(const CByteArray& msg)
    {
        int count = 0;
        for (const auto& m : Sent())
            count += m == msg ? 1 : 0;
        return count;
    }
};

// Where the second thread comes in while a repetition of X runs.
enum class During { LINE_TEST, WRITE };

// Arms the interleaving: during the line test (its first wait, no lock held; the adapter
// answers only the second attempt) the second thread sends Y to the end; during the
// repetition's write of X, Y is stored while the repetition holds the write lock.
void ArmSecondSender(RaceApp& o, During during)
{
    if (during == During::LINE_TEST) {
        o.chain.SetAdapterPresent(false);
        o.clock.onSleep = [&o](int32_t) {
            if (o.secondIn)
                return;
            o.secondIn = true;
            o.AcknowledgeAndSendY();
            o.JoinSender();
            o.chain.SetAdapterPresent(true);
        };
        return;
    }
    o.link.OnByte([&o](uint8_t b) {
        if (o.secondIn || b == TEST_RS232 || b == TEST_MIDI_LOOP)
            return;  // the line test's bytes
        o.secondIn = true;  // the repetition's first byte of X
        o.AcknowledgeAndSendY();
    });
}

} // namespace

TEST(RepetitionRace, EachRepetitionWritesOnlyTheCommandItWasRaisedFor)
{
    struct Case {
        const char* name;
        std::function<void(RaceApp&)> run;
        int xWritten;     // whole copies of X on the line
        int lineTests;    // RS-232 attempts of ten test bytes
    };
    const Case cases[] = {
        {"failed write, Y stored while X's last byte fails",
         [](RaceApp& o) {
             // Once: X's last byte, with Y stored in its place.
             o.link.SetWriteFails([&o](uint8_t b) {
                 if (o.secondIn || b != 0x6E)
                     return false;
                 o.secondIn = true;
                 o.AcknowledgeAndSendY();
                 return true;
             });
             EXPECT_EQ(o.app.ContDatenSenden(3, X), 1);
             o.JoinSender();
             o.link.SetWriteFails(nullptr);
         },
         0, 0},
        {"decoder's request, Y sent during the line test",
         [](RaceApp& o) {
             ASSERT_EQ(o.app.ContDatenSenden(3, X), 1);
             o.Feed(INVALID);
             ArmSecondSender(o, During::LINE_TEST);
             EXPECT_EQ(o.app.ServeRepeatRequest(3), 1);
         },
         1, 2},
        {"decoder's request, Y stored during the repetition's write",
         [](RaceApp& o) {
             ASSERT_EQ(o.app.ContDatenSenden(3, X), 1);
             o.Feed(INVALID);
             ArmSecondSender(o, During::WRITE);
             EXPECT_EQ(o.app.ServeRepeatRequest(3), 1);
         },
         2, 1},
        {"overdue deadline, Y sent during the line test",
         [](RaceApp& o) {
             ASSERT_EQ(o.app.ContDatenSenden(3, X), 1);
             ArmSecondSender(o, During::LINE_TEST);
             o.clock.Advance(2001);
             o.app.CheckContState();
         },
         1, 2},
        {"overdue deadline, Y stored during the repetition's write",
         [](RaceApp& o) {
             ASSERT_EQ(o.app.ContDatenSenden(3, X), 1);
             ArmSecondSender(o, During::WRITE);
             o.clock.Advance(2001);
             o.app.CheckContState();
         },
         2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RaceApp o;
        TraceCapture quiet;
        c.run(o);
        o.JoinSender();

        EXPECT_EQ(o.Written(X), c.xWritten);
        EXPECT_EQ(o.Written(Y), 1);
        EXPECT_EQ(o.TestBytes(TEST_RS232), 10 * c.lineTests);
        // Y is the channel's command with its own window and its whole budget.
        std::lock_guard<std::mutex> guard(o.app.m_ChannelLock[3]);
        EXPECT_EQ(o.app.m_aLastCommand[3], Y);
        EXPECT_EQ(o.app.m_bWaitAck[3], 1);
        EXPECT_EQ(o.app.m_bRepeatPending[3], 0);
        EXPECT_EQ(o.app.m_nRetries[3], 0);
        EXPECT_EQ(ClockDiff(o.app.m_nAckDeadline[3], o.app.m_nSendTime[3]), 2000);
    }
}

TEST(RepetitionRace, OneRepeaterAtATime)
{
    // While the deadline repetition of X runs its line test, a second thread tries the
    // other two repeaters on the same channel: neither goes ahead, and the decoder's request
    // stays for X.
    RaceApp o;
    TraceCapture quiet;
    ASSERT_EQ(o.app.ContDatenSenden(3, X), 1);
    const uint32_t seqX = o.Seq();
    o.chain.SetAdapterPresent(false);  // the first RS-232 attempt waits: the hook runs
    bool tried = false;
    o.clock.onSleep = [&](int32_t) {
        if (tried)
            return;
        std::thread second([&] {
            EXPECT_EQ(o.app.TakeOverdue(3, false, nullptr, nullptr), CFennickApp::ACK_BUSY);
            o.Feed(INVALID);
            EXPECT_EQ(o.app.ServeRepeatRequest(3), 0);
            EXPECT_EQ(o.app.m_bRepeatPending[3], 1);
            o.app.ContSendenWiederholen(3, seqX);
            tried = true;
        });
        second.join();
        EXPECT_EQ(o.Sent().size(), 1u);  // nothing written by the second thread
        o.chain.SetAdapterPresent(true);
    };
    o.clock.Advance(2001);
    o.app.CheckContState();
    ASSERT_TRUE(tried);

    // The deadline repetition wrote X once more and answered the request with it.
    EXPECT_EQ(o.Written(X), 2);
    EXPECT_EQ(o.app.m_bRepeatPending[3], 0);
    EXPECT_EQ(o.app.m_nRetries[3], 1);
}
