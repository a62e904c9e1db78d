/*
 * Drives the equipment dialogs (new program choice, add equipment, reload equipment, sub
 * configuration) through DialogFixture, which records message boxes, wait boxes, status texts and
 * sent messages for the tests to compare. Every EquipmentTest gets its own temporary program
 * folder from HomeFolder, exported as FENNICK_HOME, so files the code writes or looks for
 * (blk.ini, subcfg.dat, speaker type files) land in a folder that is removed afterwards. A test
 * sets fields on `app`, `doc` or the dialog, calls OnInitDialog before touching any control, then
 * clicks controls looked up by their numeric ID and compares the recorded texts. Command-level
 * tests register a WhenModal callback first, so it acts inside the modal dialog the command opens.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "DialogTestFixture.h"
#include "dialogs/DialogEquipment.h"
#include "dialogs/DialogLogic.h"
#include "dialogs/DialogNeuesProgramm.h"

using Strings = std::vector<std::string>;

namespace {

// A program folder of its own with an empty Speakers folder.
struct HomeFolder {
    // QTemporaryDir removes the folder and everything under it when the fixture is destroyed.
    QTemporaryDir dir;
    HomeFolder()
    {
        // The Speakers folder must exist before tests write speaker type files into it; the result
        // of mkdir is not checked.
        QDir(dir.path()).mkdir("Speakers");
        // The value ends in a slash, so the tests' expected messages, built with Path as folder +
        // "/" + name, match paths built from this variable followed by a relative name.
        setenv("FENNICK_HOME", (dir.path() + "/").toLocal8Bit().constData(), 1);
    }
    // Unset so that a later test without a HomeFolder does not see a folder that has already been
    // deleted.
    ~HomeFolder() { unsetenv("FENNICK_HOME"); }
    // Returned as local 8-bit bytes because the recorded box texts are compared as std::string.
    std::string Path(const char* name) const
    {
        return (dir.path() + "/" + name).toLocal8Bit().toStdString();
    }
};

// The base is constructed before `home`, so FENNICK_HOME is set only after DialogFixture's own
// setup; `home` is destroyed first, unsetting the variable before the base is torn down.
struct EquipmentTest : DialogFixture {
    HomeFolder home;
};

} // namespace

// A fresh dialog starts at choice 1 with radio 1001 checked. The second dialog shows that the
// choice is read back from the radios only on accept: after clicking 1000, reject leaves 1, and a
// later accept on the same dialog stores 0.
TEST(NeuesProgrammDialog, OpensWithLoadControllerValues)
{
    CDialogNeuesProgramm dlg;
    EXPECT_EQ(dlg.windowTitle(), "Tarvon Fennick - New Program");
    EXPECT_EQ(dlg.m_nChoice, 1);
    // UpdateControls pushes m_nChoice into the radio buttons, so it must run before their checked
    // state is read.
    dlg.UpdateControls();
    Shot(&dlg, "dialog_neues_programm");
    EXPECT_TRUE(Child<QRadioButton>(&dlg, 1001)->isChecked());
    dlg.accept();
    EXPECT_EQ(dlg.m_nChoice, 1);

    CDialogNeuesProgramm other;
    other.UpdateControls();
    Child<QRadioButton>(&other, 1000)->click();
    other.reject();
    EXPECT_EQ(other.m_nChoice, 1);  // Cancel leaves the choice
    other.accept();
    EXPECT_EQ(other.m_nChoice, 0);
}

// Texts outside 1–32 or not starting with a digit are refused with the range message. "5x" is
// accepted as channel 5, so trailing characters are ignored; it passes the range check but, with
// no controller online, ends in the "not available" box while still showing and closing the wait
// box.
TEST_F(EquipmentTest, ChannelTextsOfSingleController)
{
    Online({});
    CDialogEquipment dlg(app);
    dlg.OnInitDialog();
    Shot(&dlg, "dialog_equipment");
    auto* channel = Child<QLineEdit>(&dlg, 1102);
    // "x7" fails because of its leading non-digit, and "" fails as well; each run starts from a
    // cleared recorder so only that text's boxes are compared.
    for (const char* text : {"0", "33", "x7", ""}) {
        ui.Clear();
        channel->setText(text);
        Child<QPushButton>(&dlg, 1094)->click();
        EXPECT_EQ(ui.BoxTexts(), Strings{"Invalid controller channel !\nAllowed is 1 - 32."}) << text;
        EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_OK | MB_ICONHAND));
        // A refused channel must not leave a wait box on screen.
        EXPECT_FALSE(ui.WaitBoxShown());
    }
    ui.Clear();
    channel->setText("5x");
    Child<QPushButton>(&dlg, 1094)->click();
    EXPECT_EQ(ui.BoxTexts(),
              Strings{"Controller 5 not available in system.\nNo equipment will be added."});
    EXPECT_EQ(ui.WaitBoxes(),
              Strings{"Sending speaker type files to controller.\n\nThis can take a few minutes."});
    EXPECT_FALSE(ui.WaitBoxShown());
    // The status line shows the wait text during the send and returns to "Ready." afterwards.
    EXPECT_EQ(ui.StatusTexts(),
              (Strings{"Please wait - Sending speaker type files to controller.", "Ready."}));
}

// Offline, the buttons 1093–1095 and the channel field 1102 are disabled and 1101 is empty, while
// 1099 (appending files) stays usable. Online with a preselected controller, 1093 is enabled and
// the zero-based index 6 is shown one-based as " 7".
TEST_F(EquipmentTest, OfflineAndSelection)
{
    {
        CDialogEquipment dlg(app);
        dlg.OnInitDialog();
        for (int id : {1093, 1094, 1095})
            EXPECT_FALSE(Child<QPushButton>(&dlg, id)->isEnabled()) << id;
        EXPECT_FALSE(Child<QLineEdit>(&dlg, 1102)->isEnabled());
        EXPECT_EQ(Child<QLineEdit>(&dlg, 1101)->text(), "");
        EXPECT_TRUE(Child<QPushButton>(&dlg, 1099)->isEnabled());
    }
    Online({});
    CDialogEquipment dlg(app);
    // Both fields are set before OnInitDialog because the dialog reads them while it initialises.
    dlg.m_bContSelected = 1;
    dlg.m_nContSelected = 6;
    dlg.OnInitDialog();
    EXPECT_TRUE(Child<QPushButton>(&dlg, 1093)->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(&dlg, 1101)->text(), " 7");
}

// With an empty list the combo has no current item (-1), so 1103 and 1100 each report that no
// speaker type is selected.
TEST_F(EquipmentTest, EmptyTableListButtons)
{
    CDialogEquipment dlg(app);
    dlg.OnInitDialog();
    EXPECT_EQ(Child<QComboBox>(&dlg, 1096)->count(), 0);
    EXPECT_EQ(Child<QComboBox>(&dlg, 1096)->currentIndex(), -1);
    Child<QPushButton>(&dlg, 1103)->click();
    Child<QPushButton>(&dlg, 1100)->click();
    // 1104 asks first; MB_DEFBUTTON2 makes No the default answer.
    Child<QPushButton>(&dlg, 1104)->click();  // asks; the fake answers No
    EXPECT_EQ(ui.BoxTexts(), (Strings{"No speaker type selected !", "No speaker type selected !",
                                      "This will remove all filters from selection!\n\nAre you sure ?"}));
    EXPECT_EQ(ui.Boxes()[2].type, unsigned(MB_YESNO | MB_ICONHAND | MB_DEFBUTTON2));

    // Append of a file that is no speaker type file: its whole path in the message.
    const std::string bad = home.Path("Speakers/broken.BLK");
    QFile file(QString::fromStdString(bad));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a speaker type");
    file.close();
    // m_fnChooseFiles takes the place of the file dialog; here it returns the one broken file.
    dlg.m_fnChooseFiles = [bad] { return std::vector<std::string>{bad}; };
    ui.Clear();
    Child<QPushButton>(&dlg, 1099)->click();
    // The message carries the file's full path, as returned by the chooser.
    EXPECT_EQ(ui.BoxTexts(), Strings{"File " + bad +
                                     "\ncould not be added to equipment.\nInvalid file or too "
                                     "much equipment loaded."});
}

// An empty result from the chooser is treated as cancel: no box, the list keeps its three items,
// and the selection stays at index 2 even after 1103 is clicked.
TEST_F(EquipmentTest, CancelOfTheFileDialogChangesNothing)
{
    // Names are 16 characters, padded with spaces, the width that GetBlkName returns for an empty
    // slot below.
    app.m_strBlkName[0] = "Top 12          ";
    app.m_strBlkName[1] = "Sub 18          ";
    app.m_strBlkName[2] = "Mid 10          ";
    CDialogEquipment dlg(app);
    dlg.OnInitDialog();
    auto* list = Child<QComboBox>(&dlg, 1096);
    list->setCurrentIndex(2);
    dlg.m_fnChooseFiles = [] { return std::vector<std::string>{}; };
    Child<QPushButton>(&dlg, 1099)->click();
    Child<QPushButton>(&dlg, 1103)->click();
    EXPECT_EQ(list->currentIndex(), 2);
    EXPECT_EQ(list->count(), 3);
    EXPECT_TRUE(ui.Boxes().empty());
}

// The name in slot 0 has no speaker file in the temporary folder, so the dialog opens with an
// empty list. After the close box, slot 0 holds 16 spaces, and blk.ini has been written even
// though the dialog was rejected.
TEST_F(EquipmentTest, CommandWritesBlkIniAfterTheRun)
{
    const std::string ini = home.Path("blk.ini");
    app.m_strBlkName[0] = "Missing speaker ";  // its file is absent: dropped at the start
    // WhenModal must be registered before OnAddEquipment, whose modal dialog would otherwise
    // block.
    WhenModal([](QWidget* w) {
        auto* dlg = qobject_cast<CDialogEquipment*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "Add Equipment");
        EXPECT_EQ(Child<QComboBox>(dlg, 1096)->count(), 0);
        dlg->reject();  // the close box
    });
    OnAddEquipment(app);
    EXPECT_EQ(app.GetBlkName(0), std::string(16, ' '));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(ini)));
}

// No document, and then a document with no selected controller, give the same message. Marking
// controller index 6 with state 1 passes that check, but with no controller put online in this
// test, the availability check fails and names it one-based as 7.
TEST_F(EquipmentTest, ReloadCommandChecks)
{
    app.m_pActiveDoc = nullptr;
    OnReloadEquipment(app);
    app.m_pActiveDoc = &doc;
    OnReloadEquipment(app);
    doc.m_Cont[6].state = 1;
    OnReloadEquipment(app);
    EXPECT_EQ(ui.BoxTexts(), (Strings{"No controller selected to reload equipment !",
                                      "No controller selected to reload equipment !",
                                      "Controller 7 ist not available in system !"}));
    for (const auto& box : ui.Boxes())
        EXPECT_EQ(box.type, unsigned(MB_OK | MB_ICONHAND));
}

// The reload list starts with "No Speaker" and shows each filter name cut to 16 characters; the
// label shows controller index 2 as 3. An existing Sub 18.BLK, whose file name is the name without
// trailing spaces, makes reloading unnecessary, so nothing is sent.
TEST_F(EquipmentTest, ReloadDialogListAndStoredFile)
{
    Online({2});
    // The explicit length 19 keeps the embedded NUL; constructing from the bare literal would stop
    // at the first NUL.
    app.m_strContFilter[2][1] = std::string("Top 12 long name..\0", 19);
    // 18 characters plus the appended NUL gives the same 19-byte layout as the previous entry.
    app.m_strContFilter[2][2] = std::string("Sub 18            ") + '\0';
    CDialogReloadEquipment dlg(app);
    dlg.m_nCont = 2;
    dlg.OnInitDialog();
    Shot(&dlg, "dialog_reload");
    EXPECT_EQ(Child<QLabel>(&dlg, 1113)->text(), "Selected controller: 3");
    auto* list = Child<QComboBox>(&dlg, 1098);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "No Speaker      ");
    // Only the first 16 of the 18 name characters are shown.
    EXPECT_EQ(list->itemText(1), "Top 12 long name");
    EXPECT_EQ(list->currentIndex(), 0);

    // An empty file is enough: the file's presence alone leads to the "already stored" answer.
    QFile stored(QString::fromStdString(home.Path("Speakers/Sub 18.BLK")));
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.close();
    list->setCurrentIndex(2);
    Child<QPushButton>(&dlg, 1116)->click();
    EXPECT_EQ(ui.BoxTexts(), Strings{"Reloading of selected speaker type not necessary !\nIt is "
                                     "already stored as " + home.Path("Speakers/Sub 18.BLK") + " !"});
    EXPECT_TRUE(Sent().empty());
}

// "Mid_High 12" of the controller would be stored in the file that keeps "Mid/High 12": the
// reload is refused with the store's message before anything is sent.
TEST_F(EquipmentTest, ReloadOfATypeWhoseFileKeepsAnotherIsRefused)
{
    // The file that the controller's name maps to already holds a different 16-byte name at offset
    // 7. The reload stops with a write error before any message is sent or any wait box is shown.
    Online({2});
    app.m_strContFilter[2][1] = std::string("Mid_High 12       ") + '\0';
    std::vector<uint8_t> image(64);
    image[1] = 40;  // block 1: 40 bytes, block 2: 24
    image[2] = image[42] = 0x85;
    image[4] = 0x01;
    image[44] = 0x02;
    image[41] = 24;
    const std::string other = "Mid/High 12     ";
    // Writes the 16-byte name, space padded, at offset 7 of the first block.
    std::copy(other.begin(), other.end(), image.begin() + 7);
    const std::string path = home.Path("Speakers/Mid_High 12.BLK");
    QFile stored(QString::fromStdString(path));
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    // Written as raw bytes so the zero bytes in the image are kept.
    stored.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()));
    stored.close();

    CDialogReloadEquipment dlg(app);
    dlg.m_nCont = 2;
    dlg.OnInitDialog();
    Child<QComboBox>(&dlg, 1098)->setCurrentIndex(1);
    Child<QPushButton>(&dlg, 1116)->click();
    EXPECT_EQ(ui.BoxTexts(), Strings{"Error writing speaker type file\n" + path + " !"});
    EXPECT_TRUE(Sent().empty());
    // No wait box shows that the refusal comes before the sending step starts.
    EXPECT_TRUE(ui.WaitBoxes().empty());
}

// The last controller, marked expertSub and put online, makes the dialog work on the sub filters.
// Each row puts one bad text into one field and expects ReadValues to fail with that field's
// message; a valid Q of 1.5, applied with 1132, is written to app.m_fSubQ[0] and sent.
TEST_F(EquipmentTest, SubConfigRangesAndUpdate)
{
    doc.m_Cont[CONT_MAX - 1].expertSub = 1;  // takes the sub filters
    Online({CONT_MAX - 1});
    CDialogSubConfig dlg(app);
    // The dialog initialises from its own m_fQ and m_fShift arrays, so the six values are copied
    // from `app` before OnInitDialog.
    for (int i = 0; i < 6; ++i) {
        dlg.m_fQ[i] = app.m_fSubQ[i];
        dlg.m_fShift[i] = app.m_fSubShift[i];
    }
    dlg.OnInitDialog();
    Shot(&dlg, "dialog_subconfig");
    EXPECT_EQ(Child<QLineEdit>(&dlg, 1119)->text(), "0.8");
    EXPECT_EQ(Child<QLineEdit>(&dlg, 1122)->text(), "0.93");
    EXPECT_TRUE(Child<QPushButton>(&dlg, 1132)->isDefault());
    struct Row {
        int id;
        const char* text;
        const char* message;
    } rows[] = {
        {1130, "3.5", "Please enter a number between 0.2 and 3."},
        {1125, "0.4", "Please enter a number between 0.5 and 2."},
        {1121, "abc", "Please enter a number."},
    };
    for (const Row& r : rows) {
        ui.Clear();
        // Resetting to the factory defaults before each row clears the previous row's bad text, so
        // only the row's own field can fail.
        dlg.OnLoadFactoryDefault();
        Child<QLineEdit>(&dlg, r.id)->setText(r.text);
        EXPECT_FALSE(dlg.ReadValues());
        EXPECT_EQ(ui.BoxTexts(), Strings{r.message}) << r.text;
        // Range and number errors use an exclamation box with only OK.
        EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_OK | MB_ICONEXCLAMATION));
    }
    dlg.OnLoadFactoryDefault();
    Child<QLineEdit>(&dlg, 1119)->setText("1.5");
    Child<QPushButton>(&dlg, 1132)->click();
    EXPECT_FLOAT_EQ(app.m_fSubQ[0], 1.5f);
    EXPECT_FALSE(Sent().empty());
}

// Without a document the command only informs. With one, it first asks a Yes/No warning that
// defaults to No; the queued answers decide whether the dialog opens. Cancel restores the shift
// that 1132 had already applied and writes no subcfg.dat, while OK writes the file even without
// changes.
TEST_F(EquipmentTest, SubConfigCommandCancelRestores)
{
    app.m_pActiveDoc = nullptr;
    OnSubConfig(app);
    EXPECT_EQ(ui.BoxTexts(),
              Strings{"Sub configuration is only available\nwhen program file is loaded !"});
    app.m_pActiveDoc = &doc;
    ui.Clear();
    OnSubConfig(app);  // the fake answers No to the warning
    // Exactly one box, the warning; answering No opens no dialog.
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));

    const float before = app.m_fSubShift[2];
    // The queued Yes is used by the warning, so it must be queued before the command runs.
    ui.QueueAnswer(IDYES);
    WhenModal([this](QWidget* w) {
        auto* dlg = qobject_cast<CDialogSubConfig*>(w);
        ASSERT_NE(dlg, nullptr);
        Child<QLineEdit>(dlg, 1124)->setText("1.25");
        Child<QPushButton>(dlg, 1132)->click();
        // 1132 applies the new shift to `app` at once, before the dialog closes.
        EXPECT_FLOAT_EQ(app.m_fSubShift[2], 1.25f);
        dlg->reject();
    });
    OnSubConfig(app);
    // Cancel puts back the value saved when the dialog opened.
    EXPECT_EQ(app.m_fSubShift[2], before);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(home.Path("subcfg.dat"))));

    ui.QueueAnswer(IDYES);
    WhenModal([](QWidget* w) { qobject_cast<CDialogSubConfig*>(w)->accept(); });
    OnSubConfig(app);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(home.Path("subcfg.dat"))));
}

// A program folder with "Ü" and a speaker type name with the Latin-1 byte 0xFC: the file
// dialog starts in the Speakers folder, the list shows "ü", and the stored file of that name
// (named in UTF-8) is found with its whole path in the message.
TEST_F(EquipmentTest, UmlautFolderAndLatin1SpeakerName)
{
    // The folder lies inside home.dir, so it is deleted together with it.
    const QString folder = home.dir.path() + QString::fromUtf8("/Lautsprecher-\xC3\x9C");
    ASSERT_TRUE(QDir().mkpath(folder + "/Speakers"));
    // QFile::encodeName gives the bytes the file system expects; this overrides the HomeFolder
    // value, and the fixture's destructor still unsets it.
    setenv("FENNICK_HOME", QFile::encodeName(folder + "/").constData(), 1);
    // SpeakerFilesFolder reads FENNICK_HOME when called, so the new value applies without
    // rebuilding `app`.
    EXPECT_EQ(SpeakerFilesFolder(), folder + "/Speakers");
    EXPECT_TRUE(QDir(SpeakerFilesFolder()).exists());

    Online({2});
    // The literal is split so that the hex escape stops after two digits; "\xFCf" would read the f
    // as part of the escape.
    app.m_strContFilter[2][1] = std::string("L\xFC" "fter 18          ") + '\0';
    // Split for the same reason: the escape would otherwise absorb the following f.
    const QString stored = folder + QString::fromUtf8("/Speakers/L\xC3\xBC" "fter 18.BLK");
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    CDialogReloadEquipment dlg(app);
    dlg.m_nCont = 2;
    dlg.OnInitDialog();
    auto* list = Child<QComboBox>(&dlg, 1098);
    // Filter slot 1 is the only name, so the list holds "No Speaker" plus that name.
    ASSERT_EQ(list->count(), 2);
    // After the Latin-1 byte is turned into one character, the name is cut to 16 characters: nine
    // for "Lüfter 18" plus seven spaces.
    EXPECT_EQ(list->itemText(1), QString::fromUtf8("L\xC3\xBC" "fter 18       "));
    list->setCurrentIndex(1);
    Child<QPushButton>(&dlg, 1116)->click();
    // The expected path uses the encoded file name bytes, matching how the message builds its
    // std::string.
    EXPECT_EQ(ui.BoxTexts(), Strings{"Reloading of selected speaker type not necessary !\nIt is "
                                     "already stored as " + QFile::encodeName(stored).toStdString() +
                                     " !"});
    EXPECT_TRUE(Sent().empty());
}
