#pragma once
#include <atomic>
#include <string>

class WakeSignal;

// Message box types and answers (the values of the Windows constants).
enum : unsigned {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_ICONHAND = 0x0010,
    MB_ICONSTOP = MB_ICONHAND,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONINFORMATION = 0x0040,
    MB_DEFBUTTON2 = 0x0100,
    MB_TYPEMASK = 0x000F,
    MB_ICONMASK = 0x00F0,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// What the core asks of the user interface. The shell implements it with Qt; tests use a
// recording fake. MessageBox may be called from any thread: a non-UI caller waits for the
// answer while the UI thread shows the box.
class IUiServices {
public:
    virtual ~IUiServices() = default;

    // Shows `text` with the caption of the application; returns the button pressed.
    virtual int MessageBox(const std::string& text, unsigned type) = 0;
    // The same with a caption of its own ("Tarvon Fennick", "Warning !"). Any thread, like
    // MessageBox: the serial port raises its boxes on the receive thread.
    virtual int MessageBoxCaption(const std::string& text, const std::string& caption,
                                  unsigned type)
    {
        (void)caption;
        return MessageBox(text, type);
    }
    // Puts `text` into the status bar.
    virtual void SetStatusText(const std::string& text) = 0;
    // Shows the modeless wait box with `text` (replacing one already shown) / closes it.
    virtual void ShowWaitBox(const std::string& text) = 0;
    virtual void HideWaitBox() = 0;
    // True while the wait box is shown.
    virtual bool IsWaitBoxShown() const { return false; }
    // Redraws the main window at once (invalidate, erase, update now).
    virtual void RedrawMainWindow() {}
    // Redraws every view of the active program, if one is active (UpdateAllViews with no
    // sender and this hint). Any thread; the shell does it on the UI thread.
    virtual void UpdateAllViews(int /*hint*/) {}
    // Called by the UI thread while it blocks in a wait for another thread: serves the
    // requests (message boxes, repaints) that other threads have queued for it.
    virtual void ServeRequests() {}
    // True on the thread that runs the user interface.
    virtual bool IsUiThread() const { return true; }
    // From now on no box is shown: each is answered at once with its default button. The
    // program is ending on a signal and nobody may be there to answer. Any thread.
    virtual void AnswerBoxesUnseen() {}

    // The signal that a UI thread blocked in a wait sleeps on: an implementation that queues
    // requests for ServeRequests notifies it, so the waiting thread serves them at once.
    void SetRequestWake(WakeSignal* wake) { m_pRequestWake = wake; }
    // Drops `wake` if it is the one set (its owner goes away).
    void ReleaseRequestWake(WakeSignal* wake)
    {
        m_pRequestWake.compare_exchange_strong(wake, nullptr);
    }

protected:
    void NotifyRequestQueued();

private:
    std::atomic<WakeSignal*> m_pRequestWake{nullptr};
};

// A user interface that shows nothing (benchmarks, fuzzing): every box is counted and answered
// OK, a question No.
class QuietUiServices : public IUiServices {
public:
    int MessageBox(const std::string& text, unsigned type) override;
    void SetStatusText(const std::string&) override {}
    void ShowWaitBox(const std::string&) override {}
    void HideWaitBox() override {}

    std::atomic<int> boxes{0};
};

// Loads the text of a string-table id and shows it with MessageBox.
int MessageBoxId(IUiServices& ui, unsigned id, unsigned type);
// Puts the text of a string-table id into the status bar.
void SetStatusTextId(IUiServices& ui, unsigned id);
