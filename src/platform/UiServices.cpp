/*
 * Implements the shared IUiServices helpers: waking a blocked UI thread when a request is queued,
 * showing string-table texts, and the fixed answers of QuietUiServices.
 */
#include "platform/UiServices.h"

#include "platform/StringTable.h"
#include "platform/Wait.h"

void IUiServices::NotifyRequestQueued()
{
    if (WakeSignal* wake = m_pRequestWake.load())
        wake->Notify();
}

int MessageBoxId(IUiServices& ui, unsigned id, unsigned type)
{
    return ui.MessageBox(LoadStringId(id), type);
}

void SetStatusTextId(IUiServices& ui, unsigned id)
{
    ui.SetStatusText(LoadStringId(id));
}

int QuietUiServices::MessageBox(const std::string&, unsigned type)
{
    ++boxes;
    const unsigned buttons = type & MB_TYPEMASK;
    // For example, MB_YESNO | MB_ICONQUESTION masks to 4 and is answered IDNO.
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDNO : IDOK;
}
