// Groups, selection, associations and solo.
#include "document/FennickDoc.h"

#include "link/FennickApp.h"
#include "platform/Trace.h"

// An untitled group is shown by number, so index 4 appears as "Group 5".
std::string CFennickDoc::GetGrupName(int g) const
{
    if (IsGrupUntitled(g))
    {
        std::string shown = "Group ";
        shown += std::to_string(g + 1);
        return shown;
    }
    return m_Grup[g].name;
}

// Counts used slots anywhere in the table, not only a leading run.
int CFennickDoc::GetGrupCount() const
{
    int count = 0;
    for (const GrupValues& r : m_Grup)
        count += r.used ? 1 : 0;
    return count;
}

int CFennickDoc::IsGrupUntitled(int g) const
{
    return m_Grup[g].name == "Untitled";
}

// State 1 marks the selected item and 2 an item associated with it; the first item with state 1
// wins, and c is left unchanged when there is none.
int CFennickDoc::GetSelectedCont(int& c) const
{
    for (int n = 0; n < CONT_MAX; ++n) {
        if (m_Cont[n].state == 1) {
            c = n;
            return 1;
        }
    }
    return 0;
}

int CFennickDoc::GetSelectedGrup(int& g) const
{
    for (int n = 0; n < GRUP_MAX; ++n) {
        if (m_Grup[n].state == 1) {
            g = n;
            return 1;
        }
    }
    return 0;
}

// Takes the first unused slot and resets it to defaults, then names it "Untitled" so it is shown
// by number.
void CFennickDoc::OnGroupAdd()
{
    int g = 0;
    while (g < GRUP_MAX && m_Grup[g].used)
        ++g;
    if (g == GRUP_MAX) {
        m_App.Ui().MessageBox("More than 32 Groups\nare not possible !", MB_OK | MB_ICONHAND);
        return;
    }
    m_Grup[g].used = 1;
    SetGruppeDefault(g);
    m_Grup[g].name = "Untitled";
    m_Grup[g].state = 0;
    SetModifiedFlag();
    UpdateAllViews(HINT_LAYOUT);
}

void CFennickDoc::OnGroupDelete()
{
    bool deleted = false;
    for (int g = 0; g < GRUP_MAX; ++g) {
        if (m_Grup[g].state != 1)
            continue;
        // The group's defaults are sent before it is removed; then the later groups move down one
        // slot with their association columns, and the last slot is freed.
        SetGruppeDefault(g);
        SendGrupAll(g);
        for (int s = g; s < GRUP_MAX - 1; ++s)
            CopyGrup(s + 1, s);
        m_Grup[GRUP_MAX - 1].used = 0;
        for (auto& row : m_bAssoc)
            row[GRUP_MAX - 1] = 0;
        // Clearing the selection sets every state to 0, so the loop finds no further selected
        // group after the first deletion.
        ClearSelection();
        UpdateAllViews(HINT_LAYOUT);
        deleted = true;
    }
    if (deleted)
        SetModifiedFlag();
    else
        m_App.Ui().MessageBox("There is no Group selected !\nSelect a Group before !",
                              MB_OK | MB_ICONEXCLAMATION);
}

// Copies the group record and its association column from src to dst, keeping dst's selection
// state.
void CFennickDoc::CopyGrup(int src, int dst)
{
    for (auto& row : m_bAssoc)
        row[dst] = row[src];
    const int32_t state = m_Grup[dst].state;
    m_Grup[dst] = m_Grup[src];
    m_Grup[dst].state = state;
}

void CFennickDoc::ClearSelection()
{
    for (ContValues& c : m_Cont)
        c.state = 0;
    for (GrupValues& g : m_Grup)
        g.state = 0;
    UpdateAllViews(HINT_REPAINT);
}

// Adds to any existing marks, since the states of other items are not reset here.
void CFennickDoc::SelectCont(int c)
{
    m_Cont[c].state = 1;
    for (int g = 0; g < GRUP_MAX; ++g)
        if (m_bAssoc[c][g])
            m_Grup[g].state = 2;
    UpdateAllViews(HINT_REPAINT);
}

void CFennickDoc::SelectGrup(int g)
{
    m_Grup[g].state = 1;
    for (int c = 0; c < CONT_MAX; ++c)
        if (m_bAssoc[c][g])
            m_Cont[c].state = 2;
    UpdateAllViews(HINT_REPAINT);
}

namespace {
constexpr const char* GROUP_LOCK_TEXT =
    "Associations of controllers\nand groups are locked.\nUnlock it in menu \"Group\".";
}

void CFennickDoc::ToggleGrupOfCont(int c, int g)
{
    ToggleAssoc(c, g, m_Grup[g].state);
}

void CFennickDoc::ToggleContOfGrup(int c, int g)
{
    ToggleAssoc(c, g, m_Cont[c].state);
}

// otherState is the state of the pair's other end, set to 2 when the pair becomes associated and 0
// when not; the whole controller is then sent again.
void CFennickDoc::ToggleAssoc(int c, int g, int32_t& otherState)
{
    if (m_App.IsGroupLock()) {
        m_App.Ui().MessageBox(GROUP_LOCK_TEXT, MB_OK | MB_ICONHAND);
        return;
    }
    m_bAssoc[c][g] = !m_bAssoc[c][g];
    otherState = m_bAssoc[c][g] ? 2 : 0;
    SendContAll(c);
    SetModifiedFlag();
    UpdateAllViews(HINT_REPAINT);
}

// Turning solo on saves each other controller's master mute in m_nSavedMasterMute before muting
// it, and turning it off restores from there, so off must follow on for the same controller c.
void CFennickDoc::SetContSolo(int c, int on)
{
    for (int n = 0; n < CONT_MAX; ++n) {
        if (n == c)
            continue;
        if (on) {
            m_nSavedMasterMute[n] = m_Cont[n].masterMute;
            m_Cont[n].masterMute = 1;
        } else {
            m_Cont[n].masterMute = m_nSavedMasterMute[n];
        }
        SendContAll(n);
    }
}

// Soloing a group mutes every controller outside it; controllers inside it that are already muted
// are listed in a warning, for example "Channel(s): 2, 5".
void CFennickDoc::SetGrupSolo(int g, int on)
{
    std::string text = "Attention !!!\n\nController(s) in this group muted.\n\nChannel(s):";
    bool appended = false;
    for (int n = 0; n < CONT_MAX; ++n) {
        if (!m_bAssoc[n][g]) {
            if (on) {
                m_nSavedMasterMute[n] = m_Cont[n].masterMute;
                m_Cont[n].masterMute = 1;
            } else {
                m_Cont[n].masterMute = m_nSavedMasterMute[n];
            }
            SendContAll(n);
        } else if (on && m_Cont[n].masterMute) {
            if (appended)
                text += ",";
            text += ' ';
            text += std::to_string(n + 1);
            appended = true;
        }
    }
    if (appended)
        m_App.Ui().MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}
