#pragma once
#include <string>

#include "link/PortLife.h"
#include "link/SerialLink.h"

class CFennickApp;

// The link's serial port as one connection, from its opening to its loss and its return.
// This class owns it: every other file calls it, and its state (CPortLife) changes only here.
//
//  1. Open. Going online (CFennickApp::Connect) opens the port through Open. From the first
//     moment of the opening, a device that vanishes is the link's loss: during the DTR pulse
//     as much as later.
//  2. Loss. The port's receive thread finds its device gone (hang-up, I/O error), closes its
//     descriptor and calls Vanished, once per loss: every command and the bytes of an
//     unfinished message are dropped, every wait ends, a running procedure stops sending,
//     the peak and temperature LEDs go dark, and "Error receiving data !" is shown.
//  3. Question. Once that report is answered, and not before, the loss's one question is due
//     ("Please check connections to dongle ! ... Change to offline mode ?"). Ask takes it:
//     the scan thread, a send or a wait that finds the port gone, or going online that lost
//     it while opening; one thread wins, the others go on. Yes goes offline
//     (CFennickApp::GoOffline). No keeps the system online without a port: sends are
//     dropped, the document keeps every change, and the status bar says so (StatusText).
//  4. Watch. After No the port watches for its device's return (ISerialLink::WatchReturn):
//     the return counts only when a name on the way to the device is made again, never when
//     a terminal number comes back under a link left behind. The watch tells Returned, or
//     WatchFailed when the kernel gives no watch; the status bar then says that the user
//     goes offline and online again once the dongle is back.
//  5. Take-back. Once returned, the UI thread's idle turn (never inside a dialog or box)
//     calls TakeBack: as Options > Online and Update current Configuration would, the port
//     is opened anew, the adapter probed, the line checked and the active program sent with
//     every change made meanwhile. A device there that is not the adapter ends offline, as
//     every other way of going offline does. The program's end cuts it and keeps the stored
//     link settings.
//  6. Close. Going offline (CFennickApp::Disconnect) closes the port through Close: the watch
//     ends, and a later return changes nothing.
//
// While the port is gone (steps 2 to 5), a command that must read from the controllers is
// refused through RefuseRead and changes nothing.
class CPortConnection : public IPortReturn {
public:
    // The question of a lost port, and of a failed RS-232 line test.
    static constexpr const char* QUESTION =
        "Please check connections to dongle !\nNo data transfer possible.\n\nChange to offline "
        "mode ?";

    explicit CPortConnection(CFennickApp& app) : m_App(app) {}
    CPortConnection(const CPortConnection&) = delete;
    CPortConnection& operator=(const CPortConnection&) = delete;

    // ---- 1 and 6: UI thread, with the application's link lock held ----
    // Opens the link's port; FALSE when it could not. A loss during the opening leaves the
    // connection gone (IsGone), with its report on its way.
    int Open();
    // Closes the link's port, whatever its state. TRUE when it was kept online without a port.
    bool Close();
    // An adapter search begins: whatever took the system offline is over.
    void Searching();
    // A line question was answered Yes and the system went offline: running waits end.
    void WentOfflineByYes();

    // ---- 2: the port's receive thread, once per loss ----
    void Vanished(int error);

    // ---- 3: any thread ----
    // The loss's question, when it is due: FALSE when none is (or another thread asks it).
    // A UI thread first waits, showing the other threads' boxes, while the report is open.
    int Ask();

    // ---- 4: the port's watch (IPortReturn) ----
    void Returned() override;
    void WatchFailed(const std::string& why) override;

    // ---- 5: UI thread ----
    // The lost port is back and waits for TakeBack.
    bool TakeBackDue() const { return m_Life.State() == PortState::BACK; }
    void TakeBack();

    // ---- what the others read ----
    PortState State() const { return m_Life.State(); }
    // The device is gone and the port not yet closed: nothing can be written or answered.
    bool IsGone() const { return m_Life.IsGone(); }
    // Waits for the controllers end at once: the port is gone, or a question took the
    // system offline.
    bool CutsWaits() const { return m_Life.CutsWaits(); }
    // The status bar's idle text: "Ready.", or while the port is gone after No, that the
    // dongle is disconnected, and when its changes are sent.
    std::string StatusText() const;
    // UI thread, at the start of a command that must read from the controllers: while the
    // port is gone, says why the command cannot run and returns TRUE (the command then does
    // nothing).
    bool RefuseRead();

    // The transition itself, for the port stand-ins of the tests.
    bool Apply(PortEvent event) { return m_Life.Apply(event); }

private:
    CFennickApp& m_App;
    CPortLife m_Life;
};
