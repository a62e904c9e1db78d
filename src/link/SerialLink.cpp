// The core's share of the serial port, the same over every ISerialLink: the search for the
// adapter on the listed ports, and the report of a port whose device vanished.
#include <cstdio>

#include "link/FennickApp.h"
#include "platform/StringTable.h"
#include "platform/Trace.h"

void CFennickApp::FindDongle()
{
    ISerialLink* serial = m_pSerialLink;
    if (!serial)
        return;
    m_PortConnection.Searching();  // a search probes again, whatever took the system offline
    const int count = serial->GetPortCount();
    if (count == 0) {
        // The devices that exist but could not be opened are why there is no port: the box
        // that waits for the user names them.
        std::string text = LoadStringId(61235);
        const std::string refused = RefusedPortsText(*serial);
        if (!refused.empty())
            text += "\n\n" + refused;
        m_Ui.MessageBox(text, MB_OK);
        serial->SetPort(0);
        return;
    }
    const int before = serial->GetPort();
    bool found = false;
    for (int i = 0; i < count && !found && !m_bEnding; ++i) {
        serial->SetPort(serial->GetListedPort(i));
        if (!serial->Open())
            continue;
        CheckDongle();
        found = m_bDongleFound != 0;
        serial->Close();
    }
    if (m_bEnding) {
        // Cut short by the program's end: no port is probed any more, and nothing is
        // concluded; the port set before the search stays.
        DebugTrace("CSerial::Suche abgebrochen, Programm endet\n");
        serial->SetPort(before);
        return;
    }
    if (found) {
        DebugTrace("CSerial::Dongle on COM%d\n", serial->GetPort());
    } else {
        serial->SetPort(0);
        DebugTrace("CSerial::No Dongle found :-(\n");
    }
}

std::string RefusedPortsText(const ISerialLink& serial)
{
    std::string text;
    for (const std::string& line : serial.RefusedPorts())
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::string ErrorCodeText(unsigned error)
{
    char text[64];
    std::snprintf(text, sizeof text, "Error code: %u", error);
    return text;
}
