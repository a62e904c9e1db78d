#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/Atomic.h"
#include "link/SerialLink.h"
#include "platform/DeviceWatch.h"

class CFennickApp;
class IUiServices;

// The calls that CSerial makes on an open device and that a pseudo-terminal cannot show:
// output held back by CTS, and the DTR line. The program uses the terminal itself; tests
// put a fake in between.
class ISerialDevice {
public:
    virtual ~ISerialDevice() = default;
    // As write(2): the count of bytes taken, or -1 with errno set (EAGAIN while CTS holds).
    virtual long WriteSome(int fd, const uint8_t* buf, uint32_t count) = 0;
    // Returns once the device takes bytes again, or after `ms` milliseconds.
    virtual void WaitWritable(int fd, int32_t ms) = 0;
    // Raises or drops DTR; false (errno set) when the device has no modem lines.
    virtual bool SetDtr(int fd, bool on) = 0;
};

// The serial port of the adapter on a POSIX terminal device. COMn is the n-th device of the
// port table: the paths in FENNICK_PORTS (colon-separated; empty: no port at all), else the
// machine's serial devices, at most 8. One receive thread per open port hands every chunk
// to CFennickApp::DatenEmpfangen and a vanished device to CPortConnection::Vanished, having
// closed the vanished device's descriptor.
class CSerial : public ISerialLink {
public:
    static constexpr int COM_PORTS = 8;
    static constexpr uint32_t RX_CHUNK = 16384;

    CSerial(CFennickApp& app, IUiServices& ui);
    ~CSerial() override;
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    int Open() override;
    int Close() override;
    int IsOpen() const override;
    // TRUE while the port is open for the link but its device has vanished: every write
    // fails until it is closed. The descriptor itself is closed at the loss.
    int IsGone() const;
    void WatchReturn(IPortReturn& to) override;
    int Write(const void* buf, uint32_t count) override;
    // Receive thread only: the bytes waiting, at most max; 0 when none (or on an error).
    uint32_t Read(void* buf, uint32_t max);
    int SetCommParams();

    void SetPort(int n) override { m_nPort = n; }
    int GetPort() const override { return m_nPort; }
    void ScanComPorts() override;
    int GetPortCount() const override { return m_nPortCount; }
    int GetListedPort(int i) const override;
    std::vector<std::string> RefusedPorts() const override { return m_RefusedPorts; }
    // "COM" and the i-th found port's digit; i counts found ports, not COM numbers.
    std::string GetPortName(int i) const;

    // Uses this table instead of building one at each scan (tests, demos).
    void SetPortTable(std::vector<std::string> paths);
    // Puts `device` between the port and its terminal (tests); it must outlive the port.
    void SetDevice(ISerialDevice& device) { m_pDevice = &device; }
    // FENNICK_PORTS, else /dev/serial/by-id, ttyUSB, ttyACM, ttyS; at most COM_PORTS.
    static std::vector<std::string> BuildPortTable();
    // True while the receive thread runs (the m_pThread of the port).
    bool IsThreadRunning() const { return m_bThreadAlive != 0; }

private:
    // Exclusive open of a device: O_NOCTTY, TIOCEXCL, non-blocking flock. -1 on failure,
    // with errno telling why (EBUSY or EWOULDBLOCK: another program holds it).
    static int OpenExclusive(const std::string& path);
    static void CloseExclusive(int fd);
    bool SetDtr(bool on);
    void PulseDtr();
    void RequestLowLatency();
    void CommEventThread();
    void ReportReadError(int error);
    void WaitThreadEnded();
    int CloseLocked();

    CFennickApp& m_App;
    IUiServices& m_Ui;
    ISerialDevice* m_pDevice;
    AtomicBool m_bRun{0};
    AtomicBool m_bOpen{0};            // open for the link: from Open to Close
    std::atomic<int> m_hCom{-1};      // -1 once closed, also when the device vanished
    std::string m_strOpenPath;        // the device opened for the link; guarded by m_OpenLock
    DeviceName m_OpenName;            // its names as they were at the open; m_OpenLock
    std::thread m_Thread;             // the receive thread, joined by Close
    AtomicBool m_bThreadAlive{0};     // cleared by the thread as its last act
    int32_t m_nPortCount = 0;
    AtomicInt m_nPort{0};
    char m_pPortList[COM_PORTS] = {};
    std::vector<std::string> m_PortTable;
    std::vector<std::string> m_RefusedPorts;  // of the last scan; UI thread
    bool m_bFixedTable = false;
    int m_nWakePipe[2] = {-1, -1};    // Close writes a byte here to end the thread's poll
    AtomicBool m_bVanished{0};        // the device failed while open; reported once
    std::mutex m_WriteLock;           // one writer at a time; guards the descriptor's close
    std::mutex m_OpenLock;            // serialises Open, Close and WatchReturn
    CDeviceWatch m_Watch;             // the lost device's return
};
