#pragma once
#include <QHash>
#include <QMainWindow>
#include <QMdiArea>
#include <QPixmap>
#include <functional>
#include <memory>
#include <vector>

class CLockIndicators;
class QAction;
class QLabel;
class QMenu;

// The MDI client: paints bitmap 159 centred over its empty area.
class CMdiClient : public QMdiArea {
    Q_OBJECT
public:
    explicit CMdiClient(QWidget* parent = nullptr);
    void SetBackground(const QPixmap& bitmap) { m_bitmap = bitmap; viewport()->update(); }
    // Where the bitmap goes: left + (width - bw) / 2, top + (height - bh) / 2, truncated.
    static QPoint BackgroundOrigin(QSize client, QSize bitmap);
    // Lines the minimised program windows up along the bottom, left to right.
    void ArrangeIcons();
    // Adds a program window; restored from maximised it has the size and place of the
    // next window of a cascade.
    void AddProgramWindow(QMdiSubWindow* window);
    // Overlaps the program windows that are not minimised (maximised ones are restored)
    // from the top left corner, each one step lower and to the right of the one below it,
    // the topmost last; after as many steps as fit in a third of the height it starts at
    // the corner again. Every window is as large as the area less those steps, above the
    // row of minimised windows.
    void Cascade();
    // The n-th window's place and size in a cascade over `area` with steps of `step` pixels.
    static QRect CascadeGeometry(QSize area, int step, int n);
    // One step of a cascade: a title bar and the frame above it.
    int CascadeStep() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_bitmap;
};

// Every command the menus and accelerators reach, by its id.
enum : int {
    ID_GROUP_ADD = 32771,
    ID_GROUP_DELETE = 32772,
    ID_AUTO_SEND = 32774,
    ID_DELAY_MS = 32775,
    ID_DELAY_METER = 32776,
    ID_DELAY_FEET = 32777,
    ID_UPDATE_CONFIG = 32778,
    ID_LOAD_CONT_VALUES = 32779,
    ID_COPY_PROGRAM = 32784,
    ID_INSERT_PROGRAM = 32785,
    ID_ADD_EQUIPMENT = 32787,
    ID_RELOAD_EQUIPMENT = 32788,
    ID_SUB_CONFIG = 32789,
    ID_GROUP_LOCK = 32790,
    ID_ONLINE = 32791,
    ID_AUTO_SETUP = 32792,
    ID_LIMITER_WINDOW = 32795,
    ID_MANUAL = 32796,
    ID_RESCAN_DONGLE = 32797,
    ID_SHOW_ALL = 32798,
    ID_WALL_BLUE = 32800,
    ID_WALL_GREEN = 32801,
    ID_WALL_GREY_SMALL = 32802,
    ID_WALL_GREY_MEDIUM = 32803,
    ID_WALL_GREY_LARGE = 32804,
    ID_LIMITER_ON_TOP = 32805,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_MRU_FIRST = 57616,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE = 57651,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57667,
    ID_HELP_USING = 57669,
    ID_HELP = 57670,
};

// The state one update handler gives its item.
struct MenuItemState {
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
};

// The main frame: menus 128 (no program open) and 129 (a program open), accelerator table
// 128, the status bar with the message pane and CAP, NUM, SCRL (each shows its text while its
// lock is on and is grey while it is off), the MDI client, and the quit question.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    CMdiClient* MdiClient() const { return m_pMdi; }
    // The action of a command id (one per id, shared by both menus); null for none.
    QAction* Action(int id) const { return m_actions.value(id); }
    // The current menu's top-level titles and, for a title, its items' texts ("" = separator).
    QStringList MenuTitles() const;
    QStringList MenuItems(const QString& title) const;
    // Shows menu 129 while a program window is open, else menu 128.
    void SetProgramMenu(bool programOpen);
    bool IsProgramMenu() const { return m_bProgramMenu; }
    // Runs every update handler over the actions.
    void UpdateMenuStates();
    // Recent files shown in the Program menu.
    void SetRecentFiles(const std::vector<std::string>& files);

    std::function<void(int)> onCommand;               // a menu item or accelerator chosen
    std::function<MenuItemState(int)> onUpdateState;  // the update handler of an item
    std::function<bool()> onCloseRequested;           // true: the frame may close
    std::function<std::string()> idlePrompt;          // the status bar's idle text ("Ready.")

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QAction* MakeAction(int id, const QString& text);
    QMenu* MakeMenu(const QString& title);
    void BuildMenus();
    void BuildAccelerators();
    static void ApplyState(QAction* action, const MenuItemState& s);
    void FillRecentFiles(QMenu* menu, const QString& placeholder);
    void FillWindowList(QMenu* menu);

    CMdiClient* m_pMdi;
    QHash<int, QAction*> m_actions;
    std::vector<std::pair<int, QAction*>> m_duplicates;  // second items of one command
    std::vector<QMenu*> m_menu128;
    std::vector<QMenu*> m_menu129;
    QMenu* m_pProgram128 = nullptr;
    QMenu* m_pProgram129 = nullptr;
    QMenu* m_pWindow129 = nullptr;
    std::vector<QAction*> m_recentActions;
    std::vector<QAction*> m_windowActions;
    std::vector<std::string> m_recentFiles;
    QLabel* m_pCap = nullptr;
    QLabel* m_pNum = nullptr;
    QLabel* m_pScrl = nullptr;
    std::unique_ptr<CLockIndicators> m_pLocks;
    bool m_bProgramMenu = false;
};

// The status-bar prompt of a command: its string's text up to the first line feed.
QString CommandPrompt(int id);
