// "subcfg.dat": Q and frequency factor codes of the six sub filter stages, 18 bytes.

#include "link/FennickApp.h"
#include "platform/ProgramFolder.h"
#include "platform/SafeFile.h"
#include "platform/Trace.h"

namespace {

const char* const SUBCFG_DAT = "subcfg.dat";
// Bytes 0 to 5 hold the six Q codes; bytes 6 to 17 hold a high and a low byte for each stage.
constexpr size_t SUBCFG_SIZE = 18;
constexpr int SUB_STAGES = 6;

// The whole part of x, truncated toward zero; values no int can hold give 0.
int Trunc(double x)
{
    // NaN fails both comparisons, so it also gives 0.
    if (!(x > -2147483648.0 && x < 2147483648.0))
        return 0;
    return static_cast<int>(x);
}

} // namespace

void CFennickApp::ReadSubCfgDat()
{
    DebugTrace("CApp::ReadSubCfg.dat\n");

    std::vector<uint8_t> b;
    const std::string path = GetProgramFolder() + SUBCFG_DAT;
    if (ReadRegularFile(path, SUBCFG_SIZE, b) == ReadResult::CannotOpen) {
        DebugTrace("CApp:: \"%s\" not found?!\n", SUBCFG_DAT);
        return;
    }
    // A file shorter than 18 bytes leaves every stage's values as they were.
    if (b.size() < SUBCFG_SIZE) {
        DebugTrace("CApp:: \"%s\" invalid!\n", SUBCFG_DAT);
        return;
    }

    // These are float literals widened to double. A Q code of 16 gives about 16 x 0.05 + 0.2 =
    // 1.0; high 1 and low 0 give about 256 x 0.00005 + 0.5 = 0.5128.
    const double qStep = 0.05f, qBase = 0.2f, shiftStep = 0.00005f, shiftBase = 0.5f;
    for (int i = 0; i < SUB_STAGES; ++i) {
        m_fSubQ[i] = static_cast<float>(b[i] * qStep + qBase);
        const int high = b[6 + 2 * i];
        const int low = b[7 + 2 * i];
        const float highPart = static_cast<float>((high * 256) * shiftStep);
        m_fSubShift[i] = static_cast<float>(low * shiftStep + shiftBase + highPart);
    }
    DebugTrace("CApp:: \"%s\" read\n", SUBCFG_DAT);
}

void CFennickApp::WriteSubCfgDat()
{
    DebugTrace("CApp::WriteSubCfgDat\n");

    uint8_t b[SUBCFG_SIZE];
    for (int i = 0; i < SUB_STAGES; ++i) {
        // Half a step is added before truncating, which rounds non-negative values to the nearest
        // code: Q 1.0 gives 16.5, so 16. A code outside 0..255 keeps only its low byte.
        const int q = Trunc((m_fSubQ[i] - 0.2 + 0.025) / 0.05);
        const int c = Trunc((m_fSubShift[i] - 0.5 + 0.000025) / 0.00005);
        b[i] = static_cast<uint8_t>(q & 0xFF);
        b[6 + 2 * i] = static_cast<uint8_t>((c / 256) & 0xFF);
        b[7 + 2 * i] = static_cast<uint8_t>((c % 256) & 0xFF);
    }

    if (!WriteFileReplace(GetProgramFolder() + SUBCFG_DAT, b, sizeof b)) {
        m_Ui.MessageBox("Error writing file SUB.INI !", MB_OK | MB_ICONHAND);
        return;
    }
    DebugTrace("CApp:: \"%s\" written?!\n", SUBCFG_DAT);
}
