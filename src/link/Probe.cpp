// Adapter probe and the RS-232 and MIDI-loop checks.
#include <cstdlib>

#include "link/FennickApp.h"
#include "link/LinkWait.h"
#include "platform/Trace.h"

namespace {

constexpr int LINE_TEST_ATTEMPTS = 3;
constexpr int LINE_TEST_BYTES = 10;
constexpr int PROBE_TIMEOUT_MS = 1000;
constexpr int RS232_TIMEOUT_MS = 1000;
constexpr int LOOP_TIMEOUT_MS = 2000;
constexpr unsigned OFFLINE_QUESTION = MB_YESNO | MB_ICONHAND | MB_DEFBUTTON2;

struct LineTest {
    uint8_t byte;
    int timeoutMs;
    const char* traceOnce;
    const char* traceTwice;
    const char* traceGiveUp;
};

const LineTest RS232_TEST = {
    TEST_RS232, RS232_TIMEOUT_MS,
    "Prüfbefehl für RS-232 einmal nicht innerhalb Timeout empfangen !!!!!!!!!!!!!!!!!!!!\n",
    "Prüfbefehl für RS-232 zweimal nicht innerhalb Timeout empfangen !!!!!!!!!!!!!!!!!!!!\n",
    "Prüfbefehl für RS-232 mehrmals nicht innerhalb Timeout empfangen !!!!!!!!!!!!!!!!!!!!\n"};

const LineTest LOOP_TEST = {
    TEST_MIDI_LOOP, LOOP_TIMEOUT_MS,
    "Prüfbefehl für MIDI-Schleife einmal nicht innerhalb Timeout empfangen !!!!!!!!!!!!!!!!!!!!\n",
    "Prüfbefehl für MIDI-Schleife zweimal nicht innerhalb Timeout empfangen !!!!!!!!!!!!!!!!!!!!\n",
    "Prüfbefehl für MIDI-Schleife mehrmals nicht innerhalb Timeout empfangen !!!!!!!!!!!!!!!!!!!!\n"};

enum class LineResult { PASSED, FAILED, CUT };

// Up to three attempts of ten test bytes, each waiting for the echo flag. CUT: the port is
// known gone, a question took the system offline or the program ends, so no echo can come;
// nothing more is written then.
LineResult RunLineTest(CFennickApp& app, const LineTest& test, const AtomicBool& echo)
{
    const CByteArray single{test.byte};
    for (int attempt = 0; attempt < LINE_TEST_ATTEMPTS; ++attempt) {
        if (app.IsWaitCut())
            return LineResult::CUT;
        for (int i = 0; i < LINE_TEST_BYTES; ++i)
            app.DatenSenden(single);
        const int32_t deadline = ClockAdd(app.Clock().Now(), test.timeoutMs);
        if (WaitUntil(app, deadline, [&] { return echo != 0; }))
            return LineResult::PASSED;
        if (app.IsWaitCut())
            return LineResult::CUT;
        if (attempt == 0)
            DebugTrace("%s", test.traceOnce);
        else if (attempt == 1)
            DebugTrace("%s", test.traceTwice);
    }
    DebugTrace("%s", test.traceGiveUp);
    return LineResult::FAILED;
}

} // namespace

CByteArray CFennickApp::MakeIsAliveAdvanced(int n) const
{
    CByteArray msg(LEN_IS_ALIVE_ADVANCED);
    msg[3] = static_cast<uint8_t>(4 * m_bAliveAdvBit2 + 2 * m_bAliveAdvBit1 + m_bAliveAdvBit0);
    msg[4] = static_cast<uint8_t>(m_nAliveAdvByte);
    msg[5] = 0x40;
    FrameSysex(msg, n, IS_ALIVE_ADVANCED);
    return msg;
}

void CFennickApp::CheckDongle()
{
    DebugTrace("CApp::CheckDongle on Port COM%d\n", m_pSerialLink ? m_pSerialLink->GetPort() : 0);
    if (m_bEnding) {
        DebugTrace("CApp::CheckDongle abgebrochen, Programm endet\n");
        return;
    }
    const int foundBefore = m_bDongleFound;
    m_bDongleFound = 0;
    m_bDongleProbe = 1;

    std::srand(static_cast<unsigned>(m_Clock.TimeOfDay()));
    CByteArray pattern(4);
    for (auto& b : pattern)
        b = static_cast<uint8_t>(std::rand() & 0xFF);
    m_nDongleAnswer = CalcChecksum(4, pattern);
    DebugTrace("CApp::Send Testpattern 0x%2.2x, 0x%2.2x, 0x%2.2x, 0x%2.2x, CS = 0x%2.2x\n",
               pattern[0], pattern[1], pattern[2], pattern[3], m_nDongleAnswer.load());

    DatenSenden(pattern);
    const int32_t deadline = ClockAdd(m_Clock.Now(), PROBE_TIMEOUT_MS);
    WaitUntil(*this, deadline, [this] { return m_bDongleFound != 0; });
    m_bDongleProbe = 0;

    if (!m_bDongleFound && m_bEnding) {
        // Cut short by the program's end: nothing is concluded, the shut-down follows.
        DebugTrace("CApp::CheckDongle abgebrochen, Programm endet\n");
        return;
    }
    if (!m_bDongleFound && IsPortGone()) {
        // The link's port was lost meanwhile: the loss is asked about, and the adapter found
        // before stays found.
        DebugTrace("CApp::CheckDongle abgebrochen, Port fehlt\n");
        m_bDongleFound = foundBefore;
        return;
    }
    if (!m_bDongleFound) {
        m_bOnline = 0;
        HideLimiterWnd();
        m_bShowPresentOnly = 0;
        return;
    }
    Wait(0.25f);
    if (m_bEnding || IsPortGone()) {
        // The pause was cut: the line is not tested, and the view stays as it is.
        DebugTrace(m_bEnding ? "CApp::CheckDongle abgebrochen, Programm endet\n"
                             : "CApp::CheckDongle abgebrochen, Port fehlt\n");
        return;
    }
    if (!CheckMidi() && !IsPortGone())
        m_bShowPresentOnly = 0;
}

int CFennickApp::CheckMidi()
{
    DebugTrace("CApp::CheckMidi - scanning MIDI Loop\n");
    if (m_bCheckMidiBusy.exchange(1))
        return 1;
    m_bLoopEcho = 0;
    m_bRS232Echo = 0;

    LineResult result = RunLineTest(*this, RS232_TEST, m_bRS232Echo);
    AtomicBool* failure = &m_bRS232Error;
    if (result == LineResult::PASSED) {
        result = RunLineTest(*this, LOOP_TEST, m_bLoopEcho);
        failure = &m_bLoopError;
    }
    if (result == LineResult::CUT && !IsPortGone()) {
        // The program ends, or a question took the system offline: a check cut short raises
        // no failure. Offline it has not passed (a repetition waiting for it is dropped);
        // at the end it concludes nothing at all.
        DebugTrace("CApp::CheckMidi abgebrochen\n");
        m_bCheckMidiBusy = 0;
        return m_bEnding ? 1 : 0;
    }
    if (result == LineResult::CUT) {
        ReportPortGone();  // the one report of the lost port, not a failed line
    } else if (result == LineResult::FAILED) {
        for (int n = 0; n < CONT_MAX; ++n)
            ClearContCommand(n);
        *failure = 1;
        WakeScan();
    }
    m_bCheckMidiBusy = 0;
    return result == LineResult::PASSED ? 1 : 0;
}

int CFennickApp::AskGoOffline(const char* question)
{
    if (m_Ui.MessageBox(question, OFFLINE_QUESTION) != IDYES)
        return 0;
    GoOffline();
    // What was running when the question came waits for nothing more.
    m_PortConnection.WentOfflineByYes();
    return 1;
}

void CFennickApp::CheckRS232Error()
{
    if (m_bEnding || m_PortConnection.Ask())
        return;
    if (!m_bRS232Error)
        return;
    if (m_bRS232ReportBusy.exchange(1))
        return;
    if (m_bRS232Error) {
        AskGoOffline(CPortConnection::QUESTION);
        m_bRS232Error = 0;
    }
    m_bRS232ReportBusy = 0;
}

void CFennickApp::CheckMidiError()
{
    if (!m_bLoopError || m_bEnding)
        return;
    // One thread reports; another that finds the flag meanwhile leaves it to that one.
    if (m_bLoopReportBusy.exchange(1))
        return;
    if (!m_bLoopError) {
        m_bLoopReportBusy = 0;
        return;
    }
    DebugTrace("CApp::CheckMidiError hat Leitungsbruch festgestellt\n");

    auto announce = [this] {
        for (int n = 0; n < CONT_MAX && !m_bEnding; ++n) {
            DatenSenden(MakeIsAliveAdvanced(n));
            Wait(0.0f);
            ClearContCommand(n);
        }
    };
    m_bAliveAdvBit2 = 1;
    announce();
    AskGoOffline("MIDI-Loop open !\nNo data transfer possible.\n\nChange to offline mode ?");
    m_bAliveAdvBit2 = 0;
    announce();
    m_bLoopError = 0;
    m_bLoopReportBusy = 0;
}
