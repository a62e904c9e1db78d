#pragma once
#include <string>
#include <vector>

#include "link/SerialPort.h"

// "Error code: <error>", the text of the port's error boxes.
std::string ErrorCodeText(unsigned error);

class ISerialLink;
// The lines of ISerialLink::RefusedPorts, one below the other; "" when there are none.
std::string RefusedPortsText(const ISerialLink& serial);

// Where a port tells of its lost device's return (any thread; PortConnection.h).
class IPortReturn {
public:
    virtual ~IPortReturn() = default;
    // The lost device is back under its name.
    virtual void Returned() = 0;
    // Its return cannot be watched (any more); `why` for the trace.
    virtual void WatchFailed(const std::string& why) = 0;
};

// The serial port as going online and offline, the adapter search and the start-up reach it
// (CSerial in the program, the rig's port in tests). The device only: the search for the
// adapter (CFennickApp::FindDongle) and the port's connection with its loss and return
// (CPortConnection) are the core's, the same over every port.
class ISerialLink : public ISerialPort {
public:
    // Opens COM<port> and starts the receive thread; FALSE (0) when it could not.
    virtual int Open() = 0;
    // Stops the receive thread and closes the port; closing a closed port does nothing.
    virtual int Close() = 0;
    virtual int IsOpen() const = 0;
    virtual void SetPort(int n) = 0;
    virtual int GetPort() const = 0;
    // Lists the ports that can be opened now.
    virtual void ScanComPorts() = 0;
    virtual int GetPortCount() const = 0;
    // COM number of the i-th port the last scan listed (i counts listed ports, from 0).
    virtual int GetListedPort(int i) const = 0;
    // The devices of the last scan that exist but that this user may not open, or that
    // another program holds, one line each, named by their device node (a link resolved):
    // "/dev/ttyUSB0: permission denied (group dialout)", "/dev/ttyUSB1: in use". Absent
    // devices are not named.
    virtual std::vector<std::string> RefusedPorts() const { return {}; }
    // When the open port's device vanishes (hang-up, I/O error), also while it is being
    // opened, its descriptor is closed, the port fails every write until it is closed, and
    // its receive thread calls CPortConnection::Vanished once for that loss.
    // After such a loss, until Close: tells `to` once (on a thread of its own) when the lost
    // device is back, that is when a name on its way (CDeviceWatch) was made again, at once
    // when that happened already; or tells it, on the calling thread when no watch can start,
    // that its return cannot be watched.
    virtual void WatchReturn(IPortReturn& to) = 0;
};
