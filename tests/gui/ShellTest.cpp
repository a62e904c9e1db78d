/*
 * Drives a started shell through its commands, dialogs, start and shut-down, and checks the Qt
 * services that show its boxes, wait box, status text, title-bar hints and file URLs. Most tests
 * build a ShellFixture: it points the runtime and program folder variables at a private temporary
 * folder, gives the shell an empty port table and scripted file dialogs, and starts it, so the
 * program runs offline. Tests read the boxes and queue their answers through the fake UI services.
 * Tests on the real QtUiServices answer modal boxes through BoxAnswerer, whose zero-interval timer
 * runs inside each box's own event loop. A closed program window leaves Children() only after its
 * deferred deletion has been sent.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMouseEvent>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <deque>

#include <sys/stat.h>

#include "ShellFixture.h"
#include "StartedShell.h"
#include "dialogs/DialogCont.h"
#include "dialogs/DialogEquipment.h"
#include "dialogs/DialogGraf.h"
#include "dialogs/DialogGruppe.h"
#include "dialogs/DialogNeuesProgramm.h"
#include "document/FennickDoc.h"
#include "link/Serial.h"
#include "shell/AboutDlg.h"
#include "shell/ChildFrame.h"
#include "shell/Desktop.h"
#include "shell/DialogWait.h"
#include "shell/FennickShell.h"
#include "shell/FennickView.h"
#include "shell/Images.h"
#include "shell/LimiterWnd.h"
#include "shell/MainFrame.h"
#include "shell/MyHyperLink.h"
#include "shell/QtText.h"
#include "shell/QtUiServices.h"
#include "shell/SingleInstance.h"
#include "shell/TitleBar.h"

namespace {

// Answers every real message box with `button` as soon as the UI thread shows it, and keeps
// what the last one showed.
struct BoxAnswerer {
    // The text, caption, icon, text format and width of the last box answered; they keep these
    // defaults while no box has been seen.
    QTimer timer;
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    int width = 0;
    explicit BoxAnswerer(QMessageBox::StandardButton button)
    {
        // A zero-interval timer fires whenever an event loop runs out of other events, including
        // the loop QMessageBox runs while it is modal, so the box is found while the call that
        // opened it still waits.
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, button] {
            // Only a message box that is the active modal widget is read and clicked; other ticks
            // do nothing, so one answerer serves several boxes in turn.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                caption = box->windowTitle();
                icon = box->icon();
                format = box->textFormat();
                width = box->width();
                // The click ends the box's loop with that button, and the caller receives the
                // matching answer.
                box->button(button)->click();
            }
        });
        timer.start();
    }
};

// Hands out queued answers in order and records the folder each dialog was asked to start in; once
// the queue is empty the answer is an empty string, which the tests treat as a cancelled dialog.
struct ScriptedFileDialogs : IFileDialogs {
    std::deque<std::string> answers;
    std::vector<std::string> folders;
    std::string Next(const std::string& folder)
    {
        // The folder is recorded before the queue is checked, so a cancelled dialog still shows
        // where it would have started.
        folders.push_back(folder);
        if (answers.empty())
            return std::string();
        std::string a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string GetOpenFileName(QWidget*, const std::string& folder) override { return Next(folder); }
    // The third argument is ignored; both kinds of dialog draw from the same queue.
    std::string GetSaveFileName(QWidget*, const std::string& folder, const std::string&) override
    {
        return Next(folder);
    }
};

// A started program: no serial port, a private lock folder and program folder.
template <class Ui = FakeUiServices>
struct ShellFixtureOf {
    // The temporary folder holds the lock file, the Programs folder and every file the tests save.
    QTemporaryDir dir;
    FakeClock clock;
    MemorySettings settings;
    Ui ui;
    ScriptedFileDialogs files;
    // Declared last, so it is destroyed before the clock, settings, UI and file dialogs that were
    // handed to its constructor.
    std::unique_ptr<CFennickShell> shell;

    // With start false a test calls InitInstance itself, with a command line of its own.
    explicit ShellFixtureOf(bool start = true)
    {
        // The single-instance lock goes into this folder, so each fixture has its own lock, and a
        // second shell built while this fixture lives finds it held.
        setenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit().constData(), 1);
        // The program folder variable, with a trailing slash; the Programs folder made below is
        // where Save first starts and what the Programs setting records.
        setenv("FENNICK_HOME", (dir.path() + "/").toLocal8Bit().constData(), 1);
        QDir(dir.path()).mkdir("Programs");
        shell = std::make_unique<CFennickShell>(clock, settings, ui);
        // An empty port table makes the start find no COM port, show its message and run offline
        // in edit mode.
        shell->Serial().SetPortTable({});
        // Set before InitInstance, so any file dialog of the start is also scripted.
        shell->SetFileDialogs(&files);
        if (start) {
            EXPECT_TRUE(shell->InitInstance({}));
        }
    }
    ~ShellFixtureOf()
    {
        // The shell is destroyed while the program folder variable is still set, so its shut-down
        // sees the same folders as its start.
        shell.reset();
        unsetenv("FENNICK_HOME");
    }
    CFennickApp& App() { return shell->App(); }
    CMainFrame& Frame() { return *shell->MainFrame(); }
    // Path("") gives the Programs folder with a trailing slash, which tests use as a prefix.
    std::string Path(const char* name) { return (dir.path() + "/Programs/" + name).toStdString(); }
};
using ShellFixture = ShellFixtureOf<>;

// The items of the Program menu as it opens (the recent files filled in).
QStringList ProgramMenuItems(CMainFrame& frame)
{
    // Emitting aboutToShow runs what the menu does as it opens, which fills in the recent files;
    // without it MenuItems gives only the placeholder item, as the start-up menu's "Last File"
    // shows.
    for (QMenu* menu : frame.findChildren<QMenu*>())
        if (menu->title() == "&Program")
            emit menu->aboutToShow();
    return frame.MenuItems("&Program");
}

// The recent-file items of the Program menu: "&1 ...", "&2 ...".
QStringList RecentFileItems(CMainFrame& frame)
{
    QStringList items;
    // An item counts only if it starts with '&', a digit and a space: "&1 /x/p.fnk" counts,
    // "&New\tCtrl+N" and separators ("") do not.
    for (const QString& item : ProgramMenuItems(frame))
        if (item.size() > 2 && item[0] == '&' && item[1].isDigit() && item[2] == ' ')
            items << item;
    return items;
}

} // namespace

TEST(Shell, StartsOfflineMaximisedWithTitleStatusAndMenu128)
{
    // With no ports at all the start must end offline, maximised, showing all controllers and with
    // the start-up menu.
    ShellFixture f;
    EXPECT_EQ(f.Frame().windowTitle(), "Fennick");
    EXPECT_TRUE(f.Frame().isMaximized());
    EXPECT_EQ(f.App().IsOnline(), 0);
    EXPECT_EQ(f.App().m_bShowPresentOnly, 0);
    // No COM port: 61235, then the edit-mode wait box.
    ASSERT_FALSE(f.ui.BoxTexts().empty());
    // Only the first 34 characters are compared, exactly the length of the expected prefix.
    EXPECT_EQ(f.ui.BoxTexts()[0].substr(0, 34), "This computer has no available COM");
    EXPECT_EQ(f.ui.WaitBoxes().back(), "Could not locate Tarvon Dongle.\n\nRunnig in Edit mode.");
    // Both wait boxes of the start are gone again once InitInstance has returned.
    EXPECT_FALSE(f.ui.WaitBoxShown());
    EXPECT_EQ(f.Frame().MenuTitles(),
              (QStringList{"&Program", "&Controller", "&Options", "&Tools", "&Window", "&?"}));
    // Without a program open the Program menu has no Save, Save as or Close, and the recent-file
    // placeholder sits between two separators.
    EXPECT_EQ(f.Frame().MenuItems("&Program"),
              (QStringList{"&New\tCtrl+N", "&Open...\tCtrl+O", "", "Last File", "", "&Exit"}));
    // The indicator panes are found as labels among the status bar's children; their order is not
    // checked.
    QList<QLabel*> panes = f.Frame().statusBar()->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* l : panes)
        texts << l->text();
    EXPECT_TRUE(texts.contains("CAP") && texts.contains("NUM") && texts.contains("SCRL"));
    // Saved for a look by eye only; nothing compares the image.
    SaveShot(f.Frame().grab().toImage(), "mainframe");
}

TEST(Shell, MenuPromptsAreTheFirstLineOfTheirStrings)
{
    ShellFixture f;
    // Each tip is expected to be the first line of the command's string; the grey large wallpaper
    // command must have an empty tip.
    EXPECT_EQ(f.Frame().Action(ID_FILE_NEW)->statusTip(), "Creates a new Program.");
    EXPECT_EQ(f.Frame().Action(ID_LIMITER_WINDOW)->statusTip(), "Shows or hides the limiter window.");
    EXPECT_EQ(f.Frame().Action(ID_WALL_GREY_LARGE)->statusTip(), "");
    EXPECT_EQ(f.Frame().Action(ID_INSERT_PROGRAM)->statusTip(), "Inserts copied values to active program.");
}

TEST(Shell, MenuItemPromptInTheStatusBarWhileTheMenuIsOpen)
{
    ShellFixture f;
    // A program is opened first, so that the program menu, which holds the wallpaper submenu, is
    // in place.
    f.shell->OnFileNew();
    // The first widget the action was added to is taken as the submenu; value(0) on an empty list
    // gives null, which the assertion catches.
    auto* background = qobject_cast<QMenu*>(f.Frame().Action(ID_WALL_GREY_LARGE)->associatedObjects().value(0));
    ASSERT_NE(background, nullptr);
    background->popup(QPoint(100, 100));
    // A popup is mapped by the window system some time after the request; hovering only shows
    // prompts in a shown menu.
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activePopupWidget() == background; }));
    const struct {
        int id;
        QString prompt;
    } items[] = {{ID_WALL_BLUE, CommandPrompt(ID_WALL_BLUE)}, {ID_WALL_GREY_LARGE, ""}};
    for (const auto& item : items) {
        // Making an action active emits its hovered signal, as a mouse over it does, and the frame
        // turns that into the status message.
        background->setActiveAction(f.Frame().Action(item.id));
        EXPECT_EQ(f.Frame().statusBar()->currentMessage(), item.prompt) << item.id;
    }
    background->close();
    // Lets the menu's close reach the frame, which puts "Ready." back.
    QApplication::processEvents();
    EXPECT_EQ(f.Frame().statusBar()->currentMessage(), "Ready.");
}

TEST(Shell, MenuStatesOfflineAndOnline)
{
    ShellFixture f;
    CMainFrame& m = f.Frame();
    // The states come from UpdateMenuStates, not from the flags directly, so it runs again after
    // every change below.
    m.UpdateMenuStates();
    for (int id : {ID_LIMITER_WINDOW, ID_LIMITER_ON_TOP, ID_SHOW_ALL, ID_AUTO_SETUP, ID_UPDATE_CONFIG,
                   ID_ONLINE, ID_INSERT_PROGRAM})
        EXPECT_FALSE(m.Action(id)->isEnabled()) << id;
    EXPECT_TRUE(m.Action(ID_RESCAN_DONGLE)->isEnabled());
    // The settings are empty here, as on a first start.
    EXPECT_TRUE(m.Action(ID_AUTO_SEND)->isChecked());      // first start: Auto Send on
    EXPECT_TRUE(m.Action(ID_DELAY_METER)->isChecked());
    EXPECT_TRUE(m.Action(ID_WALL_BLUE)->isChecked());
    EXPECT_TRUE(m.Action(ID_SHOW_ALL)->isChecked());

    f.App().m_bDongleFound = 1;
    f.App().m_bOnline = 1;
    f.App().m_bShowPresentOnly = 1;
    m.UpdateMenuStates();
    for (int id : {ID_LIMITER_WINDOW, ID_LIMITER_ON_TOP, ID_SHOW_ALL, ID_AUTO_SETUP, ID_UPDATE_CONFIG,
                   ID_ONLINE})
        EXPECT_TRUE(m.Action(id)->isEnabled()) << id;
    // Rescan is enabled offline and disabled once the adapter is found and the program is online.
    EXPECT_FALSE(m.Action(ID_RESCAN_DONGLE)->isEnabled());
    EXPECT_TRUE(m.Action(ID_ONLINE)->isChecked());
    // The Show all item is unchecked while only the present controllers are shown.
    EXPECT_FALSE(m.Action(ID_SHOW_ALL)->isChecked());
    // Set back so that the shut-down finds nothing online.
    f.App().m_bOnline = 0;  // nothing to disconnect at exit
}

TEST(Shell, SettingsCommandsToggleAndUpdateTheView)
{
    ShellFixture f;
    CChildFrame* child = f.shell->OnFileNew();
    ASSERT_NE(child, nullptr);
    // Delay in feet gives mode 1, delay in ms mode 2; Auto Send toggles from its first-start value
    // on to 0, Group Lock from 0 to 1.
    f.shell->OnCommand(ID_DELAY_FEET);
    EXPECT_EQ(f.App().m_nDelayMode, 1);
    f.shell->OnCommand(ID_DELAY_MS);
    EXPECT_EQ(f.App().m_nDelayMode, 2);
    f.shell->OnCommand(ID_AUTO_SEND);
    EXPECT_EQ(f.App().m_bAutoSend, 0);
    f.shell->OnCommand(ID_GROUP_LOCK);
    EXPECT_EQ(f.App().m_bGroupLock, 1);
    // Grabbing renders the viewport, so the wallpaper command below meets a view that has already
    // painted once.
    child->View()->viewport()->grab();
    f.shell->OnCommand(ID_WALL_GREY_SMALL);
    EXPECT_EQ(f.App().m_nWallpaper, 161);
    // The wallpaper command must reach the open view too, not only the setting.
    EXPECT_EQ(child->View()->BackgroundMode(), 2);
    f.shell->OnCommand(ID_SHOW_ALL);
    EXPECT_EQ(f.App().m_bShowPresentOnly, 1);
    f.shell->OnCommand(ID_LIMITER_ON_TOP);  // window never created: only the setting flips
    EXPECT_EQ(f.App().m_bLimiterOnTop, 0);
    // The limiter window was never placed, so the on-top command must not place or show it.
    EXPECT_FALSE(f.shell->LimiterWnd()->IsPlaced());
}

TEST(Shell, NewSaveOpenRoundTripThroughTheCommands)
{
    ShellFixture f;
    // Through the command the new child is reached by ActiveChild, since OnCommand does not return
    // it.
    f.shell->OnCommand(ID_FILE_NEW);
    CChildFrame* child = f.shell->ActiveChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Title(), "Program1");
    EXPECT_EQ(f.Frame().windowTitle(), "Fennick - [Program1]");
    // With a program open the frame uses the program menu, which has Save and Close.
    EXPECT_TRUE(f.Frame().IsProgramMenu());
    EXPECT_EQ(f.App().m_pActiveDoc, &child->Document());
    // A group and a named controller 3 let the reopened file be told apart from a new program.
    child->Document().OnGroupAdd();
    child->Document().m_Cont[3].name = "Stage left";

    f.files.answers.push_back(f.Path("Show1"));  // typed without extension
    // A program that was never saved asks for a name, as Save as does.
    f.shell->OnCommand(ID_FILE_SAVE);
    EXPECT_EQ(f.files.folders.back(), f.dir.path().toStdString() + "/Programs");
    // The name typed without an extension is saved with ".fnk" added.
    ASSERT_TRUE(QFile::exists(QString::fromStdString(f.Path("Show1.fnk"))));
    EXPECT_EQ(child->Title(), "Show1.fnk");
    EXPECT_FALSE(child->Document().IsModified());

    f.shell->OnCommand(ID_FILE_CLOSE);
    // The closed window is deleted later; its deferred deletion is sent here, outside a running
    // event loop, so that Children() no longer lists it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_TRUE(f.shell->Children().empty());
    EXPECT_FALSE(f.Frame().IsProgramMenu());
    EXPECT_EQ(f.App().m_pActiveDoc, nullptr);

    QDir(f.dir.path()).mkpath("Hall");
    // A copy in another folder, so that opening it shows where the programs folder setting
    // follows.
    QFile::copy(QString::fromStdString(f.Path("Show1.fnk")), f.dir.path() + "/Hall/Show2.fnk");
    f.files.answers.push_back(f.dir.path().toStdString() + "/Hall/Show2.fnk");
    f.shell->OnCommand(ID_FILE_OPEN);
    CChildFrame* opened = f.shell->ActiveChild();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->Document().GetContName(3), "Stage left");
    EXPECT_EQ(opened->Document().GetGrupCount(), 1);
    // Opening a file from another folder makes that folder the programs folder.
    EXPECT_EQ(f.App().m_strProgramsFolder, f.dir.path().toStdString() + "/Hall");
    // The opened file heads the recent-file list.
    EXPECT_EQ(f.shell->RecentFiles().Files().front(), f.dir.path().toStdString() + "/Hall/Show2.fnk");
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();  // scroll bars settle in queued steps
    SaveShot(f.Frame().grab().toImage(), "mainframe_program");
}

// The file dialogs start in a folder that exists: while the programs folder, the folder of a
// program's file or the Speakers folder is missing (never made, or removed), Open, Save as and
// Add Equipment's dialog start in the home folder; the programs folder setting stays.
TEST(Shell, FileDialogsStartInAFolderThatExists)
{
    ShellFixture f;
    const std::string d = f.dir.path().toStdString();
    // A home folder of the test's own, made and pointed to by HOME, so the fallback folder is
    // known; HOME is set back at the end.
    const std::string home = d + "/home";
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    const QByteArray oldHome = qgetenv("HOME");
    setenv("HOME", home.c_str(), 1);

    // A programs folder that does not exist: Open must start in home and leave the setting as it
    // is.
    f.App().m_strProgramsFolder = d + "/gone";
    f.shell->OnCommand(ID_FILE_OPEN);  // cancelled
    EXPECT_EQ(f.files.folders.back(), home);
    EXPECT_EQ(f.App().m_strProgramsFolder, d + "/gone");
    f.shell->OnCommand(ID_FILE_NEW);
    // Save of a new program is Save as; with no file and no programs folder it too starts in home.
    f.shell->OnCommand(ID_FILE_SAVE);  // a new program: Save as, cancelled
    EXPECT_EQ(f.files.folders.back(), home);

    // Saved into a folder that is removed afterwards, then Save as.
    ASSERT_EQ(::mkdir((d + "/Hall").c_str(), 0700), 0);
    f.files.answers.push_back(d + "/Hall/Show1.fnk");
    // The program still has no file and the programs folder is still missing, so the dialog starts
    // in home although Hall exists.
    f.shell->OnCommand(ID_FILE_SAVE_AS);
    EXPECT_EQ(f.files.folders.back(), home);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(d + "/Hall/Show1.fnk")));
    // Now the program has a file, so Save as starts in its folder.
    f.shell->OnCommand(ID_FILE_SAVE_AS);  // cancelled: starts in the file's folder
    EXPECT_EQ(f.files.folders.back(), d + "/Hall");
    ASSERT_TRUE(QDir(QString::fromStdString(d + "/Hall")).removeRecursively());
    // Once that folder is removed, Save as falls back to home again.
    f.shell->OnCommand(ID_FILE_SAVE_AS);
    EXPECT_EQ(f.files.folders.back(), home);

    // An existing programs folder is kept.
    f.App().m_strProgramsFolder = d + "/Programs";
    f.shell->OnCommand(ID_FILE_OPEN);
    EXPECT_EQ(f.files.folders.back(), d + "/Programs");

    // The program folder has no Speakers/ (FENNICK_HOME is the fixture's folder).
    EXPECT_EQ(SpeakerFilesFolder().toStdString(), home);
    ASSERT_EQ(::mkdir((d + "/Speakers").c_str(), 0700), 0);
    EXPECT_EQ(SpeakerFilesFolder().toStdString(), d + "/Speakers");
    setenv("HOME", oldHome.constData(), 1);
}

TEST(Shell, OpeningTheSameFileAgainActivatesItsWindow)
{
    ShellFixture f;
    CChildFrame* child = f.shell->OnFileNew();
    f.files.answers.push_back(f.Path("A.fnk"));
    // A saved program, so the path below names a file that is open in a window.
    ASSERT_TRUE(f.shell->SaveDocument(*child, true));
    // Opening the same path again returns the window that has it, and no second window is made.
    EXPECT_EQ(f.shell->OpenDocumentFile(f.Path("A.fnk")), child);
    EXPECT_EQ(f.shell->Children().size(), 1u);
}

// L/a is a link to R/sub: L/a/../p.fnk names R/p.fnk, as the kernel resolves it. The program
// opens that file, saves over it, records it in the recent-file list and finds its window
// again under another name of it; L/p.fnk stays as it was.
TEST(Shell, APathThroughALinkedFolderNamesTheFileTheKernelResolves)
{
    ShellFixture f;
    // The Programs folder with its trailing slash, used as a prefix below.
    const std::string dir = f.Path("");
    for (const char* folder : {"L", "R", "R/sub"})
        ASSERT_EQ(::mkdir((dir + folder).c_str(), 0700), 0);
    // L/a points at R/sub relative to L, so for the kernel L/a/.. is R/sub/.., which is R; only a
    // textual clean-up of the path would give L.
    ASSERT_EQ(::symlink("../R/sub", (dir + "L/a").c_str()), 0);
    // RL is a second name of the folder R, relative to the Programs folder.
    ASSERT_EQ(::symlink("R", (dir + "RL").c_str()), 0);
    // Each file names its controller 0 after its folder, so the content shows which file was
    // opened.
    for (const char* name : {"L", "R"}) {
        CFennickDoc doc(f.App());
        doc.LoadContDefault();
        doc.m_Cont[0].name = name;
        ASSERT_TRUE(doc.OnSaveDocument(dir + name + "/p.fnk"));
    }
    // Compares files by inode whatever path names them; 0 when stat fails, which matches no
    // existing file.
    const auto inode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t left = inode(dir + "L/p.fnk");
    const ino_t right = inode(dir + "R/p.fnk");

    CChildFrame* child = f.shell->OpenDocumentFile(dir + "L/a/../p.fnk");
    ASSERT_NE(child, nullptr);
    // Reading "R" shows the file was opened as the kernel resolves the path, not by cleaning up
    // its text.
    EXPECT_EQ(child->Document().GetContName(0), "R");
    // Path and recent entry are spelled differently from R/p.fnk, so they are compared by inode.
    EXPECT_EQ(inode(child->PathName()), right);
    EXPECT_EQ(inode(f.shell->RecentFiles().Files().front()), right);
    // Another name of the open file finds its window again.
    EXPECT_EQ(f.shell->OpenDocumentFile(dir + "RL/p.fnk"), child);  // RL is a link to R
    EXPECT_EQ(f.shell->Children().size(), 1u);

    child->Document().m_Cont[0].name = "saved";
    child->Document().SetModifiedFlag(true);
    // Save writes through the opened name onto the file in R.
    f.shell->OnCommand(ID_FILE_SAVE);
    EXPECT_FALSE(child->Document().IsModified());
    CFennickDoc inLeft(f.App()), inRight(f.App());
    ASSERT_TRUE(inLeft.OnOpenDocument(dir + "L/p.fnk"));
    ASSERT_TRUE(inRight.OnOpenDocument(dir + "R/p.fnk"));
    EXPECT_EQ(inLeft.GetContName(0), "L");
    EXPECT_EQ(inRight.GetContName(0), "saved");
    // L/p.fnk keeps its inode and content: the save neither replaced nor wrote it.
    EXPECT_EQ(inode(dir + "L/p.fnk"), left);

    // The recent-file list holds the file once, under the name it was opened by last, and
    // L/p.fnk and R/p.fnk read differently in the menu.
    f.shell->OnCommand(ID_FILE_CLOSE);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    // Opened by RL first and by L last; the list heads with the latest, and R's file is held once,
    // under RL.
    ASSERT_NE(f.shell->OpenDocumentFile(dir + "RL/p.fnk"), nullptr);
    ASSERT_NE(f.shell->OpenDocumentFile(dir + "L/p.fnk"), nullptr);
    EXPECT_EQ(f.shell->RecentFiles().Files(),
              (std::vector<std::string>{dir + "L/p.fnk", dir + "RL/p.fnk"}));
    // The two entries end in different paths, so the menu tells the two files apart.
    const QStringList recent = RecentFileItems(f.Frame());
    ASSERT_EQ(recent.size(), 2);
    EXPECT_TRUE(recent[0].startsWith("&1 ") && recent[0].endsWith("/L/p.fnk")) << recent[0].toStdString();
    EXPECT_TRUE(recent[1].startsWith("&2 ") && recent[1].endsWith("/RL/p.fnk")) << recent[1].toStdString();
}

// Save as onto the file of another program window (by its name, or another name of it), also
// the first save of a new program, is refused with a box that names the file as the other
// window's title shows it: the file stays as it was, both windows keep their files and the
// program stays modified. Save as onto its own file saves.
TEST(Shell, SaveAsOntoTheFileOfAnotherWindowIsRefused)
{
    ShellFixture f;
    CChildFrame* a = f.shell->OnFileNew();
    a->Document().m_Cont[0].name = "A";
    f.files.answers.push_back(f.Path("A.fnk"));
    ASSERT_TRUE(f.shell->SaveDocument(*a, true));
    // A symbolic link and a hard link are two further names of A.fnk.
    ASSERT_EQ(::symlink("A.fnk", f.Path("AL.fnk").c_str()), 0);
    ASSERT_EQ(::link(f.Path("A.fnk").c_str(), f.Path("AH.fnk").c_str()), 0);
    CChildFrame* b = f.shell->OnFileNew();
    f.files.answers.push_back(f.Path("B.fnk"));
    ASSERT_TRUE(f.shell->SaveDocument(*b, true));
    // A program never saved, for the first-save row.
    CChildFrame* fresh = f.shell->OnFileNew();
    // The bytes of A.fnk, compared after each refused save.
    QFile file(QString::fromStdString(f.Path("A.fnk")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    struct Row {
        const char* what;
        CChildFrame* window;
        bool saveAs;
        const char* chosen;
        const char* box;
    };
    // In the last row the chosen name "A" has no extension; the saved name would be A.fnk.
    const Row rows[] = {
        {"Save as onto its name", b, true, "A.fnk", "A.fnk"},
        // Another name of the file: the box names it as the other window's title shows it.
        {"Save as onto a symbolic link to it", b, true, "AL.fnk", "A.fnk"},
        {"Save as onto a hard link to it", b, true, "AH.fnk", "A.fnk"},
        {"first save of a new program", fresh, false, "A", "A.fnk"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Path and title before the save, to show the refusal leaves the window as it was.
        const std::string path = row.window->PathName();
        const QString title = row.window->Title();
        // A changed controller name and the modified flag: a save that went through would change
        // A.fnk's bytes and clear the flag.
        row.window->Document().m_Cont[0].name = "other";
        row.window->Document().SetModifiedFlag(true);
        f.ui.Clear();
        f.files.answers.push_back(f.Path(row.chosen));
        // The save reports failure with one exclamation box naming the file as the other window's
        // title shows it.
        EXPECT_FALSE(f.shell->SaveDocument(*row.window, row.saveAs));
        ASSERT_EQ(f.ui.Boxes().size(), 1u);
        EXPECT_EQ(f.ui.Boxes()[0].text,
                  "Program can not be saved.\n" + std::string(row.box) + " is open in another window !");
        EXPECT_EQ(f.ui.Boxes()[0].type, unsigned(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_TRUE(row.window->Document().IsModified());
        EXPECT_EQ(row.window->PathName(), path);
        EXPECT_EQ(row.window->Title(), title);
        // The window that has the file keeps it.
        EXPECT_EQ(a->PathName(), f.Path("A.fnk"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        file.close();
    }
    // Only the two saves that went through are listed, latest first: B, then A; no refused save
    // adds an entry.
    EXPECT_EQ(f.shell->RecentFiles().Files(),
              (std::vector<std::string>{f.Path("B.fnk"), f.Path("A.fnk")}));

    f.ui.Clear();
    // AL.fnk is another name of a's own file, not of another window's, so this Save as goes
    // through with no box.
    a->Document().SetModifiedFlag(true);
    f.files.answers.push_back(f.Path("AL.fnk"));
    EXPECT_TRUE(f.shell->SaveDocument(*a, true));
    EXPECT_TRUE(f.ui.BoxTexts().empty());
    EXPECT_FALSE(a->Document().IsModified());
}

// Save of a file that the writer would refuse (write-protected for a user who is not root, or
// not a regular file: a FIFO here, as for any user) asks for a new name; a save that meets
// such a file again fails and leaves the program modified.
TEST(Shell, SaveOfAFileThatMayNotBeWrittenTurnsIntoSaveAs)
{
    ShellFixture f;
    CChildFrame* child = f.shell->OnFileNew();
    f.files.answers.push_back(f.Path("A.fnk"));
    ASSERT_TRUE(f.shell->SaveDocument(*child, true));
    // The saved file is replaced by a FIFO under the same path, a file that is not regular.
    QFile::remove(QString::fromStdString(f.Path("A.fnk")));
    ASSERT_EQ(::mkfifo(f.Path("A.fnk").c_str(), 0666), 0);
    child->Document().SetModifiedFlag(true);
    f.ui.Clear();
    // The number of dialogs asked so far; each question adds one folder.
    const size_t asked = f.files.folders.size();

    // Save meets the FIFO and asks for a name; the answer names the same FIFO, so the save fails
    // with one box, stays modified and keeps its path.
    f.files.answers.push_back(f.Path("A.fnk"));
    f.shell->OnCommand(ID_FILE_SAVE);
    EXPECT_EQ(f.files.folders.size(), asked + 1);
    EXPECT_EQ(f.ui.BoxTexts(), std::vector<std::string>{"Failed to save document."});
    EXPECT_TRUE(child->Document().IsModified());
    EXPECT_EQ(child->PathName(), f.Path("A.fnk"));

    // The second Save still asks, since the file is still a FIFO; the regular B.fnk is saved, and
    // path and title follow it.
    f.files.answers.push_back(f.Path("B.fnk"));
    f.shell->OnCommand(ID_FILE_SAVE);
    EXPECT_EQ(f.files.folders.size(), asked + 2);
    EXPECT_FALSE(child->Document().IsModified());
    EXPECT_EQ(child->PathName(), f.Path("B.fnk"));
    EXPECT_EQ(child->Title(), "B.fnk");

    child->Document().SetModifiedFlag(true);
    f.shell->OnCommand(ID_FILE_SAVE);  // an ordinary file is saved without a question
    EXPECT_EQ(f.files.folders.size(), asked + 2);
    EXPECT_FALSE(child->Document().IsModified());
    // Still the one box of the failed save: the saves to regular files showed none.
    EXPECT_EQ(f.ui.BoxTexts().size(), 1u);
}

TEST(Shell, SaveQuestionOnCloseOfAModifiedProgram)
{
    ShellFixture f;
    CChildFrame* child = f.shell->OnFileNew();
    child->Document().SetModifiedFlag(true);
    f.ui.Clear();
    // close() runs the window's close handling, which asks the save question; Cancel keeps the
    // window.
    f.ui.QueueAnswer(IDCANCEL);
    child->close();
    QApplication::processEvents();
    ASSERT_EQ(f.ui.BoxTexts(), std::vector<std::string>{"Save changes to Program1?"});
    EXPECT_EQ(f.shell->Children().size(), 1u);
    // No closes the window without saving.
    f.ui.QueueAnswer(IDNO);
    child->close();
    QApplication::processEvents();
    EXPECT_TRUE(f.shell->Children().empty());
}

TEST(Shell, QuitQuestionNoKeepsRunningYesWritesTheSettings)
{
    ShellFixture f;
    // A program is open, so the quit has a window to close once it is confirmed.
    f.shell->OnFileNew();
    f.ui.Clear();
    f.ui.QueueAnswer(IDNO);
    // close() returns false when the quit question is answered No.
    EXPECT_FALSE(f.Frame().close());
    EXPECT_EQ(f.ui.BoxTexts(), std::vector<std::string>{"Are you sure you want to quit program?"});
    // No is the default button of the quit question.
    EXPECT_EQ(f.ui.Boxes()[0].type, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(f.shell->Children().size(), 1u);
    // Nothing is written while the program keeps running.
    EXPECT_FALSE(f.settings.Contains("Settings", "Wallpaper"));

    // A changed wallpaper shows that the settings are written on the confirmed quit.
    f.App().m_nWallpaper = 163;
    f.ui.QueueAnswer(IDYES);
    EXPECT_TRUE(f.Frame().close());
    EXPECT_EQ(f.settings.GetInt("Settings", "Wallpaper", 0), 163);
    EXPECT_EQ(f.settings.GetInt("Settings", "Online", -1), 0);
    // The Programs setting holds the fixture's Programs folder.
    EXPECT_EQ(f.settings.GetString("Settings", "Programs", ""), f.dir.path().toStdString() + "/Programs");
}

TEST(Shell, TerminationSignalsEndTheMainLoopAndTheShutDownAsksNothing)
{
    struct Case {
        const char* name;
        int signal;
        bool inModalDialog;  // raised while a modal dialog runs its own event loop
    } cases[] = {
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        {"SIGINT", SIGINT, false},
        {"SIGTERM in a modal dialog", SIGTERM, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFixture f;
        // A modified program and a changed wallpaper: an ordinary close would ask the save
        // question, and the settings still have something to write.
        f.shell->OnFileNew()->Document().SetModifiedFlag(true);
        f.App().m_nWallpaper = 163;
        f.ui.Clear();
        bool dialogReturned = false;
        // Runs once the main loop started by ExecUntilLeft handles events.
        QTimer::singleShot(0, [&] {
            if (!c.inModalDialog) {
                std::raise(c.signal);
                return;
            }
            QDialog dialog(&f.Frame());
            // This timer fires inside the dialog's own event loop, so the signal arrives while the
            // modal loop runs.
            QTimer::singleShot(0, [&] { std::raise(c.signal); });
            dialog.exec();
            dialogReturned = true;
        });
        EXPECT_EQ(ExecUntilLeft(), 0);  // the signal, not the hang guard, ended it
        f.shell->ExitInstance();  // what the program does after its main loop

        // The dialog's exec returned, so the signal also ended the nested loop.
        EXPECT_EQ(dialogReturned, c.inModalDialog);
        EXPECT_TRUE(f.ui.Boxes().empty());  // neither the quit nor the save question
        EXPECT_TRUE(f.ui.AnsweringUnseen());  // nor any box of the shut-down
        EXPECT_EQ(f.settings.GetInt("Settings", "Wallpaper", 0), 163);
        // Online is written as 0 since the fixture runs offline.
        EXPECT_EQ(f.settings.GetInt("Settings", "Online", -1), 0);
    }
}

TEST(Shell, SecondInstanceIsRefusedAndWritesNothing)
{
    // The first fixture holds the lock; the second shell reads the same runtime folder variable
    // that fixture set, so it finds the lock held.
    ShellFixture first;
    FakeClock clock;
    MemorySettings settings;
    FakeUiServices ui;
    CFennickShell second(clock, settings, ui);
    EXPECT_FALSE(second.InitInstance({}));
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text,
              "Sorry!\n\nYou can run Fennick only one time!\nThis call will be terminated.");
    EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_ICONHAND));
    // The refused shell ends without writing any setting.
    second.ExitInstance();
    EXPECT_FALSE(settings.Contains("Settings", "Online"));
}

TEST(Shell, CommandLineProgramIsOpenedAtStartUp)
{
    QTemporaryDir dir;
    std::string path;
    {
        // The maker's temporary folder is removed when its fixture ends, so the saved program is
        // copied out first and path then names the copy.
        ShellFixture maker;
        CChildFrame* child = maker.shell->OnFileNew();
        child->Document().m_Cont[0].name = "From the command line";
        path = maker.Path("Start.fnk");
        maker.files.answers.push_back(path);
        ASSERT_TRUE(maker.shell->SaveDocument(*child, true));
        QFile::copy(QString::fromStdString(path), dir.path() + "/Start.fnk");
        path = (dir.path() + "/Start.fnk").toStdString();
    }
    // Not started, so InitInstance can be given the command line.
    ShellFixture f(false);
    ASSERT_TRUE(f.shell->InitInstance({path}));
    ASSERT_NE(f.shell->ActiveChild(), nullptr);
    EXPECT_EQ(f.shell->ActiveChild()->Document().GetContName(0), "From the command line");
    // The program from the command line is the active document.
    EXPECT_EQ(f.App().m_pActiveDoc, &f.shell->ActiveChild()->Document());
}

TEST(Shell, UnreadableCommandLineProgramEndsTheStartWithoutWriting)
{
    ShellFixture f(false);
    // A four-byte file that InitInstance fails to load.
    const std::string bad = (f.dir.path() + "/bad.fnk").toStdString();
    QFile file(QString::fromStdString(bad));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x03\x00\x00\x00", 4));
    file.close();
    EXPECT_FALSE(f.shell->InitInstance({bad}));
    // A start that failed writes no settings on its ExitInstance.
    f.shell->ExitInstance();
    EXPECT_FALSE(f.settings.Contains("Settings", "Online"));
}

// What is not a regular program file ends the start at once, with the open's message and
// without writing the settings: a FIFO (no writer: a blocking open would hang the start), a
// device and a folder.
TEST(Shell, RefusedCommandLineFilesEndTheStart)
{
    QTemporaryDir dir;
    // The FIFO has no writer, so an open that blocked until one came would hang the start.
    const std::string fifo = (dir.path() + "/pipe.fnk").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Three paths that are not regular files, each with a fresh fixture: the FIFO, a device and a
    // folder.
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path().toStdString()}) {
        ShellFixture f(false);
        EXPECT_FALSE(f.shell->InitInstance({path})) << path;
        // Exactly one box, the open's failure message.
        EXPECT_EQ(f.ui.BoxTexts(), std::vector<std::string>{"Failed to open document."}) << path;
        f.shell->ExitInstance();
        EXPECT_FALSE(f.settings.Contains("Settings", "Online")) << path;
    }
}

TEST(Shell, IdleWorkWaitsWhileAModalDialogIsOpen)
{
    ShellFixture f;
    CChildFrame* child = f.shell->OnFileNew();
    f.App().m_bOnline = 1;
    f.App().m_LimTemp.m_bRun = 1;  // as if the scan thread ran: no thread is started here
    // A level last sent to controller index 2 and that index's reload flag, which the idle work
    // consumes.
    f.App().m_LastSent[2].masterLevel = 7;
    f.App().m_bReloadDone[2] = 1;
    // A real modal dialog makes activeModalWidget non-null, as the assertion below requires.
    QDialog modal(&f.Frame());
    modal.setModal(true);
    modal.show();
    QApplication::processEvents();
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    f.shell->OnIdle();
    // While the modal dialog is shown the idle work leaves the flag set.
    EXPECT_EQ(f.App().m_bReloadDone[2], 1);
    modal.hide();
    // A window manager gives the activation back to the main window a little later; idle
    // work runs only in the foreground.
    EXPECT_TRUE(WaitUntil([] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive ||
               QGuiApplication::platformName() == "offscreen";
    }));
    f.shell->OnIdle();
    // Once the main window is active again the idle work clears the flag and copies the last-sent
    // level into the document's controller 2.
    EXPECT_EQ(f.App().m_bReloadDone[2], 0);
    EXPECT_EQ(child->Document().m_Cont[2].masterLevel, 7);
    // Set back so that the shut-down finds nothing online and no scan running.
    f.App().m_bOnline = 0;
    f.App().m_LimTemp.m_bRun = 0;
}

TEST(Shell, AboutTexts)
{
    // Ports are joined with ", "; an empty list gives the fixed message.
    EXPECT_EQ(AboutPortList({"COM2", "COM3"}), "COM2, COM3");
    EXPECT_EQ(AboutPortList({}), "No COM Ports available / installed on this machine?!");
    // The port number is appended to "COM": 2 gives COM2.
    EXPECT_EQ(AboutAdapterLine(true, 2), "Tarvon Dongle connected at COM2");
    EXPECT_EQ(AboutAdapterLine(false, 0), "Tarvon Dongle not found?!");
    CAboutDlg dlg("COM2, COM3", "Tarvon Dongle connected at COM2");
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "About Fennick");
    // The labels are found by their object names as they stand.
    EXPECT_EQ(dlg.findChild<QLabel*>("1140")->text(), "COM2, COM3");
    EXPECT_EQ(dlg.findChild<QLabel*>("1141")->text(), "Tarvon Dongle connected at COM2");
    SaveShot(dlg.grab().toImage(), "about");
}

TEST(Shell, HyperlinkColoursFollowHoverAndVisit)
{
    QWidget parent;
    parent.resize(300, 100);
    CMyHyperLink link(&parent);
    link.setGeometry(10, 10, 200, 20);
    link.SetLinkText("example");
    link.SetNotifyParent(true);
    link.PreSubclassWindow();
    parent.show();
    EXPECT_EQ(link.text(), "example");
    EXPECT_TRUE(link.font().underline());
    // Blue before any hover or visit.
    EXPECT_EQ(link.CurrentColour(), QColor(0, 0, 255));
    // (5, 5) lies inside the link's 200 x 20 rectangle, so the move makes it red.
    QMouseEvent in(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&link, &in);
    EXPECT_EQ(link.CurrentColour(), QColor(255, 0, 0));
    // x = 250 lies beyond the link's width of 200, so this move alone, with no Leave event, takes
    // it back to blue.
    QMouseEvent out(QEvent::MouseMove, QPointF(250, 5), QPointF(250, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&link, &out);
    EXPECT_EQ(link.CurrentColour(), QColor(0, 0, 255));
    int notified = 0;
    // Connected after the moves, so only the release below can count.
    QObject::connect(&link, &CMyHyperLink::linkClicked, [&](int) { ++notified; });
    // A left-button release inside the link counts as a click and, with parent notification on,
    // emits linkClicked once.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&link, &release);
    EXPECT_EQ(notified, 1);
    // After the click the link takes its visited colour, and hovering no longer changes it.
    EXPECT_EQ(link.CurrentColour(), QColor(5, 34, 143));
    QApplication::sendEvent(&link, &in);
    EXPECT_EQ(link.CurrentColour(), QColor(5, 34, 143));
}

TEST(Shell, FileDialogHelpers)
{
    // The filter uses Qt's ";;" separator between its two entries.
    EXPECT_EQ(FileDialogFilter(), "Tarvon Fennick Programs (*.fnk);;All Files (*.*)");
    // The folder is everything before the last slash; a file at the root gives "/".
    EXPECT_EQ(FolderOfChosenFile("/home/u/Progs/Hall/Show1.fnk"), "/home/u/Progs/Hall");
    EXPECT_EQ(FolderOfChosenFile("/Show1.fnk"), "/");
    // ".fnk" is added only when the name has no extension; "Show1.txt" keeps its own.
    EXPECT_EQ(WithDefaultExtension("/a/Show1"), "/a/Show1.fnk");
    EXPECT_EQ(WithDefaultExtension("/a.b/Show1.txt"), "/a.b/Show1.txt");
}

TEST(QtUiServicesTest, TypesMapToIconsButtonsAndAnswers)
{
    // A type with no icon bits, as MB_OK, gets the warning icon; MB_ICONHAND gets the critical
    // one.
    EXPECT_EQ(QtUiServices::IconOfType(MB_OK), QMessageBox::Warning);
    EXPECT_EQ(QtUiServices::IconOfType(MB_ICONHAND), QMessageBox::Critical);
    EXPECT_EQ(QtUiServices::IconOfType(MB_YESNO | MB_ICONQUESTION), QMessageBox::Question);
    EXPECT_EQ(QtUiServices::IconOfType(MB_ICONINFORMATION), QMessageBox::Information);
    EXPECT_EQ(QtUiServices::ButtonsOfType(MB_YESNO), QMessageBox::Yes | QMessageBox::No);
    // The second button of a Yes/No box is No, and the buttons map back to the answers IDYES and
    // IDNO.
    EXPECT_EQ(QtUiServices::DefaultButtonOfType(MB_YESNO | MB_DEFBUTTON2), QMessageBox::No);
    EXPECT_EQ(QtUiServices::AnswerOfButton(QMessageBox::Yes), IDYES);
    EXPECT_EQ(QtUiServices::AnswerOfButton(QMessageBox::No), IDNO);
}

TEST(QtUiServicesTest, BoxIsWideEnoughForItsCaption)
{
    QtUiServices ui;
    BoxAnswerer answerer(QMessageBox::Ok);
    // The answerer clicked Ok, so the call returns IDOK.
    EXPECT_EQ(ui.MessageBoxCaption("Error code: 5", "Error receiving data !", MB_OK | MB_ICONHAND),
              IDOK);
    ASSERT_EQ(answerer.caption, "Error receiving data !");
    QFont bold = QApplication::font("QMessageBox");
    bold.setBold(true);
    // A window manager's title bar holds the caption beside an icon and three buttons.
    const int button = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // For example, with a 20-pixel title bar height a caption 150 pixels wide in bold needs a box
    // at least 230 pixels wide.
    EXPECT_GE(answerer.width, QFontMetrics(bold).horizontalAdvance(answerer.caption) + 4 * button);
}

TEST(QtUiServicesTest, BoxOfAnotherThreadIsShownByTheUiThreadWhileTheCallerWaits)
{
    QtUiServices ui;
    BoxAnswerer answerer(QMessageBox::Yes);
    int answer = 0;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The box is asked for from another thread; the call waits there while the UI thread shows
        // it.
        answer = ui.MessageBox("From the receive thread", MB_YESNO);
        done = true;
    });
    // The UI thread handles events here, which is where the request is served and the answerer's
    // timer clicks Yes.
    const bool served = WaitUntil([&] { return done.load(); });
    if (!served) {  // end the worker's wait, so that the failure cannot hang the test
        ui.AnswerBoxesUnseen();
        ui.ServeRequests();
    }
    worker.join();
    ASSERT_TRUE(served);
    EXPECT_EQ(answer, IDYES);
    // A box given no caption shows the program's caption, and a Yes/No box with no icon bits gets
    // the warning icon, as IconOfType(MB_OK) does.
    EXPECT_EQ(answerer.caption, "Fennick");
    EXPECT_EQ(answerer.icon, QMessageBox::Warning);
}

// Once the program ends on a signal nobody may answer: every box, also one left open and one
// asked for by another thread, gets its default button at once.
TEST(QtUiServicesTest, BoxesAreAnsweredUnseenOnceTheProgramEndsOnASignal)
{
    QtUiServices ui;
    QMainWindow window;
    ui.SetMainWindow(&window);
    int shown = 0;
    QTimer watch;  // counts and closes any box that shows after all
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // The property marks a box, so it is counted once even if several ticks meet it before
            // it closes.
            if (box->property("counted").isNull())
                ++shown;
            box->setProperty("counted", true);
            box->reject();
        }
    });

    // A box open when the signal arrives (it leaves every event loop) returns the default
    // answer, not whatever the interrupted box held.
    int open = 0;
    // The inner timer is queued before the box opens, so it fires inside the box's loop.
    QTimer::singleShot(0, [&] {
        // Boxes are answered unseen from here on; the exit leaves the box's loop and the main
        // loop.
        QTimer::singleShot(0, [&] { ui.AnswerBoxesUnseen(); QCoreApplication::exit(0); });
        open = ui.MessageBox("Open when the signal arrives", MB_YESNO | MB_DEFBUTTON2);
    });
    QApplication::exec();
    // The interrupted box returns its default, No, although nobody clicked.
    EXPECT_EQ(open, IDNO);

    // From here any box that does show is counted.
    watch.start();
    // The default button decides each answer: the second button gives No, Yes first gives Yes, a
    // single button gives OK.
    EXPECT_EQ(ui.MessageBox("Question", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(ui.MessageBox("Question with Yes first", MB_YESNO), IDYES);
    EXPECT_EQ(ui.MessageBox("Failure", MB_ICONHAND), IDOK);
    int answer = 0;
    std::atomic<bool> done{false};
    std::thread scan([&] {
        answer = ui.MessageBox("No feedback from controller 3 !", MB_ICONHAND | MB_OK);
        done = true;
    });
    // The thread's request is served while the UI thread handles events here.
    const bool served = WaitUntil([&] { return done.load(); });
    if (!served)
        ui.ServeRequests();  // boxes are answered unseen here: this ends the thread's wait
    scan.join();
    ASSERT_TRUE(served);
    EXPECT_EQ(answer, IDOK);
    // None of these boxes appeared on screen.
    EXPECT_EQ(shown, 0);
}

TEST(SingleInstanceTest, LockFileInTheRuntimeFolder)
{
    QTemporaryDir dir;
    setenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit().constData(), 1);
    // The lock file lies directly in the runtime folder.
    EXPECT_EQ(CSingleInstance::LockPath(), dir.path().toStdString() + "/TARVON-ZELVAR-FENNICK");
    CSingleInstance a;
    // The first instance takes the lock.
    EXPECT_FALSE(a.AlreadyRunning());
    {
        CSingleInstance b;
        // A second instance in the same folder finds the lock held.
        EXPECT_TRUE(b.AlreadyRunning());
    }
    setenv("XDG_RUNTIME_DIR", "run", 1);  // relative: invalid, as if unset
    EXPECT_EQ(CSingleInstance::LockPath(), "/tmp/TARVON-ZELVAR-FENNICK");
    unsetenv("XDG_RUNTIME_DIR");
    // An unset variable gives the same /tmp path as a relative one.
    EXPECT_EQ(CSingleInstance::LockPath(), "/tmp/TARVON-ZELVAR-FENNICK");
}

TEST(QtUiServicesTest, WaitBoxShowsTheTextAndGoes)
{
    // The second argument fills in the port number: 3 gives COM3.
    EXPECT_EQ(WaitBoxText(61236, 3), "Tarvon Dongle connected to port COM3.");
    EXPECT_EQ(WaitBoxText(61232, 0), "Scanning for COM Ports...");
    QtUiServices ui;
    ui.ShowWaitBox(WaitBoxText(61237, 0));
    // While shown, the wait box also sets the wait cursor.
    EXPECT_TRUE(ui.IsWaitBoxShown());
    CDialogWait* box = nullptr;
    // The wait box is found as the visible CDialogWait among the top-level widgets; the last match
    // wins.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<CDialogWait*>(w); b && b->isVisible())
            box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Please Wait");
    // The text sits in the label named 1133.
    EXPECT_EQ(box->findChild<QLabel*>("1133")->text(),
              "Could not locate Tarvon Dongle.\n\nRunnig in Edit mode.");
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    SaveShot(box->grab().toImage(), "waitbox");
    ui.HideWaitBox();
    EXPECT_FALSE(ui.IsWaitBoxShown());
    // After hiding no override cursor is left, so showing set exactly one.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(QtUiServicesTest, EveryWaitTextFitsItsBox)
{
    QtUiServices ui;
    // Every text a wait box may show; only the port text takes an argument.
    const std::pair<unsigned, int> texts[] = {{61219, 0}, {61220, 0}, {61221, 0}, {61232, 0},
                                              {61234, 0}, {61236, 3}, {61237, 0}};
    for (const auto& [id, arg] : texts) {
        ui.ShowWaitBox(WaitBoxText(id, arg));
        CDialogWait* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<CDialogWait*>(w); b && b->isVisible())
                box = b;
        ASSERT_NE(box, nullptr);
        const QLabel* label = box->findChild<QLabel*>("1133");
        // The same alignment and word wrap as the label give the area its wrapped text needs; it
        // must lie within the label, and the label within the box.
        const QRect needed = label->fontMetrics().boundingRect(
            label->rect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label->text());
        EXPECT_TRUE(label->rect().contains(needed)) << id;
        EXPECT_TRUE(box->rect().contains(label->geometry())) << id;
        // Hidden before the next text, so the search finds the new box.
        ui.HideWaitBox();
    }
}

TEST(QtUiServicesTest, BoxesAskForNoMinimiseOrMaximiseButtons)
{
    const struct {
        unsigned type;
        bool closeBox;
    } table[] = {{MB_OK, true}, {MB_OKCANCEL, true}, {MB_YESNOCANCEL, true}, {MB_YESNO, false}};
    for (const auto& row : table) {
        const Qt::WindowFlags f = QtUiServices::WindowFlagsOfType(row.type);
        // The window type bits are exactly a dialog, with neither minimise/maximise buttons nor a
        // system menu.
        EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Dialog) << row.type;
        EXPECT_FALSE(f & (Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint)) << row.type;
        EXPECT_EQ(bool(f & Qt::WindowCloseButtonHint), row.closeBox) << row.type;
    }
    // The wait box asks for no title-bar button at all, not even close.
    CDialogWait wait;
    EXPECT_EQ(wait.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(wait.windowFlags() & (Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint |
                                       Qt::WindowCloseButtonHint));
}

// What each window asks of the window manager: dialogs a title bar with a close button only,
// the equalizer, the wait box and the limiter window one without buttons; none may be
// resized. The Motif bits: functions move 4, close 32; decorations border 2, title 8.
TEST(QtUiServicesTest, WindowsAskForTheirTitleButtonsOnlyAndAFixedSize)
{
    // AppFixture gives the app that several of these dialogs are built with.
    AppFixture f;
    CDialogWait wait;
    CFrameClock frames;
    CLimiterWnd limiter(f.app, frames);
    CAboutDlg about(AboutPortList({}), AboutAdapterLine(false, 0));
    CDialogNeuesProgramm program;
    CDialogEquipment equipment(f.app);
    CDialogReloadEquipment reload(f.app);
    CDialogSubConfig sub(f.app);
    CDialogCont cont;
    CDialogGruppe grup;
    CDialogGraf graf;
    QMessageBox box;
    // The box gets the flags QtUiServices gives an MB_OK box.
    box.setWindowFlags(QtUiServices::WindowFlagsOfType(MB_OK));
    const struct {
        QWidget* window;
        bool closeButton;
    } table[] = {{&about, true},  {&program, true}, {&equipment, true}, {&reload, true},
                 {&sub, true},    {&cont, true},    {&grup, true},      {&box, true},
                 {&graf, false},  {&wait, false},   {&limiter, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.window->windowTitle().toStdString());
        // Computed as for a fixed size; flags 3 means both the functions and decorations fields
        // are set (Motif bits 1 and 2).
        const TitleBarHints hints = TitleBarHintsOf(row.window->windowFlags(), true);
        EXPECT_EQ(hints.flags, 3u);
        // Move and close make 36; move alone 4; no resize function in either case.
        EXPECT_EQ(hints.functions, row.closeButton ? 4u | 32u : 4u);
        EXPECT_EQ(hints.decorations, 2u | 8u);
        if (row.window != &box) {  // a box's layout fixes its size when it is shown
            // A fixed size: minimum and maximum are the same.
            EXPECT_EQ(row.window->minimumSize(), row.window->maximumSize());
        }
    }
}

TEST(QtUiServicesTest, TitleBarHintsFollowTheFlagsAndTheSize)
{
    // flags, fixed size: flags, functions, decorations
    const struct {
        Qt::WindowFlags flags;
        bool fixed;
        TitleBarHints hints;
    } table[] = {
        {DialogFlags(true), true, {3, 4 | 32, 2 | 8}},
        {DialogFlags(false), true, {3, 4, 2 | 8}},
        {DialogFlags(true), false, {3, 2 | 4 | 32, 2 | 4 | 8}},  // resize function, handles
        {Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint, false,
         {3, 2 | 4 | 8 | 16 | 32, 2 | 4 | 8 | 32 | 64}},
        {Qt::Window | Qt::WindowMinMaxButtonsHint, true, {3, 4 | 8, 2 | 8 | 32}},  // no maximise
    };
    // Row four, resizable with all buttons: functions 2|4|8|16|32 are resize, move, minimise,
    // maximise and close, decorations 2|4|8|32|64 border, resize handles, title, minimise and
    // maximise. Row five, of fixed size, keeps move and minimise (4|8) and border, title and
    // minimise (2|8|32), dropping resize and maximise.
    for (const auto& row : table) {
        const TitleBarHints h = TitleBarHintsOf(row.flags, row.fixed);
        EXPECT_EQ(h.flags, row.hints.flags) << row.flags.toInt();
        EXPECT_EQ(h.functions, row.hints.functions) << row.flags.toInt();
        EXPECT_EQ(h.decorations, row.hints.decorations) << row.flags.toInt();
    }
}

TEST(Shell, ManualMissingShowsItsMessage)
{
    ShellFixture f;
    f.ui.Clear();
    // Each of the two commands shows a box; only the first box's text and type are checked.
    f.shell->OnCommand(ID_HELP);
    f.shell->OnCommand(ID_MANUAL);
    ASSERT_EQ(f.ui.Boxes().size(), 2u);
    EXPECT_EQ(f.ui.Boxes()[0].text, "Could not locate the PDF Manual?!\nPlease check your installation!");
    EXPECT_EQ(f.ui.Boxes()[0].type, unsigned(MB_ICONHAND));
}

TEST(Shell, RescanDongleOfflineMarksTheConfigurationNotCurrent)
{
    ShellFixture f;
    // Set first, so the rescan is seen to clear it.
    f.App().m_bConfigCurrent = 1;
    f.ui.Clear();
    f.shell->OnCommand(ID_RESCAN_DONGLE);
    EXPECT_EQ(f.App().m_bConfigCurrent, 0);
    // The first wait box announces the scan and the last edit mode; none is left shown.
    EXPECT_EQ(f.ui.WaitBoxes().front(), "Scanning for COM Ports...");
    EXPECT_EQ(f.ui.WaitBoxes().back(), "Could not locate Tarvon Dongle.\n\nRunnig in Edit mode.");
    EXPECT_FALSE(f.ui.WaitBoxShown());
}

TEST(Shell, LimiterWindowCommandShowsItAboveTheStatusBarAndHidesIt)
{
    ShellFixture f;
    f.App().m_bOnline = 1;
    // Online with the window off, so the command turns it on.
    f.App().m_bLimiterWindow = 0;
    ASSERT_TRUE(WaitExposed(&f.Frame()));  // maximised, in its place on the screen
    f.shell->OnCommand(ID_LIMITER_WINDOW);
    ASSERT_TRUE(WaitExposed(f.shell->LimiterWnd()));  // framed by the window manager
    EXPECT_EQ(f.App().m_bLimiterWindow, 1);
    ASSERT_TRUE(f.shell->LimiterWnd()->isVisible());
    EXPECT_TRUE(f.shell->LimiterWnd()->IsPlaced());
    // Bottom edge on the top of the status bar, centred on the main window, once the window
    // manager has reported the frame (it may do so after it exposed the window).
    QRect frame, main;
    // The limiter window's bottom edge must meet the top of this status bar.
    const int statusBar = f.Frame().statusBar()->height();
    // The result is not checked here; the expectations below report a frame that never settled.
    WaitUntil([&] {
        frame = f.shell->LimiterWnd()->frameGeometry();
        main = QRect(f.Frame().mapToGlobal(QPoint(0, 0)), f.Frame().size());
        return frame.top() + frame.height() == main.top() + main.height() - statusBar;
    });
    EXPECT_EQ(frame.top() + frame.height(), main.top() + main.height() - statusBar);
    // Within one pixel, so halving an odd difference in width still passes.
    EXPECT_LE(std::abs(frame.center().x() - main.center().x()), 1);
    // The same command hides the window again.
    f.shell->OnCommand(ID_LIMITER_WINDOW);
    EXPECT_FALSE(f.shell->LimiterWnd()->isVisible());
    // Set back so that the shut-down finds nothing online.
    f.App().m_bOnline = 0;
    f.App().m_bLimiterWindow = 0;
}

TEST(Shell, CopyAndInsertProgramBetweenWindows)
{
    ShellFixture f;
    CChildFrame* a = f.shell->OnFileNew();
    a->Document().m_Cont[1].name = "Copied";
    f.shell->OnCommand(ID_COPY_PROGRAM);
    // Insert becomes enabled once something has been copied and the states are updated.
    f.Frame().UpdateMenuStates();
    EXPECT_TRUE(f.Frame().Action(ID_INSERT_PROGRAM)->isEnabled());
    CChildFrame* b = f.shell->OnFileNew();
    ASSERT_EQ(f.shell->ActiveChild(), b);
    // Inserts into the active window b: controller 1's name is copied, and b is marked modified.
    f.shell->OnCommand(ID_INSERT_PROGRAM);
    EXPECT_EQ(b->Document().GetContName(1), "Copied");
    EXPECT_TRUE(b->Document().IsModified());
}

TEST(Shell, AcceleratorTable128)
{
    ShellFixture f;
    const struct {
        int id;
        QKeySequence keys;
    } table[] = {
        {ID_FILE_NEW, QKeySequence("Ctrl+N")},   {ID_FILE_OPEN, QKeySequence("Ctrl+L")},
        {ID_FILE_SAVE, QKeySequence("Ctrl+S")},  {ID_HELP, QKeySequence("F1")},
        {ID_HELP_INDEX, QKeySequence("Ctrl+F1")}, {ID_HELP_USING, QKeySequence("Shift+F1")},
        {ID_SUB_CONFIG, QKeySequence("Ctrl+Alt+F12")},
    };
    for (const auto& a : table) {
        // Each accelerator action is named "accel" followed by its command number.
        auto* accel = f.Frame().findChild<QAction*>("accel" + QString::number(a.id));
        ASSERT_NE(accel, nullptr) << a.id;
        EXPECT_EQ(accel->shortcut(), a.keys) << a.id;
    }
    // No action in the frame is bound to Ctrl+O; Open is on Ctrl+L.
    for (QAction* a : f.Frame().findChildren<QAction*>())
        EXPECT_NE(a->shortcut(), QKeySequence("Ctrl+O")) << a->objectName().toStdString();
    // Sub Configuration also on a key that X servers and Wayland desktops leave to programs.
    EXPECT_EQ(f.Frame().findChild<QAction*>("accel32789")->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+Alt+F12"), QKeySequence("Ctrl+Shift+F12")}));
    int subConfig = 0;
    // A handler of the test's own replaces the command, so the trigger is counted instead of
    // running the command.
    f.shell->SetCommandHandler(ID_SUB_CONFIG, [&] { ++subConfig; });
    f.Frame().findChild<QAction*>("accel32789")->trigger();
    // The action named accel32789 must run the handler set for ID_SUB_CONFIG.
    EXPECT_EQ(subConfig, 1);
}

TEST(Shell, Menu129WhileAProgramIsOpen)
{
    ShellFixture f;
    f.shell->OnFileNew();
    // With a program open, a Group menu joins between Controller and Options.
    EXPECT_EQ(f.Frame().MenuTitles(), (QStringList{"&Program", "&Controller", "&Group", "&Options",
                                                   "&Tools", "&Window", "&?"}));
    EXPECT_EQ(f.Frame().MenuItems("&Program"),
              (QStringList{"&New\tCtrl+N", "&Open...\tCtrl+O", "&Save\tCtrl+S", "Save &as...",
                           "&Close", "", "Recent File", "", "&Exit"}));
    EXPECT_EQ(f.Frame().MenuItems("&Controller"),
              (QStringList{"&Update current Configuration", "", "&Load Controller Values to PC"}));
    EXPECT_EQ(f.Frame().MenuItems("&Group"), (QStringList{"&Add", "&Delete", "", "&Lock"}));
    EXPECT_EQ(f.Frame().MenuItems("&Tools"), (QStringList{"Add &Equipment...", "&Reload Equipment..."}));
    EXPECT_EQ(f.Frame().MenuItems("&Window"),
              (QStringList{"&Limiter Window", "Limiter Window always on &top", "Show &all controllers",
                           "", "&Cascade", "&Tile", "&Arrange Icons"}));
    // Only the number of Options items is checked.
    EXPECT_EQ(f.Frame().MenuItems("&Options").size(), 7);
}

TEST(Shell, BackgroundBitmapIsCentredOnTheMdiClient)
{
    // The expected points are each difference halved with integer division: (800 - 222) / 2 = 289
    // and (600 - 219) / 2 = 190; (201 - 222) / 2 gives -10 and (218 - 219) / 2 gives 0, rounded
    // toward zero.
    EXPECT_EQ(CMdiClient::BackgroundOrigin(QSize(800, 600), QSize(222, 219)), QPoint(289, 190));
    EXPECT_EQ(CMdiClient::BackgroundOrigin(QSize(200, 300), QSize(222, 219)), QPoint(-11, 40));
    EXPECT_EQ(CMdiClient::BackgroundOrigin(QSize(201, 218), QSize(222, 219)), QPoint(-10, 0));
    CMdiClient mdi;
    mdi.resize(300, 300);
    // The bitmap is taken as 222 x 219, the size used in the origin calls.
    mdi.SetBackground(LoadBitmapResource(159));
    mdi.show();
    const QImage shot = mdi.viewport()->grab().toImage();
    // The origin is computed from the viewport's actual size, which can be smaller than the
    // widget's 300 x 300.
    const QPoint origin = CMdiClient::BackgroundOrigin(mdi.viewport()->size(), QSize(222, 219));
    const QImage bitmap = LoadBitmapResource(159).toImage();
    // A pixel near the bitmap's middle and one near its corner must be those of the bitmap at the
    // centred origin.
    EXPECT_EQ(shot.pixel(origin + QPoint(111, 104)), bitmap.pixel(111, 104));
    EXPECT_EQ(shot.pixel(origin + QPoint(5, 5)), bitmap.pixel(5, 5));
}

TEST(QtUiServicesTest, StatusTextFromAnotherThreadReachesTheStatusBar)
{
    QtUiServices ui;
    QMainWindow window;
    ui.SetMainWindow(&window);
    ui.SetStatusText("Ready.");
    // Set from the UI thread, the message is there at once.
    EXPECT_EQ(window.statusBar()->currentMessage(), "Ready.");
    // Set from another thread, the text arrives only once processEvents delivers it.
    std::thread scan([&] { ui.SetStatusText("Program change - Sending data."); });
    scan.join();
    QApplication::processEvents();
    EXPECT_EQ(window.statusBar()->currentMessage(), "Program change - Sending data.");
}

TEST(Shell, ClosingTheActiveProgramActivatesTheNextOne)
{
    ShellFixture f;
    CChildFrame* a = f.shell->OnFileNew();
    CChildFrame* b = f.shell->OnFileNew();
    ASSERT_EQ(f.App().m_pActiveDoc, &b->Document());
    b->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    ASSERT_EQ(f.shell->Children().size(), 1u);
    EXPECT_EQ(f.App().m_pActiveDoc, &a->Document());
    EXPECT_EQ(f.App().m_pActiveView, a->View()->Handle());
}

TEST(Shell, NewProgramReadFromTheControllersShowsTheWaitCursorThroughout)
{
    // The status texts come at the start and the end of the read-back.
    struct CursorUi : FakeUiServices {
        // The shape of the override cursor at each status text, or -1 when none is set.
        std::vector<int> cursors;
        void SetStatusText(const std::string& text) override
        {
            const QCursor* c = QGuiApplication::overrideCursor();
            cursors.push_back(c ? int(c->shape()) : -1);
            FakeUiServices::SetStatusText(text);
        }
    };
    struct LoadValues : IDocumentDialogs {
        int DoModalCont(ContDialogInit&) override { return IDCANCEL; }
        int DoModalGruppe(GrupDialogInit&) override { return IDCANCEL; }
        int DoModalNeuesProgramm(int& choice) override
        {
            choice = 1;  // "Load Controller Values"
            return IDOK;
        }
    } dialogs;
    ShellFixtureOf<CursorUi> f;
    f.shell->SetDocumentDialogs(&dialogs);
    // Online, so loading the controller values takes place.
    f.App().m_bOnline = 1;
    // Drops the status texts of the start-up.
    f.ui.cursors.clear();
    ASSERT_NE(f.shell->OnFileNew(), nullptr);
    // Both status texts, at the start and at the end of the read-back, meet the wait cursor.
    EXPECT_EQ(f.ui.cursors, (std::vector<int>{Qt::WaitCursor, Qt::WaitCursor}));
    // Once the new program is made, the wait cursor is gone.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    f.App().m_bOnline = 0;
}

TEST(Shell, RunsOnX11WhenNoPlatformIsChosenAndAnXServerAnswers)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    // Whether an X server answers decides what the last two rows expect.
    const bool xServer = !display.isEmpty() && XServerAnswers();
    const struct {
        const char* platform;  // null: unset
        QByteArray display;    // empty: unset
        const char* chosen;    // null: still unset
    } table[] = {
        {"offscreen", display, "offscreen"},
        {nullptr, "", nullptr},
        {nullptr, ":4093", nullptr},  // no X server there
        {"", xServer ? display : QByteArray(), xServer ? "xcb" : ""},
        {nullptr, xServer ? display : QByteArray(), xServer ? "xcb" : nullptr},
    };
    for (const auto& row : table) {
        if (row.platform)
            setenv("QT_QPA_PLATFORM", row.platform, 1);
        else
            unsetenv("QT_QPA_PLATFORM");
        if (row.display.isEmpty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", row.display.constData(), 1);
        // Sets QT_QPA_PLATFORM or leaves it; rows: offscreen is kept, nothing set stays unset, a
        // display with no X server leaves it unset, and an empty or unset value becomes xcb only
        // when the X server answers, otherwise it is left as it was.
        ChooseDesktopPlatform();
        const char* now = std::getenv("QT_QPA_PLATFORM");
        if (row.chosen)
            EXPECT_STREQ(now, row.chosen) << row.display.constData();
        else
            EXPECT_EQ(now, nullptr) << row.display.constData();
    }
    // The variables are set back for the tests that follow.
    qputenv("QT_QPA_PLATFORM", platform);
    if (display.isEmpty())
        unsetenv("DISPLAY");
    else
        qputenv("DISPLAY", display);
}

// Every text the core hands over is UTF-8: a path with "Ü" reaches boxes, the status bar and
// the wait box as "Ü", not as two Latin-1 characters.
TEST(QtUiServicesTest, TextsFromTheCoreAreUtf8)
{
    // "\xC3\x9C" and "\xC3\xBC" are the UTF-8 bytes of "Ü" and "ü".
    const std::string text = "Error writing speaker type file\n/home/Lautsprecher-\xC3\x9C/"
                             "Speakers/L\xC3\xBC" "fter.BLK !";
    const QString shown = QString::fromUtf8(text.c_str());
    // Read as UTF-8 they give U+00DC and U+00FC, each a single character rather than two Latin-1
    // characters.
    ASSERT_TRUE(shown.contains(QChar(0xDC)) && shown.contains(QChar(0xFC)));
    QtUiServices ui;
    QMainWindow window;
    ui.SetMainWindow(&window);

    {
        BoxAnswerer answerer(QMessageBox::Ok);
        // The caption is passed as UTF-8 too.
        ui.MessageBoxCaption(text, "Caf\xC3\xA9", MB_OK | MB_ICONHAND);
        EXPECT_EQ(answerer.text, shown);
        EXPECT_EQ(answerer.caption, QString::fromUtf8("Caf\xC3\xA9"));
    }

    // Sent from another thread, so the text also crosses the queued path to the status bar.
    std::thread scan([&] { ui.SetStatusText(text); });
    scan.join();
    QApplication::processEvents();
    EXPECT_EQ(window.statusBar()->currentMessage(), shown);

    ui.ShowWaitBox(text);
    CDialogWait* wait = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<CDialogWait*>(w); b && b->isVisible())
            wait = b;
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->findChild<QLabel*>("1133")->text(), shown);
    ui.HideWaitBox();
}

// A program folder and a program file named with "Ü": saved, listed, titled and opened again
// from the command line under the same name.
TEST(Shell, ProgramFileWithUmlautsInFolderAndName)
{
    ShellFixture f;
    // A folder named with "Ü", made inside the fixture's folder.
    const QString folder = f.dir.path() + QString::fromUtf8("/Lautsprecher-\xC3\x9C");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = QString::fromUtf8("Programm-\xC3\x9C.fnk");
    // encodeName gives the path's bytes in the local 8-bit encoding, the form the core takes in
    // its std::string paths.
    const std::string path = QFile::encodeName(folder + "/" + name).toStdString();

    CChildFrame* child = f.shell->OnFileNew();
    child->Document().m_Cont[0].name = "Saal";
    f.files.answers.push_back(path);
    ASSERT_TRUE(f.shell->SaveDocument(*child, true));
    EXPECT_TRUE(QFile::exists(folder + "/" + name));
    // The title shows the name decoded, with its "Ü".
    EXPECT_EQ(child->Title(), name);
    EXPECT_EQ(f.Frame().windowTitle(), "Fennick - [" + name + "]");
    EXPECT_EQ(child->PathName(), path);
    EXPECT_EQ(f.shell->RecentFiles().Files().front(), path);
    const QStringList recent = RecentFileItems(f.Frame());
    ASSERT_EQ(recent.size(), 1);
    // The recent entry shows the full path, starting at the root.
    EXPECT_TRUE(recent[0].startsWith("&1 /") && recent[0].endsWith("/" + name)) << recent[0].toStdString();

    child->Document().SetModifiedFlag();
    // Answered No, SaveModified returns true, and the question carries the name's UTF-8 bytes.
    f.ui.QueueAnswer(IDNO);
    EXPECT_TRUE(f.shell->SaveModified(*child));
    EXPECT_EQ(f.ui.BoxTexts().back(), "Save changes to Programm-\xC3\x9C.fnk?");

    // A second fixture, started with the path on its command line.
    ShellFixture started(false);
    ASSERT_TRUE(started.shell->InitInstance({path}));
    ASSERT_NE(started.shell->ActiveChild(), nullptr);
    EXPECT_EQ(started.shell->ActiveChild()->Title(), name);
    EXPECT_EQ(started.shell->ActiveChild()->Document().GetContName(0), "Saal");
}

TEST(Shell, FileUrlsKeepTheBytesOfThePath)
{
    // The byte 0xFF is kept as %FF, the space becomes %20 and '#' becomes %23, so it is not read
    // as a fragment.
    EXPECT_EQ(FileUrl("/opt/Fennick-\xFF/Speakers/Zelvar Manual#1.pdf").toEncoded(),
              "file:///opt/Fennick-%FF/Speakers/Zelvar%20Manual%231.pdf");
    // Decoding gives back the UTF-8 path.
    EXPECT_EQ(FileUrl("/opt/B\xC3\xBChne/x.pdf").toLocalFile(), QString::fromUtf8("/opt/B\xC3\xBChne/x.pdf"));
    // A relative path (a relative FENNICK_HOME) is taken from the current folder: its first
    // folder never becomes a host name.
    const QUrl relative = FileUrl("home/Speakers/Zelvar_Manual.pdf");
    EXPECT_EQ(relative.host(), "");
    EXPECT_EQ(relative.toLocalFile(), QDir::currentPath() + "/home/Speakers/Zelvar_Manual.pdf");
}

// A program file in a folder whose name is no UTF-8 (the byte 0xFF): saved there, kept byte
// for byte as the window's path and in the recent-file list, and opened again from the
// recent-file list and from the command line.
TEST(Shell, ProgramFileInAFolderWhoseNameIsNoUtf8)
{
    ShellFixture f;
    // The byte 0xFF alone is not valid UTF-8.
    const std::string folder = f.dir.path().toStdString() + "/Show-\xFF";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/Saal.fnk";

    CChildFrame* child = f.shell->OnFileNew();
    child->Document().m_Cont[0].name = "Saal";
    f.files.answers.push_back(path);
    ASSERT_TRUE(f.shell->SaveDocument(*child, true));
    struct stat st;
    // stat on the exact bytes finds the saved file.
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(child->PathName(), path);
    EXPECT_EQ(child->Title(), "Saal.fnk");
    EXPECT_EQ(f.shell->RecentFiles().Files().front(), path);

    f.shell->OnCommand(ID_FILE_CLOSE);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    ASSERT_TRUE(f.shell->Children().empty());
    // The first recent-file command opens the path at the head of the list.
    f.shell->OnCommand(ID_FILE_MRU_FIRST);
    ASSERT_NE(f.shell->ActiveChild(), nullptr);
    EXPECT_EQ(f.shell->ActiveChild()->PathName(), path);

    // A fresh fixture started with the same bytes on its command line.
    ShellFixture started(false);
    ASSERT_TRUE(started.shell->InitInstance({path}));
    ASSERT_NE(started.shell->ActiveChild(), nullptr);
    EXPECT_EQ(started.shell->ActiveChild()->PathName(), path);
    EXPECT_EQ(started.shell->ActiveChild()->Document().GetContName(0), "Saal");
    EXPECT_EQ(started.shell->RecentFiles().Files().front(), path);
}

// A program file named "R&D [*] x.fnk" shows under that name in the main window's title, the
// Window menu, the recent-file menu and the save question, also while it is modified: '&'
// marks no mnemonic and "[*]" is no place of a modified mark.
TEST(Shell, FileNamesWithAmpersandAndModifiedMarkerShowAsTheyAre)
{
    ShellFixture f;
    CChildFrame* child = f.shell->OnFileNew();
    // A name holding '&' and "[*]", both of which Qt treats specially in titles and menus.
    f.files.answers.push_back(f.Path("R&D [*] x.fnk"));
    ASSERT_TRUE(f.shell->SaveDocument(*child, true));
    child->Document().SetModifiedFlag(true);
    // Lets the title updates reach the window.
    QApplication::processEvents();

    EXPECT_EQ(child->Title(), "R&D [*] x.fnk");
    // The window is not flagged modified, so "[*]" cannot be shown as a modified mark.
    EXPECT_FALSE(child->isWindowModified());
    ASSERT_NE(f.Frame().windowHandle(), nullptr);
    // The title handed to the window system must still hold "[*]" as text.
    EXPECT_EQ(f.Frame().windowHandle()->title(), "Fennick - [R&D [*] x.fnk]");
    for (QMenu* menu : f.Frame().findChildren<QMenu*>())
        if (menu->title() == "&Window")
            emit menu->aboutToShow();
    const QString item = "&1 R&&D [*] x.fnk";  // shows "1 R&D [*] x.fnk", mnemonic 1
    // The doubled ampersand is a literal '&', so the only mnemonic is Alt+1.
    EXPECT_EQ(QKeySequence::mnemonic(item), QKeySequence(Qt::ALT | Qt::Key_1));
    EXPECT_TRUE(f.Frame().MenuItems("&Window").contains(item));
    // The recent file, outside the current folder, shows its shortened path.
    const QStringList recent = RecentFileItems(f.Frame());
    ASSERT_EQ(recent.size(), 1);
    // The name's '&' is doubled in the recent entry as well.
    EXPECT_TRUE(recent[0].endsWith("/R&&D [*] x.fnk")) << recent[0].toStdString();
    EXPECT_EQ(QKeySequence::mnemonic(recent[0]), QKeySequence(Qt::ALT | Qt::Key_1));

    f.ui.QueueAnswer(IDNO);
    EXPECT_TRUE(f.shell->SaveModified(*child));
    // The box text shows the name with its single '&', as it is.
    EXPECT_EQ(f.ui.BoxTexts().back(), "Save changes to R&D [*] x.fnk?");
}

// A box shows its text as it is: a name in it that looks like markup is no markup.
TEST(QtUiServicesTest, BoxTextsArePlainText)
{
    QtUiServices ui;
    QMainWindow window;
    ui.SetMainWindow(&window);
    BoxAnswerer answerer(QMessageBox::Ok);
    // The text holds markup-like tags, an ampersand and "[*]".
    ui.MessageBox("Speaker info file\n<b>R&D</b> [*].FNI not available !", MB_OK);
    EXPECT_EQ(answerer.text, "Speaker info file\n<b>R&D</b> [*].FNI not available !");
    // Plain text format makes the box show the tags as written instead of rendering bold.
    EXPECT_EQ(answerer.format, Qt::PlainText);
}
