// Sending speaker types to a controller and reloading one from it.
#include "link/FennickApp.h"
#include "platform/StringTable.h"
#include "platform/Trace.h"
#include "speakers/BlkFile.h"

namespace {

// A slot of this name counts as present on every controller, so UpdateContBlk never sends it.
const std::string NO_SPEAKER_SLOT_NAME = "No Speaker      ";
// Sixteen blanks mark a free slot; UpdateContBlk stops at the first one, so no slot after it is
// looked at.
const std::string FREE_SLOT_NAME(16, ' ');

// The scan thread's polling and acknowledgement checking, off while it lives.
class PollingPause {
public:
    // Saves both flags and then clears them; the destructor writes the saved values back and wakes
    // the scan thread, so they come back on every way out of the scope. Copying is deleted so that
    // the restore runs only once.
    explicit PollingPause(CFennickApp& app)
        : m_App(app), m_bPolling(app.m_bPolling), m_bAckCheck(app.m_bAckCheck)
    {
        m_App.m_bPolling = 0;
        m_App.m_bAckCheck = 0;
    }
    ~PollingPause()
    {
        m_App.m_bPolling = m_bPolling;
        m_App.m_bAckCheck = m_bAckCheck;
        m_App.WakeScan();
    }
    PollingPause(const PollingPause&) = delete;
    PollingPause& operator=(const PollingPause&) = delete;

private:
    CFennickApp& m_App;
    const int32_t m_bPolling;
    const int32_t m_bAckCheck;
};

} // namespace

// BLK_FILT for channel n: each image byte as the pair b / 128, b % 128.
CByteArray MakeBlkFilt(int n, const CByteArray& image)
{
    const int size = static_cast<int>(image.size());
    // The payload pairs fill offsets 5 to 2N + 4; offsets 0 to 2 and the last two are not written
    // here.
    CByteArray msg(2 * size + 7);
    // The length goes out as two 7-bit digits, so 300 bytes give 2 and 44. Each image byte is
    // split the same way: 200 gives 1 and 72.
    msg[3] = static_cast<uint8_t>((size / 128) & 0xFF);
    msg[4] = static_cast<uint8_t>(size % 128);
    for (int i = 0; i < size; ++i) {
        msg[5 + 2 * i] = static_cast<uint8_t>(image[i] / 128);
        msg[6 + 2 * i] = static_cast<uint8_t>(image[i] % 128);
    }
    FrameSysex(msg, n, BLK_FILT);
    return msg;
}

// Returns 0 without sending when the controller is absent. Otherwise it sends each table entry
// before the first free slot that none of the controller's filter slots names, comparing only
// their first 16 characters. It then calls UpdateContFilters and returns 1.
int CFennickApp::UpdateContBlk(int n)
{
    DebugTrace("CApp::UpdateContBlk für Controller %d\n", n + 1);
    if (!IsContPresent(n))
        return 0;

    LinkProcedure procedure(*this);
    for (int i = 0; i < BLK_SLOTS && m_strBlkName[i] != FREE_SLOT_NAME; ++i) {
        bool present = m_strBlkName[i] == NO_SPEAKER_SLOT_NAME;
        for (int k = 0; k < FILT_SLOTS && !present; ++k)
            present = BlkNamesEqual(First16(GetContFilterName(n, k)), m_strBlkName[i]);
        if (!present)
            SendContBlk(n, i);
    }
    UpdateContFilters(n);
    return 1;
}

void CFennickApp::SendContBlk(int n, int k)
{
    const char* name = m_strBlkName[k].c_str();
    if (!m_bBlkLoaded[k]) {
        DebugTrace("CApp::SendContBlk konnte Filter '%s' nicht an Controller %d senden, da es "
                   "noch nicht geladen wurde!!!!!!!!!!\n",
                   name, n + 1);
        return;
    }
    DebugTrace("CApp::SendContBlk sendet Filter '%s' an Controller %d\n", name, n + 1);

    LinkProcedure procedure(*this);
    // Checked after LinkProcedure is set up but before PollingPause, so a stopped procedure leaves
    // the polling flags untouched.
    if (m_bProcedureStopped)
        return;  // the port is gone: nothing more is sent, and nothing waited for
    PollingPause pause(*this);
    ContDatenSenden(n, MakeBlkFilt(n, m_aBlkData[k]));
    DebugTrace("\nFilter '%s' an Controller %d gesendet!\n", name, n + 1);
    Wait(1.0f);
    ExtendContTimeout(n, 15000);
}

void CFennickApp::ReloadBlk(int n, int k)
{
    DebugTrace("CApp::ReloadBlk liest Filter %d aus Controller %d zurück\n", k, n + 1);

    LinkProcedure procedure(*this);
    PollingPause pause(*this);
    SetStatusText(61225);
    m_Ui.RedrawMainWindow();
    m_Ui.ShowWaitBox(LoadStringId(61221));

    ContDatenSenden(n, MakeCommand3(n, BEF_LD_BLK_FILT, static_cast<uint8_t>(k)));
    // Only the 15-second wait depends on the procedure still running; the timeout extension and
    // the BEF_IS_ALIVE command below are sent either way.
    if (!m_bProcedureStopped) {
        DebugTrace("\nWartezeit für Programm beginnt . . .\n");
        Wait(15.0f);
        DebugTrace("\nWartezeit für Programm beendet !\n");
    }
    ExtendContTimeout(n, 300000);
    ContDatenSenden(n, MakeCommand2(n, BEF_IS_ALIVE));

    m_Ui.HideWaitBox();
    SetStatusText(61222);
    m_Ui.RedrawMainWindow();
}
