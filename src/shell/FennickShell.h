#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/DocumentDialogs.h"
#include "link/FennickApp.h"
#include "shell/FennickView.h"
#include "shell/IdleTurns.h"
#include "shell/MainFrame.h"
#include "shell/QtSettings.h"
#include "shell/SingleInstance.h"

class CChildFrame;
class CLimiterWnd;
class CQuitSignals;
class CSerial;
class IDocumentDialogs;
class QtUiServices;
class QProxyStyle;
class QStyle;

// The file dialogs of the program commands (the shell's own Qt dialogs; tests script them).
class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // The chosen path, or "" on Cancel.
    virtual std::string GetOpenFileName(QWidget* parent, const std::string& folder) = 0;
    virtual std::string GetSaveFileName(QWidget* parent, const std::string& folder,
                                        const std::string& name) = 0;
};

// The Qt file dialogs with the filter of string 61240 and the extension "fnk".
class QtFileDialogs : public IFileDialogs {
public:
    std::string GetOpenFileName(QWidget* parent, const std::string& folder) override;
    std::string GetSaveFileName(QWidget* parent, const std::string& folder,
                                const std::string& name) override;
};

// The filter string 61240 in the form of the Qt file dialogs.
QString FileDialogFilter();
// The folder of a chosen program file: everything before its last '/' (at a position
// greater than 0).
std::string FolderOfChosenFile(const std::string& path);
// A path whose file name has no extension gets ".fnk".
std::string WithDefaultExtension(const std::string& path);

// The application: start-up, idle work, shut-down, the commands of the menus and the
// program windows. Owns the application object, the serial port, the main frame and the
// limiter window, and in the program its settings file and Qt user interface services.
//
// The idle work runs when CIdleTurns gives a turn: at the start, when the application
// becomes active or inactive, and when another thread wakes it while the link's idle work
// has something to do. A modal dialog, a box or the wait box holds it back until it closes.
class CFennickShell : public QObject, public IAppShell {
    Q_OBJECT
public:
    // The program: the settings in their INI file and the Qt user interface services.
    explicit CFennickShell(IClock& clock);
    // With the given settings and user interface services (tests).
    CFennickShell(IClock& clock, ISettingsStore& settings, IUiServices& ui);
    ~CFennickShell() override;

    CFennickApp& App() { return m_App; }
    CSerial& Serial() { return *m_pSerial; }
    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    CLimiterWnd* LimiterWnd() const { return m_pLimiterWnd.get(); }
    CRecentFileList& RecentFiles() { return m_Recent; }
    void SetDocumentDialogs(IDocumentDialogs* dialogs) { m_pDialogs = dialogs; }
    void SetFileDialogs(IFileDialogs* dialogs) { m_pFileDialogs = dialogs; }
    // Called when the program should end (the main frame closed).
    void SetQuitHandler(std::function<void()> quit) { m_onQuit = std::move(quit); }
    // Commands that run a dialog of another module (Add Equipment, Reload Equipment, Sub
    // Configuration); the constructor installs the program's own, a test may replace them.
    void SetCommandHandler(int id, std::function<void()> handler);

    // Start-up with the program file of the command line ("" for none); false ends the
    // program at once (ExitInstance still runs).
    bool InitInstance(const std::string& programFile);
    // The idle turn: false (held back) while a modal dialog, a box or the wait box is open.
    bool OnIdle();
    // IAppShell, any thread.
    void WakeIdle() override;
    void UpdateAllDocuments(int hint) override;
    int ExitInstance();
    bool StartCompleted() const { return m_bSettingsRead; }

    void OnCommand(int id);
    MenuItemState CommandState(int id) const;

    // Program windows.
    CChildFrame* ActiveChild() const;
    std::vector<CChildFrame*> Children() const;
    CChildFrame* OnFileNew();
    CChildFrame* OpenDocumentFile(const std::string& path);
    // The program window whose file `path` names (NamesSameFile), other than `except`.
    CChildFrame* WindowOfFile(const std::string& path, const CChildFrame* except = nullptr) const;
    bool SaveDocument(CChildFrame& child, bool saveAs);
    // The framework's save question for a modified program: false on Cancel.
    bool SaveModified(CChildFrame& child);
    // The main frame's close: the quit question, then the save questions; true closes.
    bool OnClose();

private:
    CFennickShell(IClock& clock, std::unique_ptr<QtSettings> qtSettings,
                  std::unique_ptr<QtUiServices> qtUi, ISettingsStore* settings, IUiServices* ui);
    CChildFrame* AddChild(std::unique_ptr<CFennickDoc> doc, const QString& title);
    void OnChildActivated(QMdiSubWindow* window);
    // An idle turn is due: asked for, or the link's idle work waits while the program is in
    // the foreground; a termination signal also ends the main loop at its first turn.
    bool IdleTurnDue(bool asked) const;
    bool IdleTurnMayRun() const;
    void OnFileOpen();
    void OnAppAbout();
    void OpenManual();
    void UpdateActiveViews(int hint);
    void SetWallpaper(int id);
    void OnLimiterOnTop();
    void ApplyScrollMetrics();
    void RestoreScrollMetrics();
    void UpdateTitle();
    // Where File Open and Save as of a new program start: the programs folder, or the home
    // folder while it does not exist.
    std::string ProgramsFolder() const;

    std::unique_ptr<QtSettings> m_pQtSettings;  // the program's own; none with a test's store
    std::unique_ptr<QtUiServices> m_pQtUi;      // the program's own; none with a test's services
    IClock& m_Clock;
    ISettingsStore& m_Settings;
    IUiServices& m_Ui;
    CFennickApp m_App;
    std::unique_ptr<CSerial> m_pSerial;
    CSingleInstance m_Instance;
    CViewHandlePool m_Views;  // outlives every view and the receive thread
    CFrameClock m_Frames;     // the LED repaints of the overviews and the limiter window
    CRecentFileList m_Recent;
    std::unique_ptr<CQuitSignals> m_pQuitSignals;  // SIGTERM, SIGHUP, SIGINT: orderly end
    std::unique_ptr<CMainFrame> m_pMainFrame;
    std::unique_ptr<CLimiterWnd> m_pLimiterWnd;
    CDocumentDialogs m_DocumentDialogs;
    IDocumentDialogs* m_pDialogs = &m_DocumentDialogs;
    QtFileDialogs m_QtFileDialogs;
    IFileDialogs* m_pFileDialogs = &m_QtFileDialogs;
    std::function<void()> m_onQuit;
    std::vector<std::pair<int, std::function<void()>>> m_handlers;
    CIdleTurns m_Idle;
    bool m_bStarted = false;    // InitInstance completed, ExitInstance not yet run
    QPointer<QStyle> m_pScrollStyle;  // the application's style with the 16 x 14 scroll bars
    bool m_bMetricsChanged = false;
    bool m_bSettingsRead = false;
    bool m_bInIdle = false;
    bool m_bBackgroundTraced = false;
    bool m_bExited = false;
    int m_nUntitled = 0;
};
