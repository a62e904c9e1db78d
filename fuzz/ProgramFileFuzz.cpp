// libFuzzer target: arbitrary bytes opened as a program file. An open either succeeds
// without a message or fails with one; it never crashes or allocates beyond the input.
// A loaded program then goes through the speaker matching of a program change, and every
// controller is merged with its groups and its messages are built (the Expert Sub filters
// through the send engine): no data byte of any message may reach 0x80.
#include <cstdlib>
#include <vector>

#include "document/DocWire.h"
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "link/SerialPort.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/UiServices.h"

namespace {

class StillClock : public IClock {
public:
    int32_t Now() override { return 0; }
    void SleepMs(int32_t) override {}
};

// Checks the framing of a byte stream: SysEx or a three-byte command (0x80 + channel) starts
// each message, SysEx ends with 0xF7, and no data byte reaches 0x80.
class WireChecker {
public:
    void Take(uint8_t b)
    {
        if (m_bSysex && b == 0xF7) {
            m_bSysex = false;
        } else if (m_bSysex || m_nDataLeft > 0) {
            if (b >= 0x80)
                std::abort();
            m_nDataLeft -= m_nDataLeft > 0;
        } else if (b == 0xF0) {
            m_bSysex = true;
        } else if (b >= CMD3_BASE && b < CMD3_BASE + CONT_MAX) {
            m_nDataLeft = 2;
        } else {
            std::abort();
        }
    }
    void Take(const CByteArray& msg)
    {
        for (uint8_t b : msg)
            Take(b);
    }

private:
    bool m_bSysex = false;
    int m_nDataLeft = 0;
};

// Hands every byte to the checker and acknowledges at once.
class CheckingPort : public ISerialPort {
public:
    CheckingPort(CFennickApp& app, WireChecker& checker) : m_app(app), m_checker(checker) {}
    int Write(const void* buf, uint32_t count) override
    {
        const auto* p = static_cast<const uint8_t*>(buf);
        for (uint32_t k = 0; k < count; ++k)
            m_checker.Take(p[k]);
        for (auto& flag : m_app.m_bWaitAck)
            flag = 0;
        return 1;
    }

private:
    CFennickApp& m_app;
    WireChecker& m_checker;
};

// Every message of controller i built from its merged values; the single-parameter
// messages as the difference from a record of zeros.
void BuildAll(CFennickDoc& doc, int i, WireChecker& checker)
{
    doc.CalcContValues(i);
    const ContValues& t = doc.m_ContSend;
    checker.Take(docwire::BuildDatSetup(i, t));
    checker.Take(docwire::BuildDatGrund(i, t));
    checker.Take(docwire::BuildLevPeq(i, t));
    const ContValues zero;
    std::vector<CByteArray> params;
    docwire::BuildGrundParams(i, t, zero, params);
    docwire::BuildEQParams(i, t, zero, params);
    for (const CByteArray& msg : params)
        checker.Take(msg);
    doc.SendContSub(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static StillClock clock;
    static MemorySettings settings;
    QuietUiServices ui;
    CFennickApp app(clock, settings, ui);
    app.InitDefaults();
    app.m_nFileVersion = 2;
    CFennickDoc doc(app);
    const int ok = doc.LoadProgram(data, size);
    if (ok ? (ui.boxes != 0 || !doc.IsValid()) : (ui.boxes != 1 || doc.IsValid()))
        std::abort();
    if (!ok)
        return 0;

    WireChecker checker;
    CheckingPort port(app, checker);
    app.SetSerialPort(&port);
    app.m_bDongleFound = 1;
    app.m_bOnline = 1;
    for (int n = 0; n < CONT_MAX; ++n)
        app.m_bPresent[n] = 1;
    doc.UpdateFilters();  // names of every length and byte against the controllers' lists
    for (int n = 0; n < CONT_MAX; ++n)
        BuildAll(doc, n, checker);
    return 0;
}
