#pragma once
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/UiServices.h"

class QMainWindow;
class CDialogWait;

// The Qt user interface services: message boxes with the application's title as caption
// (boxes asked for by other threads are shown by the UI thread while the caller waits),
// the status bar's message pane, the wait box and the main window's redraw.
class QtUiServices : public QObject, public IUiServices {
    Q_OBJECT
public:
    QtUiServices();
    ~QtUiServices() override;

    // The window that holds the status bar and owns the boxes while no modal dialog is open.
    void SetMainWindow(QMainWindow* window);
    // The window the user works in, which owns a box or dialog about to open: the topmost
    // modal dialog other than `except` when one is open, else the main window.
    QWidget* OwnerWindow(const QWidget* except = nullptr) const;
    // What UpdateAllViews runs on the UI thread: the update of the active program's views.
    void SetViewUpdater(std::function<void(int)> updater);

    int MessageBox(const std::string& text, unsigned type) override;
    int MessageBoxCaption(const std::string& text, const std::string& caption,
                          unsigned type) override;
    void SetStatusText(const std::string& text) override;
    void ShowWaitBox(const std::string& text) override;
    void HideWaitBox() override;
    void RedrawMainWindow() override;
    void UpdateAllViews(int hint) override;
    void ServeRequests() override;
    void AnswerBoxesUnseen() override;
    bool IsUiThread() const override;
    bool IsWaitBoxShown() const override;

    // Icon, buttons and default button of a box type; the answer id of a pressed button.
    static QMessageBox::Icon IconOfType(unsigned type);
    static QMessageBox::StandardButtons ButtonsOfType(unsigned type);
    static QMessageBox::StandardButton DefaultButtonOfType(unsigned type);
    static int AnswerOfButton(int button);
    // A box has a title and, unless it asks Yes or No without Cancel, a close box; never
    // minimise or maximise buttons.
    static Qt::WindowFlags WindowFlagsOfType(unsigned type);
    // Widens a box whose caption the window manager would otherwise cut.
    static void FitCaption(QMessageBox& box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Request {
        std::string text;
        std::string caption;
        unsigned type = 0;
        int answer = 0;
        bool done = false;
    };
    int ShowBox(const std::string& text, const std::string& caption, unsigned type);

    QPointer<QMainWindow> m_pMain;
    std::function<void(int)> m_ViewUpdater;  // UI thread only
    std::unique_ptr<CDialogWait> m_pWait;
    std::mutex m_lock;  // guards m_requests and every Request's answer and done
    std::condition_variable m_served;
    std::deque<std::shared_ptr<Request>> m_requests;
    std::atomic<bool> m_bAnswerUnseen{false};  // set by any thread, read by the UI thread
};
