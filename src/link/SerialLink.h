#pragma once
#include "link/SerialPort.h"

// The serial port as going online and offline, the adapter search and the start-up reach it
// (CSerial in the program, fakes in tests).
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
    // Probes the found ports for the adapter; GetPort() is its COM number, or 0.
    virtual void FindDongle() = 0;
};
