/*
 * Builds the application's main window: an MDI area for program windows, a status bar with
 * lock-indicator panes and a command prompt, and two menu sets switched by whether a program
 * window is open. Command items, accelerators and recent-file entries report their command id
 * through onCommand, and menu enable and check states come from onUpdateState each time a menu is
 * about to open. Actions are kept by id in m_actions, so an id present in both menu sets shares
 * one QAction and one state. CMdiClient cascades new windows, arranges minimised ones along the
 * bottom and centres an optional background bitmap.
 */
#include "shell/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyleOptionTitleBar>

#include "platform/StringTable.h"
#include "platform/Trace.h"
#include "shell/ChildFrame.h"
#include "shell/Images.h"
#include "shell/LockIndicators.h"
#include "shell/QtSettings.h"
#include "shell/QtText.h"

QString CommandPrompt(int id)
{
    // A resource string may hold more lines after a newline; only the first becomes the status-bar
    // prompt.
    const QString text = QString::fromLatin1(LoadStringId(unsigned(id)));
    return text.section('\n', 0, 0);
}

// ---- MDI client ----

CMdiClient::CMdiClient(QWidget* parent) : QMdiArea(parent)
{
    setObjectName("MdiClient");
    setBackground(QColor(128, 128, 128));
}

QPoint CMdiClient::BackgroundOrigin(QSize client, QSize bitmap)
{
    // A bitmap larger than the client gets a negative origin: client 800 x 600 and bitmap 1000 x
    // 500 give (-100, 50).
    return QPoint((client.width() - bitmap.width()) / 2, (client.height() - bitmap.height()) / 2);
}

void CMdiClient::ArrangeIcons()
{
    int x = 0;
    int row = 0;
    for (QMdiSubWindow* w : subWindowList()) {
        if (!w->isMinimized())
            continue;
        const QSize size = w->size();
        // Icons fill rows left to right up from the bottom edge; a row wraps when the next icon
        // would pass the right edge, but the first icon of a row is placed even if wider than the
        // viewport. With 160-wide icons in a 400-wide viewport, two go in each row.
        if (x > 0 && x + size.width() > viewport()->width()) {
            x = 0;
            ++row;
        }
        w->move(x, viewport()->height() - (row + 1) * size.height());
        x += size.width();
    }
}

void CMdiClient::AddProgramWindow(QMdiSubWindow* window)
{
    addSubWindow(window);
    // The new window's index in the list picks its cascade position, so each added window steps
    // further down and right until the cascade wraps.
    window->setGeometry(CascadeGeometry(viewport()->size(), CascadeStep(),
                                        int(subWindowList().size()) - 1));
}

int CMdiClient::CascadeStep() const
{
    QStyleOptionTitleBar title;
    title.titleBarFlags = Qt::SubWindow;
    // One step is a sub-window's title bar height plus its frame width, so each cascaded window
    // leaves the title bar of the one behind it visible.
    return style()->pixelMetric(QStyle::PM_TitleBarHeight, &title) +
           style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
}

QRect CMdiClient::CascadeGeometry(QSize area, int step, int n)
{
    // As many steps as fit three times in the height, then from the corner again.
    const int steps = step > 0 ? area.height() / (3 * step) : 0;
    // There are steps + 1 positions before wrapping: area height 600 and step 25 give steps 8,
    // offsets 0 to 200 for n 0 to 8, and n 9 back at 0. Every window has the area less the whole
    // run of steps as its size, so the last position ends at the area's edge (200 + 400 = 600). A
    // step of zero or less gives one position filling the area.
    const int offset = step * (n % (steps + 1));
    return QRect(offset, offset, area.width() - steps * step, area.height() - steps * step);
}

void CMdiClient::Cascade()
{
    std::vector<QMdiSubWindow*> windows;
    bool icons = false;
    // The topmost window takes the last and furthest offset, so it stays in front of the cascade.
    for (QMdiSubWindow* w : subWindowList(QMdiArea::StackingOrder)) {  // bottom to top
        if (!w->isVisible())
            continue;
        if (w->isMinimized()) {
            icons = true;
            continue;
        }
        // Maximised or shaded windows are restored first so the new geometry applies to a normal
        // window.
        if (w->isMaximized() || w->isShaded())
            w->showNormal();
        windows.push_back(w);
    }
    QSize area = viewport()->size();
    // With minimised icons present, the cascade leaves one icon height free at the bottom, taken
    // from the first minimised window found.
    if (icons) {
        for (QMdiSubWindow* w : subWindowList())
            if (w->isMinimized()) {
                area.rheight() -= w->height();
                break;
            }
    }
    const int step = CascadeStep();
    for (size_t i = 0; i < windows.size(); ++i)
        windows[i]->setGeometry(CascadeGeometry(area, step, int(i)));
}

void CMdiClient::paintEvent(QPaintEvent* event)
{
    // The bitmap goes over what QMdiArea has already painted, and onto the viewport rather than
    // the area widget.
    QMdiArea::paintEvent(event);
    if (m_bitmap.isNull())
        return;
    QPainter p(viewport());
    p.drawPixmap(BackgroundOrigin(viewport()->size(), m_bitmap.size()), m_bitmap);
}

// ---- main frame ----

CMainFrame::CMainFrame()
{
    DebugTrace("CMainFrame Konstruktor\n");
    DebugTrace("CMainFrame::PreCreateWindow\n");
    DebugTrace("CMainFrame::OnCreate\n");
    setObjectName("MainFrame");
    setWindowTitle(QString::fromLatin1(LoadStringId(128)));
    setWindowIcon(LoadIconResource(128));
    m_pMdi = new CMdiClient(this);
    setCentralWidget(m_pMdi);

    statusBar()->setObjectName("59393");
    m_pCap = new QLabel("CAP");
    m_pNum = new QLabel("NUM");
    m_pScrl = new QLabel("SCRL");
    for (QLabel* pane : {m_pCap, m_pNum, m_pScrl}) {
        pane->setAlignment(Qt::AlignCenter);
        // Each pane gets the same minimum width, the advance of "SCRL" plus 10 pixels.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance("SCRL") + 10);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        // A pane starts greyed out and is enabled only while its lock is reported on; where the
        // states cannot be read it stays greyed.
        pane->setEnabled(false);
        statusBar()->addPermanentWidget(pane);
    }
    // CLockIndicators calls this from its own constructor, so the three panes must already exist
    // here.
    m_pLocks = std::make_unique<CLockIndicators>([this](const LockStates& locks) {
        m_pCap->setEnabled(locks.caps);
        m_pNum->setEnabled(locks.num);
        m_pScrl->setEnabled(locks.scroll);
    });
    statusBar()->showMessage(QString::fromLatin1(LoadStringId(57345)));

    BuildMenus();
    BuildAccelerators();
    // The menu bar is still empty, so the early return in SetProgramMenu cannot skip this first
    // fill.
    SetProgramMenu(false);
}

CMainFrame::~CMainFrame()
{
    DebugTrace("CMainFrame Destruktor\n");
}

QAction* CMainFrame::MakeAction(int id, const QString& text)
{
    // An id seen before returns the existing action and ignores the new text, so the first menu
    // built decides that item's text in both sets.
    QAction* action = m_actions.value(id);
    if (!action) {
        action = new QAction(text, this);
        action->setObjectName(QString::number(id));
        action->setStatusTip(CommandPrompt(id));
        connect(action, &QAction::triggered, this, [this, id] {
            if (onCommand)
                onCommand(id);
        });
        m_actions.insert(id, action);
    }
    return action;
}

QMenu* CMainFrame::MakeMenu(const QString& title)
{
    auto* menu = new QMenu(title, this);
    // Every menu refreshes all action states just before it opens.
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateMenuStates);
    return menu;
}

void CMainFrame::BuildMenus()
{
    // Menu 128: no program window open.
    QMenu* program = MakeMenu("&Program");
    program->addAction(MakeAction(ID_FILE_NEW, "&New\tCtrl+N"));
    program->addAction(MakeAction(ID_FILE_OPEN, "&Open...\tCtrl+O"));
    program->addSeparator();
    // The placeholder is not in m_actions: FillRecentFiles finds it by object name, and it gets no
    // command and no state update.
    QAction* last = new QAction("Last File", program);
    last->setObjectName(QString::number(ID_FILE_MRU_FIRST));
    last->setStatusTip(CommandPrompt(ID_FILE_MRU_FIRST));
    program->addAction(last);
    program->addSeparator();
    program->addAction(MakeAction(ID_APP_EXIT, "&Exit"));
    m_pProgram128 = program;
    connect(program, &QMenu::aboutToShow, this, [this] { FillRecentFiles(m_pProgram128, "Last File"); });

    QMenu* controller = MakeMenu("&Controller");
    controller->addAction(MakeAction(ID_UPDATE_CONFIG, "&Update current Configuration"));
    controller->addAction(MakeAction(ID_AUTO_SETUP, "Auto &Setup"));

    auto delayMenu = [this](const QString& msText) {
        QMenu* delay = MakeMenu("&Delay Mode");
        // The two menus spell Milliseconds differently; both items run the same command.
        QAction* ms;
        // The first call creates the shared action; the second builds a separate one for its own
        // spelling, kept in m_duplicates so UpdateMenuStates still gives it the state of
        // ID_DELAY_MS.
        if (!m_actions.contains(ID_DELAY_MS)) {
            ms = MakeAction(ID_DELAY_MS, msText);
        } else {
            ms = new QAction(msText, this);
            ms->setObjectName(QString::number(ID_DELAY_MS));
            ms->setStatusTip(CommandPrompt(ID_DELAY_MS));
            connect(ms, &QAction::triggered, this, [this] {
                if (onCommand)
                    onCommand(ID_DELAY_MS);
            });
            m_duplicates.push_back({ID_DELAY_MS, ms});
        }
        delay->addAction(ms);
        delay->addAction(MakeAction(ID_DELAY_METER, "&Meter"));
        delay->addAction(MakeAction(ID_DELAY_FEET, "&Feet"));
        return delay;
    };

    QMenu* options = MakeMenu("&Options");
    options->addAction(MakeAction(ID_ONLINE, "&Online"));
    options->addAction(MakeAction(ID_RESCAN_DONGLE, "Res&can Dongle"));
    options->addSeparator();
    options->addAction(MakeAction(ID_AUTO_SEND, "Auto &Send"));
    options->addSeparator();
    options->addMenu(delayMenu("Milli&seconds"));

    QMenu* tools = MakeMenu("&Tools");
    tools->addAction(MakeAction(ID_ADD_EQUIPMENT, "Add &Equipment..."));

    QMenu* window = MakeMenu("&Window");
    window->addAction(MakeAction(ID_LIMITER_WINDOW, "&Limiter Window"));
    window->addAction(MakeAction(ID_LIMITER_ON_TOP, "Limiter Window always on &top"));

    QMenu* help = MakeMenu("&?");
    help->addAction(MakeAction(ID_MANUAL, "Fennick &Manual\tF1"));
    help->addAction(MakeAction(ID_APP_ABOUT, "Inf&o / About..."));
    m_menu128 = {program, controller, options, tools, window, help};

    // Menu 129: a program window open.
    program = MakeMenu("&Program");
    program->addAction(MakeAction(ID_FILE_NEW, "&New\tCtrl+N"));
    program->addAction(MakeAction(ID_FILE_OPEN, "&Open...\tCtrl+O"));
    program->addAction(MakeAction(ID_FILE_SAVE, "&Save\tCtrl+S"));
    program->addAction(MakeAction(ID_FILE_SAVE_AS, "Save &as..."));
    program->addAction(MakeAction(ID_FILE_CLOSE, "&Close"));
    program->addSeparator();
    QAction* recent = new QAction("Recent File", program);
    recent->setObjectName(QString::number(ID_FILE_MRU_FIRST));
    recent->setStatusTip(CommandPrompt(ID_FILE_MRU_FIRST));
    program->addAction(recent);
    program->addSeparator();
    program->addAction(MakeAction(ID_APP_EXIT, "&Exit"));
    m_pProgram129 = program;
    connect(program, &QMenu::aboutToShow, this, [this] { FillRecentFiles(m_pProgram129, "Recent File"); });

    controller = MakeMenu("&Controller");
    controller->addAction(MakeAction(ID_UPDATE_CONFIG, "&Update current Configuration"));
    controller->addSeparator();
    controller->addAction(MakeAction(ID_LOAD_CONT_VALUES, "&Load Controller Values to PC"));

    QMenu* group = MakeMenu("&Group");
    group->addAction(MakeAction(ID_GROUP_ADD, "&Add"));
    group->addAction(MakeAction(ID_GROUP_DELETE, "&Delete"));
    group->addSeparator();
    group->addAction(MakeAction(ID_GROUP_LOCK, "&Lock"));

    options = MakeMenu("&Options");
    options->addAction(MakeAction(ID_ONLINE, "&Online"));
    options->addAction(MakeAction(ID_RESCAN_DONGLE, "Res&can Dongle"));
    options->addSeparator();
    options->addAction(MakeAction(ID_AUTO_SEND, "Auto &Send"));
    options->addSeparator();
    options->addMenu(delayMenu("&Milli&seconds"));
    QMenu* background = MakeMenu("&Background");
    background->addAction(MakeAction(ID_WALL_BLUE, "&Blue (Pelmora)"));
    background->addAction(MakeAction(ID_WALL_GREEN, "&Green (Drovana)"));
    background->addAction(MakeAction(ID_WALL_GREY_SMALL, "Grey (&small)"));
    background->addAction(MakeAction(ID_WALL_GREY_MEDIUM, "Grey (&medium)"));
    background->addAction(MakeAction(ID_WALL_GREY_LARGE, "Grey (&large)"));
    options->addMenu(background);

    tools = MakeMenu("&Tools");
    tools->addAction(MakeAction(ID_ADD_EQUIPMENT, "Add &Equipment..."));
    tools->addAction(MakeAction(ID_RELOAD_EQUIPMENT, "&Reload Equipment..."));

    window = MakeMenu("&Window");
    window->addAction(MakeAction(ID_LIMITER_WINDOW, "&Limiter Window"));
    window->addAction(MakeAction(ID_LIMITER_ON_TOP, "Limiter Window always on &top"));
    window->addAction(MakeAction(ID_SHOW_ALL, "Show &all controllers"));
    window->addSeparator();
    window->addAction(MakeAction(ID_WINDOW_CASCADE, "&Cascade"));
    window->addAction(MakeAction(ID_WINDOW_TILE, "&Tile"));
    window->addAction(MakeAction(ID_WINDOW_ARRANGE, "&Arrange Icons"));
    m_pWindow129 = window;
    connect(window, &QMenu::aboutToShow, this, [this] { FillWindowList(m_pWindow129); });

    help = MakeMenu("&?");
    help->addAction(MakeAction(ID_MANUAL, "Fennick &Manual\tF1"));
    help->addAction(MakeAction(ID_APP_ABOUT, "Inf&o / About..."));
    m_menu129 = {program, controller, group, options, tools, window, help};

    // Copy and insert program: commands without a menu item.
    MakeAction(ID_COPY_PROGRAM, "Copy program");
    // They join m_actions, so they get state updates and can be triggered from code, though no
    // menu shows them.
    MakeAction(ID_INSERT_PROGRAM, "Insert program");
}

void CMainFrame::BuildAccelerators()
{
    struct Accel {
        QList<QKeySequence> keys;
        int id;
    };
    const Accel table[] = {
        {{QKeySequence(Qt::CTRL | Qt::Key_N)}, ID_FILE_NEW},
        {{QKeySequence(Qt::CTRL | Qt::Key_L)}, ID_FILE_OPEN},
        {{QKeySequence(Qt::CTRL | Qt::Key_S)}, ID_FILE_SAVE},
        {{QKeySequence(Qt::Key_F1)}, ID_HELP},
        {{QKeySequence(Qt::CTRL | Qt::Key_F1)}, ID_HELP_INDEX},
        {{QKeySequence(Qt::SHIFT | Qt::Key_F1)}, ID_HELP_USING},
        // X servers and Wayland desktops take Ctrl+Alt+F12 for a switch to virtual console
        // 12, so the program never sees it there: Ctrl+Shift+F12 reaches it as well.
        {{QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F12),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12)},
         ID_SUB_CONFIG},
    };
    for (const Accel& a : table) {
        // Accelerators are separate actions added to the frame, so each key works whichever menu
        // set is shown.
        auto* accel = new QAction(this);
        accel->setObjectName("accel" + QString::number(a.id));
        accel->setShortcuts(a.keys);
        // Also while another window of the program is active (the limiter window); never
        // while a modal dialog or a box blocks the frame.
        accel->setShortcutContext(Qt::ApplicationShortcut);
        const int id = a.id;
        connect(accel, &QAction::triggered, this, [this, id] {
            if (onCommand)
                onCommand(id);
        });
        addAction(accel);
    }
}

void CMainFrame::SetProgramMenu(bool programOpen)
{
    // Rebuilding is skipped only when the requested set is already on the menu bar.
    if (programOpen == m_bProgramMenu && !menuBar()->actions().isEmpty())
        return;
    m_bProgramMenu = programOpen;
    // Clearing removes the menus from the bar, but the QMenu objects stay children of the frame
    // and are reused on the next switch.
    menuBar()->clear();
    for (QMenu* menu : programOpen ? m_menu129 : m_menu128)
        menuBar()->addMenu(menu);
    UpdateMenuStates();
}

QStringList CMainFrame::MenuTitles() const
{
    QStringList titles;
    // Both queries read the set currently shown; MenuItems lists a separator as an empty string
    // and lists the items of every menu whose title matches.
    for (QMenu* menu : m_bProgramMenu ? m_menu129 : m_menu128)
        titles << menu->title();
    return titles;
}

QStringList CMainFrame::MenuItems(const QString& title) const
{
    QStringList items;
    for (QMenu* menu : m_bProgramMenu ? m_menu129 : m_menu128) {
        if (menu->title() != title)
            continue;
        for (QAction* a : menu->actions())
            items << (a->isSeparator() ? QString() : a->text());
    }
    return items;
}

void CMainFrame::ApplyState(QAction* action, const MenuItemState& s)
{
    action->setEnabled(s.enabled);
    // A cleared check shows no mark at all, as the menus of this program always did.
    action->setCheckable(s.checkable && s.checked);
    action->setChecked(s.checkable && s.checked);
}

void CMainFrame::UpdateMenuStates()
{
    if (!onUpdateState)
        return;
    // Every id in m_actions is queried, whether or not its menu is on the bar.
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
        ApplyState(it.value(), onUpdateState(it.key()));
    }
    for (const auto& [id, action] : m_duplicates)
        ApplyState(action, onUpdateState(id));
}

void CMainFrame::SetRecentFiles(const std::vector<std::string>& files)
{
    // The list is only stored; a program menu picks it up the next time it opens.
    m_recentFiles = files;
}

void CMainFrame::FillRecentFiles(QMenu* menu, const QString& placeholder)
{
    // The entries of the last fill are deleted first, so each opening rebuilds the list; one list
    // serves both program menus.
    for (QAction* a : m_recentActions)
        delete a;
    m_recentActions.clear();
    QAction* holder = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == QString::number(ID_FILE_MRU_FIRST))
            holder = a;
    if (!holder)
        return;
    holder->setText(placeholder);
    // The placeholder shows only when there are no recent files, and is disabled so it cannot be
    // chosen.
    holder->setVisible(m_recentFiles.empty());
    holder->setEnabled(false);
    const std::vector<QString> texts = RecentFileTexts(m_recentFiles, PathOf(QDir::currentPath()));
    for (size_t i = 0; i < m_recentFiles.size(); ++i) {
        // Entry i gets command ID_FILE_MRU_FIRST + i and the number i + 1: the third file shows as
        // "&3" and sends ID_FILE_MRU_FIRST + 2.
        const int id = ID_FILE_MRU_FIRST + int(i);
        const QString name = MenuText(texts[i]);
        auto* a = new QAction(QString("&%1 %2").arg(i + 1).arg(name), menu);
        a->setObjectName(QString::number(id));
        a->setStatusTip(CommandPrompt(id));
        connect(a, &QAction::triggered, this, [this, id] {
            if (onCommand)
                onCommand(id);
        });
        // Each entry goes in just before the placeholder, so the entries keep their order above
        // it.
        menu->insertAction(holder, a);
        m_recentActions.push_back(a);
    }
}

void CMainFrame::FillWindowList(QMenu* menu)
{
    for (QAction* a : m_windowActions)
        delete a;
    m_windowActions.clear();
    const QList<QMdiSubWindow*> windows = m_pMdi->subWindowList();
    if (windows.isEmpty())
        return;
    // The separator is tracked with the entries so the next fill removes it too.
    m_windowActions.push_back(menu->addSeparator());
    int i = 1;
    for (QMdiSubWindow* w : windows) {
        const auto* child = qobject_cast<CChildFrame*>(w);
        const QString title = child ? child->Title() : w->windowTitle();
        auto* a = menu->addAction(QString("&%1 %2").arg(i++).arg(MenuText(title)));
        a->setCheckable(true);
        // Only the active window is checked; choosing an item activates its window directly, not
        // through onCommand.
        a->setChecked(w == m_pMdi->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, w] { m_pMdi->setActiveSubWindow(w); });
        m_windowActions.push_back(a);
    }
}

bool CMainFrame::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        // An item shows its prompt, an item without one an empty pane; the idle prompt comes
        // back when the menu closes.
        auto* tip = static_cast<QStatusTipEvent*>(event);
        // Returning true below keeps QMainWindow from handling the tip itself. An empty tip
        // outside a menu brings the idle prompt back, while inside a menu it leaves the pane
        // empty.
        const bool menuOpen = qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
        // The idlePrompt callback, when set, supplies the idle text; otherwise it is the same
        // string resource the constructor shows.
        const std::string idle = idlePrompt ? idlePrompt() : LoadStringId(57345);
        statusBar()->showMessage(tip->tip().isEmpty() && !menuOpen ? UiText(idle) : tip->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Without an onCloseRequested callback the frame always closes; a callback that returns false
    // keeps it open.
    if (onCloseRequested && !onCloseRequested()) {
        event->ignore();
        return;
    }
    event->accept();
}

