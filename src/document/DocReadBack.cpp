// Reading values back from the controllers; matching speaker type names.
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "platform/Latin1.h"
#include "platform/Trace.h"

namespace {

constexpr unsigned IDS_LOADING_VALUES = 61226;
constexpr unsigned IDS_READY = 61222;

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The first 16 characters of a speaker name, up to a NUL.
std::string NameKey(const std::string& s)
{
    std::string key = s.substr(0, 16);
    const size_t nul = key.find('\0');
    if (nul != std::string::npos)
        key.resize(nul);
    return key;
}

}  // namespace

// RefuseRead is checked before the user is asked, and again in ControllerAuslesen.
void CFennickDoc::OnLoadControllerValues()
{
    if (m_App.PortConnection().RefuseRead())
        return;
    const int answer = m_App.Ui().MessageBoxCaption(
        "Loading controller values will overwrite program.\nAssociations of controllers and "
        "groups will be lost.\n\nAre you sure ?",
        "Warning !", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
    if (answer == IDYES)
        ControllerAuslesen();
}

int CFennickDoc::ControllerAuslesen()
{
    DebugTrace("CDoc::ControllerAuslesen\n");
    // While the port is gone the defaults would stand for the controllers' values, and be
    // sent over them once it is back.
    if (m_App.PortConnection().RefuseRead())
        return 0;
    m_App.SetStatusText(IDS_LOADING_VALUES);
    m_App.Ui().RedrawMainWindow();
    // The defaults are loaded first so that controllers which are not present keep default values,
    // and each present one is then requested in turn.
    LoadContDefault();
    for (int n = 0; n < CONT_MAX; ++n)
        if (m_App.IsContPresent(n))
            ReadContData(n);
    SetModifiedFlag();
    m_App.Wait(1.0f);
    m_App.SetStatusText(IDS_READY);
    m_App.Ui().RedrawMainWindow();
    return 1;
}

void CFennickDoc::ReadContData(int n)
{
    DebugTrace("CDoc::ReadContData für Controller %d\n", n + 1);
    // Sends the setup request and extends the controller's timeout by 2000 before waiting; the
    // controller's associations are then cleared, as the warning in OnLoadControllerValues says.
    const CByteArray msg = MakeCommand2(n, BEF_LD_SETUP);
    Send(n, msg);
    m_App.ExtendContTimeout(n, 2000);
    m_App.Wait(0.0f);
    for (int g = 0; g < GRUP_MAX; ++g)
        m_bAssoc[n][g] = 0;
    ClearSelection();
    SetModifiedFlag();
}

// Replaces controller n with the last values recorded for it, copied under m_LastSentLock, then
// clamps and sends them; the document's name is restored afterwards because CopyContValues
// overwrites it.
void CFennickDoc::SetContReloadValues(int n)
{
    DebugTrace("CDoc::SetContReloadValues überschreibt Werte für Controller %d\n", n + 1);
    const std::string name = m_Cont[n].name;
    ContValues received;
    {
        std::lock_guard<std::mutex> guard(m_App.m_LastSentLock);
        received = m_App.m_LastSent[n];
    }
    CopyContValues(std::move(received), &m_Cont[n]);
    LimitContValues(n);
    m_Cont[n].name = name;
}

// Clamps to the document's ranges, so a level of 20 becomes 12 and an eq band of -40 becomes -36,
// then sends the whole controller.
void CFennickDoc::LimitContValues(int n)
{
    ContValues& r = m_Cont[n];
    r.masterLevel = Clamp(r.masterLevel, -60, 12);
    for (int& v : r.level)
        v = Clamp(v, -60, 12);
    r.eqGain = Clamp(r.eqGain, -24, 24);
    for (int& v : r.eq)
        v = Clamp(v, -36, 24);
    SendContAll(n);
}

// Returns the first slot whose name matches in its first 16 characters up to a NUL, or 0 when the
// controller is absent or no slot matches.
int CFennickDoc::SelectFilter(int n, std::string name)
{
    DebugTrace("CDoc::SelectFilter für Controller %d mit Filter %s aufgerufen\n", n + 1,
               name.c_str());
    if (!m_App.IsContPresent(n))
        return 0;
    const std::string key = NameKey(name);
    for (int k = 0; k < FILT_SLOTS; ++k)
        if (NameKey(m_App.GetContFilterName(n, k)) == key)
            return k;
    // The message shows the name up to its first NUL with trailing whitespace removed, converted
    // from Latin-1 to UTF-8.
    std::string shown = name.substr(0, name.find('\0'));
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\t' || shown.back() == '\n' ||
                              shown.back() == '\r'))
        shown.pop_back();
    std::string text = "Speaker type ";
    text += Latin1ToUtf8(shown);
    text += " is not\navailable in controller ";
    text += std::to_string(n + 1);
    text += '.';
    m_App.Ui().MessageBox(text, MB_OK | MB_ICONHAND);
    return 0;
}

void CFennickDoc::UpdateFilters()
{
    DebugTrace("CDoc::UpdateFilters\n");
    for (int n = 0; n < CONT_MAX; ++n)
        m_Cont[n].speakerType = SelectFilter(n, m_Cont[n].speakerName);
}

// Reads and clears the flag, so it answers true only once per read from the controllers.
int CFennickDoc::TestReadFromCont()
{
    const int was = m_bReadFromCont;
    m_bReadFromCont = 0;
    return was;
}

// After values were read from the controllers, the first call sends nothing; otherwise speaker
// types are matched again by name and every present controller is sent its values.
void CFennickDoc::RunProgramChange()
{
    if (TestReadFromCont())
        return;
    if (!IsValid())
        return;
    UpdateFilters();
    for (int n = 0; n < CONT_MAX; ++n)
        if (m_App.IsContPresent(n))
            SendContAll(n);
}
