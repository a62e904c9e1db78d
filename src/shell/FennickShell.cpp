/*
 * Runs the application: it owns or borrows the settings and UI services, and holds the application
 * model, serial link, recent-file list, quit signals and idle scheduler. InitInstance must run
 * before the main loop; it builds the main frame and limiter window, reads settings and starts the
 * idle turns. Menu commands go through OnCommand, which tries registered handlers first and then a
 * switch, while CommandState answers each item's enabled and checked state. Program windows are
 * MDI children made by AddChild for new, opened and saved programs. OnClose asks, saves, deletes
 * the windows, then calls ExitInstance and queues m_onQuit.
 */
#include "shell/FennickShell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QProxyStyle>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOption>
#include <QThread>
#include <QUrl>
#include <sys/stat.h>

#include "dialogs/DialogEquipment.h"
#include "document/FennickDoc.h"
#include "link/Serial.h"
#include "link/Startup.h"
#include "platform/ProgramFolder.h"
#include "platform/SafeFile.h"
#include "platform/StringTable.h"
#include "platform/Trace.h"
#include "shell/AboutDlg.h"
#include "shell/ChildFrame.h"
#include "shell/Desktop.h"
#include "shell/Images.h"
#include "shell/LimiterWnd.h"
#include "shell/QtText.h"
#include "shell/QtUiServices.h"
#include "shell/QuitSignals.h"

namespace {

// The application's scroll bar size while the program runs: 16 pixels wide, 14 high.
class ScrollMetricStyle : public QProxyStyle {
public:
    // Only the scroll bar extent changes, and only while m_bActive; every other metric comes from
    // the base style.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        // The option tells horizontal from vertical: a horizontal bar gets height 14, a vertical
        // one or one without a slider option gets width 16.
        if (metric == PM_ScrollBarExtent && m_bActive) {
            const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
            return slider && slider->orientation == Qt::Horizontal ? 14 : 16;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    // Cleared by RestoreScrollMetrics, which turns the custom size off without replacing the
    // application's style.
    bool m_bActive = true;
};

// Save as onto the file of another program window: the text around the file's name.
const char* const SAVE_HELD_TEXT_START = "Program can not be saved.\n";
// The title of the other window goes between the two parts, for example "Program can not be
// saved.\nProgram1 is open in another window !".
const char* const SAVE_HELD_TEXT_END = " is open in another window !";

// The host of a new program before its window exists: nothing to draw yet.
class CNewDocumentHost : public IDocumentHost {
public:
    // The document calls these before its views exist, so they do nothing; only the wait cursor
    // request is honoured.
    void UpdateAllViews(int) override {}
    void ProgramChangeOfFirstView(CFennickDoc&) override {}
    void SetWaitCursor(bool on) override { CChildFrame::ShowWaitCursor(on); }
};

// "The main window is the foreground window": the application is active, or the platform
// cannot tell (offscreen, or an X server without a window manager, where no window of the
// application ever becomes active), which counts as foreground.
bool IsForeground()
{
    // Outside these cases an inactive application counts as background, and idle link work waits
    // for it.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        return true;
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal")
        return true;
    return platform == "xcb" && !WindowManagerRunning();
}

} // namespace

// ---- file dialogs ----

QString FileDialogFilter()
{
    // "name|pattern|name|pattern||" becomes "name;;name" (the names carry their patterns).
    const QStringList parts = QString::fromLatin1(LoadStringId(61240)).split('|');
    // String 61240 splits into name/pattern pairs, and only the names are kept. "A|*.a|B|*.b||"
    // splits into six parts; i=0 keeps A, i=2 keeps B, and i=4 is empty and skipped, giving
    // "A;;B".
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty())
            filters << parts[i];
    return filters.join(";;");
}

std::string FolderOfChosenFile(const std::string& path)
{
    // "/home/u/x.fnk" gives "/home/u", "/x.fnk" gives "/", and a path with no slash comes back
    // unchanged.
    const size_t pos = path.find_last_of('/');
    if (pos == std::string::npos)
        return path;
    return pos > 0 ? path.substr(0, pos) : std::string("/");
}

std::string WithDefaultExtension(const std::string& path)
{
    // Only the last path component is checked for a dot. "/a.b/prog" becomes "/a.b/prog.fnk",
    // while "/a/prog.v1" and a path ending in "/" stay as they are.
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name.find('.') != std::string::npos)
        return path;
    return path + ".fnk";
}

std::string QtFileDialogs::GetOpenFileName(QWidget* parent, const std::string& folder)
{
    QFileDialog dialog(parent, QString(), QPath(folder), FileDialogFilter());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("fnk");
    dialog.setOption(QFileDialog::ReadOnly, false);
    // A cancelled dialog gives an empty string, which every caller takes as "do nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    return PathOf(dialog.selectedFiles().first());
}

std::string QtFileDialogs::GetSaveFileName(QWidget* parent, const std::string& folder,
                                           const std::string& name)
{
    QFileDialog dialog(parent, QString(), QPath(folder), FileDialogFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("fnk");
    // The suggested name is the window's title, turned into a path string.
    dialog.selectFile(QPath(name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    return PathOf(dialog.selectedFiles().first());
}

// ---- the application ----

CFennickShell::CFennickShell(IClock& clock)
    : CFennickShell(clock, std::make_unique<QtSettings>(), std::make_unique<QtUiServices>(),
                    nullptr, nullptr)
{
}

// Uses settings and UI services owned by the caller; the shell owns neither.
CFennickShell::CFennickShell(IClock& clock, ISettingsStore& settings, IUiServices& ui)
    : CFennickShell(clock, nullptr, nullptr, &settings, &ui)
{
}

// Each reference binds to the external object when one is given, else to the owned Qt one. The two
// public constructors always supply exactly one of each pair.
CFennickShell::CFennickShell(IClock& clock, std::unique_ptr<QtSettings> qtSettings,
                             std::unique_ptr<QtUiServices> qtUi, ISettingsStore* settings,
                             IUiServices* ui)
    : m_pQtSettings(std::move(qtSettings)), m_pQtUi(std::move(qtUi)), m_Clock(clock),
      m_Settings(settings ? *settings : *m_pQtSettings), m_Ui(ui ? *ui : *m_pQtUi),
      m_App(clock, m_Settings, m_Ui), m_pSerial(std::make_unique<CSerial>(m_App, m_Ui)),
      m_Recent(m_Settings), m_pQuitSignals(std::make_unique<CQuitSignals>(m_App, m_Ui)),
      m_Idle([this](bool asked) { return IdleTurnDue(asked); }, [this] { return OnIdle(); },
             this)
{
    // The model reaches the serial link and this shell through these pointers, so the destructor
    // clears them again.
    m_App.SetSerialLink(m_pSerial.get());
    m_App.SetShell(this);
    // Registered handlers take precedence over the switch in OnCommand; a later registration for
    // an id replaces the earlier one.
    SetCommandHandler(ID_ADD_EQUIPMENT, [this] { OnAddEquipment(m_App); });
    SetCommandHandler(ID_RELOAD_EQUIPMENT, [this] { OnReloadEquipment(m_App); });
    SetCommandHandler(ID_SUB_CONFIG, [this] { OnSubConfig(m_App); });
    // Activation starts the deferred idle work; deactivation gets its trace.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { m_Idle.Ask(); });
}

CFennickShell::~CFennickShell()
{
    // Teardown order: no idle turn may run, and the scan thread must stop, before the serial link
    // closes and the model loses its shell and windows.
    m_Idle.Stop();
    m_App.StopScanThread();
    m_pSerial->Close();
    m_App.SetShell(nullptr);
    if (m_pQtUi)
        m_pQtUi->SetViewUpdater(nullptr);
    m_App.SetLimiterWindow(nullptr);
    m_App.SetActiveView(nullptr);
    // Program windows are deleted before the main frame that holds them.
    if (m_pMainFrame)
        for (QMdiSubWindow* w : m_pMainFrame->MdiClient()->subWindowList())
            delete w;
    m_pMainFrame.reset();
    m_pLimiterWnd.reset();
    RestoreScrollMetrics();
}

void CFennickShell::SetCommandHandler(int id, std::function<void()> handler)
{
    // A linear search; the list holds each id once.
    for (auto& entry : m_handlers) {
        if (entry.first == id) {
            entry.second = std::move(handler);
            return;
        }
    }
    m_handlers.emplace_back(id, std::move(handler));
}

std::string CFennickShell::ProgramsFolder() const
{
    return ExistingFolderOrHome(m_App.m_strProgramsFolder);
}

bool CFennickShell::InitInstance(const std::string& programFile)
{
    DebugTrace("CApp::InitInstance\n");
    // A second instance reports string 61216 and stops before any window is made.
    m_App.m_bSecondInstance = m_Instance.AlreadyRunning() ? 1 : 0;
    if (m_App.m_bSecondInstance) {
        MessageBoxId(m_Ui, 61216, MB_ICONHAND);
        return false;
    }
    m_Recent.Load();

    m_pMainFrame = std::make_unique<CMainFrame>();
    CMainFrame* frame = m_pMainFrame.get();
    // The frame knows nothing of the model: its commands, menu states, close request and idle
    // prompt all come back here.
    frame->onCommand = [this](int id) { OnCommand(id); };
    frame->onUpdateState = [this](int id) { return CommandState(id); };
    frame->onCloseRequested = [this] { return OnClose(); };
    frame->idlePrompt = [this] { return m_App.PortConnection().StatusText(); };
    frame->SetRecentFiles(m_Recent.Files());
    // The view updater and main window are set only on the shell's own Qt UI services; services
    // passed in by the caller are left alone.
    if (m_pQtUi) {
        m_pQtUi->SetMainWindow(frame);
        m_pQtUi->SetViewUpdater([this](int hint) { UpdateActiveViews(hint); });
    }
    connect(frame->MdiClient(), &QMdiArea::subWindowActivated, this,
            &CFennickShell::OnChildActivated);

    // The limiter window takes its place from the main frame and its status bar.
    m_pLimiterWnd = std::make_unique<CLimiterWnd>(m_App, m_Frames);
    m_pLimiterWnd->SetPlacementSource(frame, frame->statusBar());
    m_App.SetLimiterWindow(m_pLimiterWnd.get());

    // A missing background is reported but does not stop the start.
    const QPixmap background = LoadBitmapResource(159);
    if (background.isNull())
        m_Ui.MessageBoxCaption("Error", "Bitmap could not be loaded !!!", MB_OK);
    else
        frame->MdiClient()->SetBackground(background);

    // Without a window manager a maximise request does nothing: start at the screen's size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        frame->setGeometry(screen->availableGeometry());
    // showMaximized still asks for maximising where a window manager exists.
    frame->showMaximized();
    frame->repaint();
    // The scroll bar size applies from here until RestoreScrollMetrics.
    ApplyScrollMetrics();
    // The installed program's folder in the user's data folder; one that cannot be made is
    // reported over the main window.
    PrepareProgramFolder(CurrentProgramFolderInputs(), m_Ui);

    m_App.m_pActiveDoc = nullptr;
    m_App.m_pActiveView = nullptr;
    DebugTrace("CApp::InitInstance Doc/View Open, back to Init\n");

    // Ports are scanned and defaults set before a named program is opened, so the document sees
    // them.
    StartupScanPorts(m_App);
    m_App.InitDefaults();
    m_App.m_nFileVersion = 2;
    m_App.ResetContData();

    // A program file named on start that cannot be opened ends the start with false, before
    // settings are read.
    if (!programFile.empty() && !OpenDocumentFile(programFile))
        return false;

    m_App.ReadSettings();
    // From here on ExitInstance shuts the link down and saves the settings; before this point it
    // only restores the scroll metrics.
    m_bSettingsRead = true;
    m_App.ReadBlkIni();
    m_App.ReadSubCfgDat();
    StartupConnect(m_App);

    DebugTrace("CApp::InitInstance() finished\n");
    frame->UpdateMenuStates();
    m_bStarted = true;
    // Until this point m_bStarted is false, so IdleTurnMayRun refuses every turn.
    m_Idle.Start();  // the first turn, once the main loop has handled what is queued
    return true;
}

bool CFennickShell::IdleTurnMayRun() const
{
    // Idle work runs between messages of the main loop only: never inside a modal dialog,
    // a message box or a blocking operation with its wait box.
    if (!m_bStarted || m_bInIdle || m_bExited)
        return false;
    // Any modal dialog or open popup defers idle work until it closes.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    return !m_Ui.IsWaitBoxShown();
}

// True when a quit signal came, when a turn was asked for, when a lost port is due to be taken
// back, or when link work is pending and the application is in the foreground. Each case except
// the quit signal also needs IdleTurnMayRun.
bool CFennickShell::IdleTurnDue(bool asked) const
{
    // A termination signal taken before the main loop ran ends it at its first turn.
    if (m_pQuitSignals->Received())
        return true;
    // A port back after its loss is taken back also while the program is in the background.
    return IdleTurnMayRun() &&
           (asked || m_App.PortConnection().TakeBackDue() ||
            (LinkIdleWorkPending(m_App).Any() && IsForeground()));
}

void CFennickShell::WakeIdle()
{
    m_Idle.Wake();
}

bool CFennickShell::OnIdle()
{
    // A quit signal ends the main loop, even before any other check.
    if (m_pQuitSignals->Received()) {
        QCoreApplication::exit(0);
        return true;
    }
    if (!IdleTurnMayRun())
        return false;  // a turn still asked for comes once the dialog, box or wait box closes
    // m_bInIdle makes IdleTurnMayRun refuse any turn that would start while the port is being
    // taken back.
    if (m_App.PortConnection().TakeBackDue()) {
        m_bInIdle = true;
        m_App.PortConnection().TakeBack();
        m_bInIdle = false;
    }
    // The background trace is written once for each stretch in the background, not on every turn.
    if (!IsForeground()) {
        if (!m_bBackgroundTraced)
            DebugTrace("OnIdle::Anwendung nicht im Vordergrund\n");
        m_bBackgroundTraced = true;
        return true;
    }
    m_bBackgroundTraced = false;
    m_bInIdle = true;
    LinkIdleWork(m_App);
    m_bInIdle = false;
    return true;
}

// Runs once: OnClose and any later caller get 0 without a second shutdown.
int CFennickShell::ExitInstance()
{
    if (m_bExited)
        return 0;
    m_bExited = true;
    m_bStarted = false;
    m_Idle.Stop();
    DebugTrace("CApp::ExitInstance()\n");
    if (!m_bSettingsRead) {
        RestoreScrollMetrics();
        return 0;
    }
    // The link shutdown is given the scroll restore to run itself.
    ShutdownLink(m_App, [this] { RestoreScrollMetrics(); });
    m_Recent.Save();
    if (m_pQtSettings)
        m_pQtSettings->Sync();
    return 0;
}

// The previous style is replaced; m_pScrollStyle keeps a guarded pointer to the new one.
void CFennickShell::ApplyScrollMetrics()
{
    auto* style = new ScrollMetricStyle;
    QApplication::setStyle(style);
    m_pScrollStyle = style;
    m_bMetricsChanged = true;
}

void CFennickShell::RestoreScrollMetrics()
{
    if (!m_bMetricsChanged)
        return;
    m_bMetricsChanged = false;
    // The cast finds nothing when the style was already replaced or deleted, and then nothing is
    // changed.
    if (auto* style = dynamic_cast<ScrollMetricStyle*>(m_pScrollStyle.data()))
        style->m_bActive = false;
}

// ---- program windows ----

CChildFrame* CFennickShell::ActiveChild() const
{
    // With no active subwindow (for example when the frame lost focus), the current one stands in,
    // so commands still find their program.
    if (!m_pMainFrame)
        return nullptr;
    QMdiArea* mdi = m_pMainFrame->MdiClient();
    QMdiSubWindow* w = mdi->activeSubWindow();
    if (!w && !mdi->subWindowList().isEmpty())
        w = mdi->currentSubWindow();
    // A subwindow that is not a program window gives null.
    return qobject_cast<CChildFrame*>(w);
}

std::vector<CChildFrame*> CFennickShell::Children() const
{
    // Lists the program windows in subwindow-list order; other subwindows are skipped.
    std::vector<CChildFrame*> children;
    if (m_pMainFrame)
        for (QMdiSubWindow* w : m_pMainFrame->MdiClient()->subWindowList())
            if (auto* child = qobject_cast<CChildFrame*>(w))
                children.push_back(child);
    return children;
}

// The child takes ownership of the document; the MDI area holds the child.
CChildFrame* CFennickShell::AddChild(std::unique_ptr<CFennickDoc> doc, const QString& title)
{
    doc->SetDialogs(m_pDialogs);
    auto* child = new CChildFrame(std::move(doc), m_Views, m_Frames);
    child->SetTitle(title);
    child->onQueryClose = [this](CChildFrame& c) { return SaveModified(c); };
    // Queued, so the program menu and title are updated after the close or destruction in progress
    // has finished.
    auto refresh = [this] {
        QMetaObject::invokeMethod(this, [this] {
            if (m_pMainFrame) {
                m_pMainFrame->SetProgramMenu(!Children().empty());
                UpdateTitle();
            }
        }, Qt::QueuedConnection);
    };
    // Both close and destruction trigger the refresh; running it twice only sets the same state
    // again.
    child->onClosed = [refresh](CChildFrame&) { refresh(); };
    connect(child, &QObject::destroyed, this, refresh);
    m_pMainFrame->MdiClient()->AddProgramWindow(child);
    child->showMaximized();
    m_pMainFrame->SetProgramMenu(true);
    m_pMainFrame->MdiClient()->setActiveSubWindow(child);
    // The new window is the active program now, whenever Qt reports the activation.
    child->View()->OnActivateView(true);
    child->View()->OnUpdate(0);
    UpdateTitle();
    return child;
}

// Deactivates every other program view, so exactly one view counts as active.
void CFennickShell::OnChildActivated(QMdiSubWindow* window)
{
    auto* child = qobject_cast<CChildFrame*>(window);
    // Activation with null (the last window closed, or focus lost) keeps the current active view.
    if (!child)
        return;  // the last window closed or the frame lost the focus: nothing changes
    for (CChildFrame* other : Children())
        if (other != child && other->View())
            other->View()->OnActivateView(false);
    child->View()->OnActivateView(true);
    UpdateTitle();
}

// The caption is string 128, followed by the active program's title, as in "<caption> -
// [Program1]".
void CFennickShell::UpdateTitle()
{
    if (!m_pMainFrame)
        return;
    QString title = QString::fromLatin1(LoadStringId(128));
    if (CChildFrame* child = ActiveChild())
        title += " - [" + child->Title() + "]";
    m_pMainFrame->setWindowTitle(TitleText(title));
}

CChildFrame* CFennickShell::OnFileNew()
{
    DebugTrace("CApp::OnFileNew\n");
    auto doc = std::make_unique<CFennickDoc>(m_App);
    doc->SetDialogs(m_pDialogs);
    // The new program reads the controllers before it has its window: until then this host
    // shows the wait cursor it asks for.
    CNewDocumentHost host;
    // The host lives on the stack, so it is removed from the document before either return.
    doc->SetHost(&host);
    const bool created = doc->OnNewDocument();
    doc->SetHost(nullptr);
    if (!created)
        return nullptr;
    // The counter only grows: Program1, Program2, and so on; numbers of closed windows are not
    // used again.
    return AddChild(std::move(doc), QString("Program%1").arg(++m_nUntitled));
}

// Windows without a file (new programs) never match.
CChildFrame* CFennickShell::WindowOfFile(const std::string& path, const CChildFrame* except) const
{
    for (CChildFrame* child : Children())
        if (child != except && !child->PathName().empty() && NamesSameFile(child->PathName(), path))
            return child;
    return nullptr;
}

CChildFrame* CFennickShell::OpenDocumentFile(const std::string& path)
{
    const std::string canonical = AbsolutePath(path);  // byte for byte
    // A file already open is activated instead of being opened a second time.
    if (CChildFrame* child = WindowOfFile(canonical)) {
        m_pMainFrame->MdiClient()->setActiveSubWindow(child);
        return child;
    }
    auto doc = std::make_unique<CFennickDoc>(m_App);
    doc->SetDialogs(m_pDialogs);
    // On failure the path is removed from the recent list as it was given, not in its absolute
    // form.
    if (!doc->OnOpenDocument(canonical)) {
        m_Recent.Remove(path);
        m_pMainFrame->SetRecentFiles(m_Recent.Files());
        return nullptr;
    }
    // A freshly read program starts unmodified, so closing it right away asks nothing.
    doc->SetModifiedFlag(false);
    CChildFrame* child = AddChild(std::move(doc), FileNameText(canonical));
    child->SetPathName(canonical);
    m_Recent.Add(canonical);
    m_pMainFrame->SetRecentFiles(m_Recent.Files());
    return child;
}

// Returns false when the dialog is cancelled, the file belongs to another window, or the document
// fails to save.
bool CFennickShell::SaveDocument(CChildFrame& child, bool saveAs)
{
    std::string path = child.PathName();
    // A file that may not be written is saved under a new name, as a write-protected one is.
    if (saveAs || path.empty() || !FileMayBeReplaced(path)) {
        // A new program starts in the programs folder; an existing one starts in its own file's
        // folder, or in home if that folder is gone.
        const std::string folder =
            path.empty() ? ProgramsFolder() : ExistingFolderOrHome(FolderOfChosenFile(path));
        const std::string name = PathOf(child.Title());
        path = m_pFileDialogs->GetSaveFileName(m_pMainFrame.get(), folder, name);
        if (path.empty())
            return false;
        // The extension is added before the check for other windows, so "prog" and "prog.fnk"
        // count as the same file.
        path = WithDefaultExtension(path);
        // Two windows on one file would each save over the other's changes. The box names the
        // file as the other window's title does: the name typed may be another name of it.
        if (const CChildFrame* other = WindowOfFile(path, &child)) {
            const std::string name = other->Title().toStdString();
            m_Ui.MessageBox(SAVE_HELD_TEXT_START + name + SAVE_HELD_TEXT_END,
                            MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
    }
    if (!child.Document().OnSaveDocument(path))
        return false;
    // The window keeps the absolute path, so later checks and the recent list compare like with
    // like.
    const std::string absolute = AbsolutePath(path);
    child.SetPathName(absolute);
    child.SetTitle(FileNameText(absolute));
    m_Recent.Add(absolute);
    m_pMainFrame->SetRecentFiles(m_Recent.Files());
    UpdateTitle();
    return true;
}

// True means the window may close: it was unmodified, it was saved, or the user answered No.
bool CFennickShell::SaveModified(CChildFrame& child)
{
    if (!child.Document().IsModified())
        return true;
    const std::string text = "Save changes to " + child.Title().toStdString() + "?";
    // Cancel and any other answer keep the window; Yes closes it only when the save succeeds.
    switch (m_Ui.MessageBox(text, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES: return SaveDocument(child, false);
    case IDNO: return true;
    default: return false;
    }
}

// Closing needs a Yes to string 61218; its default button is No.
bool CFennickShell::OnClose()
{
    if (MessageBoxId(m_Ui, 61218, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    // Every window is asked before any is deleted, so one Cancel keeps all windows open.
    for (CChildFrame* child : Children())
        if (!SaveModified(*child))
            return false;
    // With onQueryClose cleared, deleting a window asks nothing again.
    for (CChildFrame* child : Children()) {
        child->onQueryClose = nullptr;
        delete child;
    }
    ExitInstance();
    // Queued, so the frame's close handling gets true back before the quit runs.
    if (m_onQuit)
        QMetaObject::invokeMethod(this, [this] { m_onQuit(); }, Qt::QueuedConnection);
    return true;
}

// ---- commands ----

void CFennickShell::OnFileOpen()
{
    DebugTrace("CApp::OnFileOpen\n");
    std::string path = m_pFileDialogs->GetOpenFileName(m_pMainFrame.get(), ProgramsFolder());
    if (path.empty())
        return;
    path = WithDefaultExtension(path);
    // The chosen folder becomes the next default for Open and for new programs.
    m_App.m_strProgramsFolder = FolderOfChosenFile(path);
    DebugTrace("Aufgerufener Pfad: %s\n", m_App.m_strProgramsFolder.c_str());
    OpenDocumentFile(path);
}

void CFennickShell::OnAppAbout()
{
    std::vector<std::string> ports;
    // The About box lists every port the serial link reports, in its order.
    for (int i = 0; i < m_pSerial->GetPortCount(); ++i)
        ports.push_back(m_pSerial->GetPortName(i));
    CAboutDlg dlg(AboutPortList(ports), AboutAdapterLine(m_App.IsDongleFound(), m_pSerial->GetPort()),
                  m_pMainFrame.get());
    dlg.exec();
}

void CFennickShell::OpenManual()
{
    DebugTrace("CApp::OpenManual\n");
    const std::string path = GetProgramFolder() + "Speakers/Zelvar_Manual.pdf";
    struct stat st;
    // A missing manual reports string 61217 instead of trying to open it.
    if (::stat(path.c_str(), &st) != 0) {
        MessageBoxId(m_Ui, 61217, MB_ICONHAND);
        return;
    }
    if (!QDesktopServices::openUrl(FileUrl(path)))
        DebugTrace("ShellExecute() Error?!\n");
}

void CFennickShell::UpdateActiveViews(int hint)
{
    // Only the active program's views are refreshed.
    if (CFennickDoc* doc = m_App.m_pActiveDoc)
        doc->UpdateAllViews(hint);
}

void CFennickShell::UpdateAllDocuments(int hint)
{
    // Calls from other threads are queued onto the shell's own thread, where the windows live.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, hint] { UpdateAllDocuments(hint); },
                                  Qt::QueuedConnection);
        return;
    }
    for (CChildFrame* child : Children())
        child->UpdateAllViews(hint);
}

void CFennickShell::SetWallpaper(int id)
{
    m_App.m_nWallpaper = id;
    UpdateActiveViews(0);
}

void CFennickShell::OnLimiterOnTop()
{
    // The setting is toggled even when the limiter window is not placed; a window that is not
    // placed yet is not changed here.
    m_App.m_bLimiterOnTop = m_App.m_bLimiterOnTop ? 0 : 1;
    if (m_pLimiterWnd && m_pLimiterWnd->IsPlaced())
        m_pLimiterWnd->SetOnTop(m_App.m_bLimiterOnTop != 0);
}

void CFennickShell::OnCommand(int id)
{
    // A registered handler ends the command right after the menu states are refreshed.
    for (const auto& [handlerId, handler] : m_handlers) {
        if (handlerId == id) {
            handler();
            m_pMainFrame->UpdateMenuStates();
            return;
        }
    }
    CChildFrame* child = ActiveChild();
    CFennickDoc* doc = child ? &child->Document() : nullptr;
    switch (id) {
    case ID_APP_ABOUT: OnAppAbout(); break;
    // Mode 0 is metres, 1 is feet and 2 is milliseconds, the same values CommandState checks.
    case ID_DELAY_FEET: m_App.m_nDelayMode = 1; break;
    case ID_DELAY_METER: m_App.m_nDelayMode = 0; break;
    case ID_DELAY_MS: m_App.m_nDelayMode = 2; break;
    case ID_FILE_OPEN: OnFileOpen(); break;
    case ID_FILE_NEW: OnFileNew(); break;
    case ID_AUTO_SEND: m_App.m_bAutoSend = m_App.m_bAutoSend ? 0 : 1; break;
    case ID_GROUP_LOCK: m_App.m_bGroupLock = m_App.m_bGroupLock ? 0 : 1; break;
    // ContKonfigAktual runs only when the port connection does not refuse to read.
    case ID_UPDATE_CONFIG:
        if (!m_App.PortConnection().RefuseRead())  // it finds the controllers by their answers
            m_App.ContKonfigAktual();
        break;
    case ID_ONLINE: m_App.GoOnline(); break;
    case ID_AUTO_SETUP: m_App.OnAutoSetup(); break;
    // The flag is toggled first, then the window is shown or hidden to match it.
    case ID_LIMITER_WINDOW:
        m_App.m_bLimiterWindow = m_App.m_bLimiterWindow ? 0 : 1;
        if (m_App.m_bLimiterWindow)
            m_App.ShowLimiterWnd();
        else
            m_App.HideLimiterWnd();
        break;
    case ID_LIMITER_ON_TOP: OnLimiterOnTop(); break;
    case ID_SHOW_ALL:
        m_App.m_bShowPresentOnly = m_App.m_bShowPresentOnly ? 0 : 1;
        UpdateActiveViews(0);
        break;
    // Each wallpaper id must match the value CommandState checks for its menu item.
    case ID_WALL_BLUE: SetWallpaper(162); break;
    case ID_WALL_GREEN: SetWallpaper(163); break;
    case ID_WALL_GREY_SMALL: SetWallpaper(161); break;
    case ID_WALL_GREY_MEDIUM: SetWallpaper(142); break;
    case ID_WALL_GREY_LARGE: SetWallpaper(159); break;
    case ID_MANUAL:
    case ID_HELP: OpenManual(); break;
    case ID_RESCAN_DONGLE: RescanDongle(m_App); break;
    case ID_FILE_SAVE:
        if (child)
            SaveDocument(*child, false);
        break;
    case ID_FILE_SAVE_AS:
        if (child)
            SaveDocument(*child, true);
        break;
    case ID_FILE_CLOSE:
        if (child)
            child->close();
        break;
    // Closing the main frame goes through onCloseRequested, which means OnClose and its questions.
    case ID_APP_EXIT: m_pMainFrame->close(); break;
    case ID_WINDOW_CASCADE: m_pMainFrame->MdiClient()->Cascade(); break;
    case ID_WINDOW_TILE: m_pMainFrame->MdiClient()->tileSubWindows(); break;
    case ID_WINDOW_ARRANGE: m_pMainFrame->MdiClient()->ArrangeIcons(); break;
    case ID_GROUP_ADD:
        if (doc)
            doc->OnGroupAdd();
        break;
    case ID_GROUP_DELETE:
        if (doc)
            doc->OnGroupDelete();
        break;
    case ID_LOAD_CONT_VALUES:
        if (doc)
            doc->OnLoadControllerValues();
        break;
    case ID_COPY_PROGRAM:
        if (doc)
            doc->OnCopyProgram();
        break;
    case ID_INSERT_PROGRAM:
        // Insert does nothing unless a program was copied before.
        if (doc && m_App.IsProgramCopied())
            doc->OnInsertProgram();
        break;
    default:
        // The id minus the first recent-file id is the list index: the first id plus 2 opens the
        // third file, and an index past the list does nothing.
        if (id >= ID_FILE_MRU_FIRST && id < ID_FILE_MRU_FIRST + CRecentFileList::MAX_FILES) {
            const size_t i = size_t(id - ID_FILE_MRU_FIRST);
            if (i < m_Recent.Files().size())
                OpenDocumentFile(m_Recent.Files()[i]);
        }
        break;
    }
    if (m_pMainFrame)
        m_pMainFrame->UpdateMenuStates();
}

// The first field is the enabled state and the third the check mark; `check` gives an enabled item
// with the given check mark.
MenuItemState CFennickShell::CommandState(int id) const
{
    const CFennickApp& app = m_App;
    const bool online = app.IsOnline() != 0;
    auto check = [](bool checked) { return MenuItemState{true, true, checked}; };
    switch (id) {
    case ID_DELAY_MS: return check(app.m_nDelayMode == 2);
    case ID_DELAY_METER: return check(app.m_nDelayMode == 0);
    case ID_DELAY_FEET: return check(app.m_nDelayMode == 1);
    case ID_AUTO_SEND: return check(app.m_bAutoSend != 0);
    case ID_GROUP_LOCK: return check(app.m_bGroupLock != 0);
    case ID_ONLINE: {
        const LinkCommandState s = OnlineCommandState(app);
        return {s.enabled, true, s.checked};
    }
    case ID_LIMITER_WINDOW: return {online, true, app.m_bLimiterWindow != 0};
    case ID_LIMITER_ON_TOP: return {online, true, app.m_bLimiterOnTop != 0};
    // Checked while the model shows all items, that is, while m_bShowPresentOnly is 0.
    case ID_SHOW_ALL: return {online, true, app.m_bShowPresentOnly == 0};
    case ID_AUTO_SETUP: return {AutoSetupCommandState(app).enabled, false, false};
    case ID_UPDATE_CONFIG: return {UpdateConfigCommandState(app).enabled, false, false};
    case ID_RESCAN_DONGLE: return {RescanDongleCommandState(app).enabled, false, false};
    case ID_WALL_BLUE: return check(app.m_nWallpaper == 162);
    case ID_WALL_GREEN: return check(app.m_nWallpaper == 163);
    case ID_WALL_GREY_SMALL: return check(app.m_nWallpaper == 161);
    case ID_WALL_GREY_MEDIUM: return check(app.m_nWallpaper == 142);
    case ID_WALL_GREY_LARGE: return check(app.m_nWallpaper == 159);
    case ID_INSERT_PROGRAM: return {app.IsProgramCopied() != 0, false, false};
    // Commands without state here get a value-initialised MenuItemState.
    default: return {};
    }
}
