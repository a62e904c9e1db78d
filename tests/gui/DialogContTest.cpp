/*
 * Checks the controller and group adjustment dialogs by acting on their child widgets and
 * comparing what ends up stored in the document, sent as three-byte messages, or shown in message
 * boxes. Most cases fill a dialog from the document's record, call OnInitDialog before touching
 * any control, find controls by numeric id, and read the results through doc fields, Sent() and
 * ui. Sent() hands back only the messages sent since its last call, so a bare call drops earlier
 * traffic. The larger cases run over tables of rows and reset the document before each row. The
 * cases that go through doc.EditCont answer the modal dialogs with WhenModal callbacks, nested
 * when the equalizer opens inside the controller dialog.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

#include "DialogTestFixture.h"
#include "SliderCases.h"
#include "dialogs/CustomSliderCtrl.h"
#include "dialogs/DialogCont.h"
#include "dialogs/DialogGraf.h"
#include "dialogs/DialogGruppe.h"
#include "dialogs/DialogLogic.h"
#include "dialogs/DialogWidgets.h"
#include "dialogs/DocumentDialogs.h"
#include "platform/Trace.h"
#include "shell/Dib.h"

using Strings = std::vector<std::string>;

namespace {

constexpr int CONT = 1;  // channel 2: three-byte commands start with 0x81

// Fixture for the controller dialog; Fill and FocusOut are shared by most cases, and Fill must run
// before OnInitDialog so the controls start from the record.
struct ContDialogTest : DialogFixture {
    // A controller dialog filled from the record as the document's edit fills it.
    void Fill(CDialogCont& dlg, int c = CONT) { dlg.Fill(doc.ContDialogValues(c)); }
    // Delivers a focus-out event straight to the widget, so an edit's take-over-on-focus-loss
    // handler runs without moving the real keyboard focus anywhere.
    static void FocusOut(QWidget* w)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }
};

} // namespace

// The title is built in OnInitDialog, so the name and online flag set before that call decide it;
// a name already beginning with "Controller" gets no second "Controller", and offline adds " -
// offline".
TEST_F(ContDialogTest, Titles)
{
    struct Row {
        const char* name;
        bool online;
        const char* title;
    } rows[] = {
        {"Controller 5", true, "Adjustment for Controller 5"},
        {"Stage left", true, "Adjustment for Controller Stage left"},
        {"Controller 5", false, "Adjustment for Controller 5 - offline"},
    };
    for (const Row& r : rows) {
        app.m_bOnline = r.online;
        CDialogCont dlg;
        Fill(dlg);
        // Set after Fill so this name, not the record's, is what OnInitDialog reads.
        dlg.m_strName = r.name;
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.windowTitle().toStdString(), r.title);
    }
}

// With Auto Send on, each slider change is stored in the document and sent at once; the third byte
// follows the stored level: 0 gives 6E, 1 gives 6F, 12 gives 7A, -60 gives 32.
TEST_F(ContDialogTest, SliderStepWithAutoSendGoesToDocumentAndWire)
{
    Online({CONT});
    CDialogCont dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    Shot(&dlg, "dialog_cont");
    // Send is disabled while Auto Send is on, because every change has already gone out.
    EXPECT_FALSE(Child<QPushButton>(&dlg, 1005)->isEnabled());
    QSlider* bass = Child<QSlider>(&dlg, 1043);
    // The slider position is the negated level, so Up lowers the position and raises the level
    // from 0 to 1.
    KeyClick(bass, Qt::Key_Up);
    EXPECT_EQ(doc.m_Cont[CONT].level[0], 1);
    EXPECT_EQ(Sent(), Strings{"81 01 6F"});
    // The minimum position is level 12 and the maximum is level -60, the two ends of the level
    // range.
    bass->setValue(LEVEL_SLIDER_MIN);
    EXPECT_EQ(doc.m_Cont[CONT].level[0], 12);
    bass->setValue(LEVEL_SLIDER_MAX);
    EXPECT_EQ(doc.m_Cont[CONT].level[0], -60);
    EXPECT_EQ(Sent(), (Strings{"81 01 7A", "81 01 32"}));
}

// With Auto Send off, changes are still stored but held back until Send is pressed.
TEST_F(ContDialogTest, AutoSendOffSendsOnlyWithSend)
{
    Online({CONT});
    app.m_bAutoSend = 0;
    CDialogCont dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    QPushButton* send = Child<QPushButton>(&dlg, 1005);
    EXPECT_TRUE(send->isEnabled());
    // Slider 1046 is the master level: one Down step stores -1, which Send later puts out as "81
    // 00 6D".
    KeyClick(Child<QSlider>(&dlg, 1046), Qt::Key_Down);
    EXPECT_EQ(doc.m_Cont[CONT].masterLevel, -1);
    EXPECT_TRUE(Sent().empty());
    send->click();
    EXPECT_EQ(Sent(), Strings{"81 00 6D"});
}

// Each toggle flips its stored value and redraws its image (grey when off, red when on); toggling
// one setting leaves the others as they were.
TEST_F(ContDialogTest, TogglesStoreEveryValueAndShowTheirImage)
{
    Online({CONT});
    CDialogCont dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    // The pixel at (1, 1) is read from the button's bitmap to tell its off and on images apart.
    auto* mute = Child<CBitmapButton>(&dlg, 1053);
    EXPECT_EQ(mute->Bitmap().toImage().pixel(1, 1), qRgb(192, 192, 192));
    mute->click();
    EXPECT_EQ(doc.m_Cont[CONT].mute[0], 1);
    EXPECT_EQ(mute->Bitmap().toImage().pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(Sent(), Strings{"81 0C 01"});
    Child<CBitmapButton>(&dlg, 1060)->click();  // Master phase
    EXPECT_EQ(doc.m_Cont[CONT].masterPhaseRev, 1);
    // Keylock starts at 1 in the default record, so this first click stores 0 and sends "81 21
    // 10".
    Child<CBitmapButton>(&dlg, 1115)->click();  // keylock 1 -> 0
    EXPECT_EQ(doc.m_Cont[CONT].keylock, 0);
    EXPECT_EQ(doc.m_Cont[CONT].mute[0], 1);
    EXPECT_EQ(Sent(), (Strings{"81 0D 08", "81 21 10"}));
}

// Enter goes to the focused enabled button; with no button focused it acts as Send, so with Auto
// Send off it sends the held master change, and with it on there is nothing left to send.
TEST_F(ContDialogTest, EnterGoesToTheFocusedButtonElseToSend)
{
    // What Enter did: the messages sent, the settings toggled, the boxes shown, the
    // equalizer opened, and whether the dialog is still open.
    struct Row {
        int focus;  // 0: no control
        Strings autoSendOn;
        Strings autoSendOff;
    } rows[] = {
        {0, {"open"}, {"81 00 6D", "open"}},
        {1046, {"open"}, {"81 00 6D", "open"}},  // a slider
        {1049, {"open"}, {"81 00 6D", "open"}},  // a delay edit
        {1005, {"open"}, {"81 00 6D", "open"}},  // Send, disabled with Auto Send on
        {IDOK, {"OK"}, {"OK"}},
        {IDCANCEL, {"Cancel"}, {"Cancel"}},
        {1004, {"equalizer", "open"}, {"equalizer", "open"}},
        {1117, {"Speaker connection info for\nNo Speaker not available !", "open"},
         {"Speaker connection info for\nNo Speaker not available !", "open"}},
        {1118, {"Expert Sub only mode info file\nEXPERTSUB.FNI not available !", "open"},
         {"Expert Sub only mode info file\nEXPERTSUB.FNI not available !", "open"}},
        {1053, {"81 0C 01", "mute", "open"}, {"mute", "open"}},
        {1057, {"81 0D 01", "phase", "open"}, {"phase", "open"}},
        {1115, {"81 21 10", "keylock", "open"}, {"keylock", "open"}},
        {1070, {"84 0C 08", "solo", "open"}, {"84 0C 08", "solo", "open"}},  // mutes the others
    };
    // Set by the modal hook when the equalizer dialog appears; cleared each row so that only the
    // current press counts.
    bool equalizer = false;
    for (const Row& r : rows) {
        for (int autoSend : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "focus " << r.focus << ", Auto Send " << autoSend);
            app.m_bAutoSend = autoSend;
            doc.LoadContDefault();
            Online({CONT, 4});
            CDialogCont dlg;
            Fill(dlg);
            dlg.OnInitDialog();
            // A master level change for Send to carry; with Auto Send on it has already gone out,
            // and the next two lines drop that message and any boxes.
            KeyClick(dlg.LevelSlider(3), Qt::Key_Down);  // something for Send to send
            Sent();
            ui.Clear();
            equalizer = false;
            // Only the equalizer row needs the hook; it rejects the equalizer at once so Enter
            // returns and the outer dialog stays open.
            if (r.focus == 1004)
                WhenModal([&equalizer](QWidget* w) {
                    if (auto* graf = qobject_cast<CDialogGraf*>(w)) {
                        equalizer = true;
                        graf->reject();
                    }
                });
            // Focus 0 presses Enter with no control focused.
            QWidget* target = r.focus ? Child<QWidget>(&dlg, r.focus) : nullptr;
            QWidget* focus = PressEnter(&dlg, target);
            // A disabled target such as Send with Auto Send on cannot take the focus, so the focus
            // is only checked for enabled ones.
            if (target && target->isEnabled()) {
                EXPECT_EQ(focus, target);
            }
            Strings did = Sent();
            const ContValues& c = doc.m_Cont[CONT];
            // Each setting a press may have changed is turned into a word, so a single list holds
            // the messages, the toggles, the boxes, the equalizer and the dialog's state in that
            // order.
            if (c.mute[0])
                did.push_back("mute");
            if (c.phaseRev[0])
                did.push_back("phase");
            // Keylock defaults to 1, so only 0 means Enter toggled it.
            if (!c.keylock)
                did.push_back("keylock");
            // Solo on controller 1 mutes the others, so channel 4's master mute shows that solo
            // was pressed.
            if (doc.m_Cont[4].masterMute)
                did.push_back("solo");
            for (const std::string& box : ui.BoxTexts())
                did.push_back(box);
            if (equalizer)
                did.push_back("equalizer");
            did.push_back(DialogState(dlg));
            EXPECT_EQ(did, autoSend ? r.autoSendOn : r.autoSendOff);
            dlg.hide();
        }
    }
}

// Rows drive the Bass level slider by keys, held mouse buttons and the wheel; Up or Left raise the
// level by 1, PageUp by 2, Home jumps to 12 and End to -60.
TEST_F(ContDialogTest, LevelSliderKeysAndHeldButtons)
{
    using W = SliderWhere;
    const Qt::Key NO_KEY = Qt::Key_unknown;
    // The value is the Bass level before (slider position = -level).
    const std::vector<SliderCase> rows = {
        {0, Qt::Key_Up, Qt::NoButton, W::KEY, 0, 0, {"81 01 6F"}},
        {0, Qt::Key_Left, Qt::NoButton, W::KEY, 0, 0, {"81 01 6F"}},
        {0, Qt::Key_Down, Qt::NoButton, W::KEY, 0, 0, {"81 01 6D"}},
        {0, Qt::Key_Right, Qt::NoButton, W::KEY, 0, 0, {"81 01 6D"}},
        {0, Qt::Key_PageUp, Qt::NoButton, W::KEY, 0, 0, {"81 01 70"}},
        {0, Qt::Key_PageDown, Qt::NoButton, W::KEY, 0, 0, {"81 01 6C"}},
        {0, Qt::Key_Home, Qt::NoButton, W::KEY, 0, 0, {"81 01 7A"}},
        {0, Qt::Key_End, Qt::NoButton, W::KEY, 0, 0, {"81 01 32"}},
        // Held: 1 dB pages until the thumb covers the pointer, none beyond, no jump.
        {12, NO_KEY, Qt::LeftButton, W::BELOW, 0, 20,
         {"81 01 78", "81 01 76", "81 01 74", "81 01 72", "81 01 70", "81 01 6E", "81 01 6C"}},
        {0, NO_KEY, Qt::LeftButton, W::ABOVE, -8, 20,
         {"81 01 70", "81 01 72", "81 01 74", "81 01 76", "81 01 78"}},
        {-60, NO_KEY, Qt::LeftButton, W::ABOVE, -10, 40,
         {"81 01 34", "81 01 36", "81 01 38", "81 01 3A", "81 01 3C", "81 01 3E", "81 01 40",
          "81 01 42", "81 01 44", "81 01 46", "81 01 48", "81 01 4A", "81 01 4C", "81 01 4E",
          "81 01 50", "81 01 52", "81 01 54", "81 01 56", "81 01 58", "81 01 5A", "81 01 5C",
          "81 01 5E", "81 01 60", "81 01 62", "81 01 64", "81 01 66", "81 01 68", "81 01 6A",
          "81 01 6C", "81 01 6E", "81 01 70", "81 01 72", "81 01 74", "81 01 76", "81 01 78",
          "81 01 7A"}},
        // A box that opens takes the mouse: no page behind it.
        {12, NO_KEY, Qt::LeftButton, W::BELOW, 0, 20, {"81 01 78", "81 01 76"}, true},
        // A click pages once; a press on the thumb moves nothing until it is dragged.
        {12, NO_KEY, Qt::LeftButton, W::BELOW, 0, 0, {"81 01 78"}},
        {0, NO_KEY, Qt::LeftButton, W::THUMB, 10, 5, {"81 01 64"}},
        // The right and middle buttons do nothing.
        {12, NO_KEY, Qt::RightButton, W::BELOW, 0, 20, {}},
        {0, NO_KEY, Qt::RightButton, W::ABOVE, -8, 20, {}},
        {0, NO_KEY, Qt::RightButton, W::THUMB, 10, 5, {}},
        {12, NO_KEY, Qt::MiddleButton, W::BELOW, 0, 20, {}},
        {0, NO_KEY, Qt::MiddleButton, W::ABOVE, -8, 20, {}},
        {0, NO_KEY, Qt::MiddleButton, W::THUMB, 10, 5, {}},
        // Nor while the left one is held: the page goes on, the thumb follows on.
        {12, NO_KEY, Qt::LeftButton, W::BELOW, 0, 20,
         {"81 01 78", "81 01 76", "81 01 74", "81 01 72", "81 01 70", "81 01 6E", "81 01 6C"},
         false, Qt::RightButton},
        {0, NO_KEY, Qt::LeftButton, W::ABOVE, -8, 20,
         {"81 01 70", "81 01 72", "81 01 74", "81 01 76", "81 01 78"}, false, Qt::MiddleButton},
        {0, NO_KEY, Qt::LeftButton, W::THUMB, 10, 5, {"81 01 64"}, false, Qt::RightButton},
        {0, NO_KEY, Qt::LeftButton, W::THUMB, 10, 5, {"81 01 64"}, false, Qt::MiddleButton},
        // A wheel notch turns 3 lines here, as 3 Up or Down keys; parts of a line add up.
        {0, NO_KEY, Qt::NoButton, W::WHEEL, 120, 1, {"81 01 6F", "81 01 70", "81 01 71"}},
        {0, NO_KEY, Qt::NoButton, W::WHEEL, -120, 1, {"81 01 6D", "81 01 6C", "81 01 6B"}},
        {0, NO_KEY, Qt::NoButton, W::WHEEL, -20, 1, {}},
        {0, NO_KEY, Qt::NoButton, W::WHEEL, -20, 2, {"81 01 6D"}},
        {0, NO_KEY, Qt::NoButton, W::WHEEL, -60, 2, {"81 01 6D", "81 01 6C", "81 01 6B"}},
        {11, NO_KEY, Qt::NoButton, W::WHEEL, 120, 2, {"81 01 7A"}},
    };
    // Each row is run by RunSliderCases with a freshly built dialog per style, and the second
    // callback collects what was sent.
    RunSliderCases(
        rows,
        [this](const SliderCase& r, QStyle* style) {
            // Reset per row so that the level set next is the only difference from the default
            // record.
            doc.LoadContDefault();
            doc.m_Cont[CONT].level[0] = r.value;
            Online({CONT});
            auto dlg = std::make_unique<CDialogCont>();
            Fill(*dlg);
            auto* slider = static_cast<CSliderCtrl*>(dlg->LevelSlider(0));
            // The style is set before OnInitDialog so the dialog lays out the slider under that
            // style.
            slider->setStyle(style);
            dlg->OnInitDialog();
            ShowActive(dlg.get());
            return SliderUnderTest{std::move(dlg), slider};
        },
        [this] { return Sent(); });
}

// Typed delay text is stored and sent only when the edit loses focus, a spin step is made or the
// dialog's surface is right-clicked; until then the document keeps 0.
TEST_F(ContDialogTest, TypedDelayTakenOverOnlyOnFocusLoss)
{
    Online({CONT});
    CDialogCont dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    QLineEdit* bass = Child<QLineEdit>(&dlg, 1049);
    EXPECT_EQ(dlg.DelayEditColour(0), QColor(CAdjustDialog::WHITE));
    // "1,5" is taken over as 3 (shown as 1.088), whereas "1.5" elsewhere gives 4; the shown text
    // is rebuilt from the stored step.
    bass->setText("1,5");
    EXPECT_EQ(doc.m_Cont[CONT].delay[0], 0);
    EXPECT_TRUE(Sent().empty());
    FocusOut(bass);
    EXPECT_EQ(doc.m_Cont[CONT].delay[0], 3);
    EXPECT_EQ(bass->text(), "1.088");
    // Both the colour the dialog keeps for the edit and the edit's own palette turn pink once a
    // delay of 3 is stored.
    EXPECT_EQ(dlg.DelayEditColour(0), QColor(CAdjustDialog::PINK));
    EXPECT_EQ(bass->palette().color(QPalette::Base), QColor(CAdjustDialog::PINK));
    EXPECT_FALSE(Sent().empty());
    // The up-down position runs opposite to the delay: 254 minus the stored step, here 251.
    EXPECT_EQ(dlg.DelaySpin(0)->GetPos(), 254 - 3);

    // An up-down step takes the delays from the up-downs and replaces untaken text.
    bass->setText("50");
    // The step starts from the up-down's value, delay 3, not from the typed "50", so the result is
    // 4 and the text shows 1.451.
    dlg.DelaySpin(0)->StepUp();
    EXPECT_EQ(doc.m_Cont[CONT].delay[0], 4);
    EXPECT_EQ(bass->text(), "1.451");

    // A right click on the dialog's surface takes typed delays over.
    Child<QLineEdit>(&dlg, 1052)->setText("1999.82");
    // (4, 4) lies on the dialog's free surface; "1999.82" is stored as 5512.
    RightClick(&dlg, QPoint(4, 4));
    EXPECT_EQ(doc.m_Cont[CONT].masterDelay, 5512);
}

// Each row says where the right click lands and whether typed delays are taken over; only a click
// that ends up at the dialog itself, including one on a disabled control, takes them over.
TEST_F(ContDialogTest, OnlyARightClickOnTheDialogsSurfaceTakesTypedDelaysOver)
{
    // What the click lands on: a control by id, a static or group box by its text, or the
    // dialog's free surface ("").
    struct Row {
        int id;
        const char* text;
        bool takesOver;
    } rows[] = {
        {0, "", true},
        {0, "Level", true},    // a static
        {0, "Speaker", true},  // a group box
        {1053, nullptr, false},  // a toggle
        {1004, nullptr, false},  // a push button
        {1043, nullptr, false},  // a slider
        {1114, nullptr, false},  // a list
        {1062, nullptr, false},  // an up-down
        // A disabled control gets no mouse input: the click is the dialog's.
        {1005, nullptr, true},  // Send, with Auto Send on
        {1076, nullptr, true},  // the Hi Cut lists outside Expert Sub
        {1097, nullptr, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.id << " " << (r.text ? r.text : ""));
        doc.LoadContDefault();
        CDialogCont dlg;
        Fill(dlg);
        dlg.OnInitDialog();
        QPoint at(4, 4);
        if (r.id) {
            // A control is hit at its centre.
            at = Child<QWidget>(&dlg, r.id)->geometry().center();
        } else if (r.text && *r.text) {
            for (QWidget* w : dlg.findChildren<QWidget*>()) {
                auto* label = qobject_cast<QLabel*>(w);
                auto* box = qobject_cast<QGroupBox*>(w);
                // A label is hit at its centre; a group box just inside its bottom-left corner, on
                // the frame and away from the controls it holds.
                if ((label && label->text() == r.text) || (box && box->title() == r.text))
                    at = label ? label->geometry().center()
                               : box->geometry().bottomLeft() + QPoint(4, -4);
            }
        }
        // The dialog must be shown and active so the window-system click below reaches the widget
        // under the pointer.
        ShowActive(&dlg);
        QLineEdit* master = Child<QLineEdit>(&dlg, 1052);
        master->setFocus();
        master->setText("1999.82");
        // Guards the table: exactly the three rows marked as disabled controls land on a disabled
        // child, so those rows really test clicks on disabled controls.
        ASSERT_EQ(r.id == 1005 || r.id == 1076 || r.id == 1097,
                  dlg.childAt(at) && !dlg.childAt(at)->isEnabled());
        // A click as the window system delivers it: to the control under the pointer,
        // which takes the focus by its focus policy.
        QTest::mouseClick(dlg.windowHandle(), Qt::RightButton, {}, at);
        // Taken over, "1999.82" becomes 5512 and reads back as "1999.819"; otherwise nothing is
        // stored and the text stays as typed.
        EXPECT_EQ(doc.m_Cont[CONT].masterDelay, r.takesOver ? 5512 : 0);
        // Typed text that is not taken over stays as typed.
        EXPECT_EQ(master->text().toStdString(), r.takesOver ? "1999.819" : "1999.82");
        // In every row the master edit keeps the focus after the right click.
        EXPECT_EQ(QApplication::focusWidget(), master);
        dlg.hide();
    }
}

// Values out of range or below zero are refused on focus loss with one stop box; the edit is reset
// to "0.000" and nothing is stored.
TEST_F(ContDialogTest, TypedDelayRefusals)
{
    struct Row {
        int id;
        const char* text;
        const char* message;
    } rows[] = {
        {1050, "92.336", MSG_DELAY_RANGE},
        {1052, "2000", MSG_DELAY_RANGE},
        {1051, "-0.55", MSG_NEGATIVE_DELAY},
    };
    for (const Row& r : rows) {
        ui.Clear();
        CDialogCont dlg;
        Fill(dlg);
        dlg.OnInitDialog();
        QLineEdit* edit = Child<QLineEdit>(&dlg, r.id);
        edit->setText(r.text);
        FocusOut(edit);
        ASSERT_EQ(ui.Boxes().size(), 1u) << r.text;
        EXPECT_EQ(ui.Boxes()[0].text, r.message);
        EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_OK | MB_ICONSTOP));
        // The refused text is replaced by the still-stored 0, shown with three decimals.
        EXPECT_EQ(edit->text(), "0.000");
        EXPECT_EQ(doc.m_Cont[CONT].delay[1], 0);
        EXPECT_EQ(doc.m_Cont[CONT].masterDelay, 0);
    }
    // Accepted edges: -0.54 rounds to 0, 92.335 to 254.
    CDialogCont dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    Child<QLineEdit>(&dlg, 1049)->setText("-0.54");
    Child<QLineEdit>(&dlg, 1050)->setText("92.335");
    ui.Clear();
    FocusOut(Child<QLineEdit>(&dlg, 1050));
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(doc.m_Cont[CONT].delay[0], 0);
    EXPECT_EQ(doc.m_Cont[CONT].delay[1], 254);
}

// Send first takes over the typed delays; a refused one brings the range box followed by an
// exclamation box saying nothing was sent, and nothing goes out.
TEST_F(ContDialogTest, SendWithRefusedDelaySendsNothing)
{
    Online({CONT});
    app.m_bAutoSend = 0;
    CDialogCont dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    Child<QLineEdit>(&dlg, 1049)->setText("100");
    Child<QPushButton>(&dlg, 1005)->click();
    EXPECT_EQ(ui.BoxTexts(), (Strings{MSG_DELAY_RANGE, MSG_NOT_SENT}));
    EXPECT_EQ(ui.Boxes()[1].type, unsigned(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_TRUE(Sent().empty());
}

// While solo is active, both OK and Cancel are refused with a box and the dialog does not finish;
// once solo is released OK closes it and copies the name edit into m_strName.
TEST_F(ContDialogTest, SoloRefusesOkAndCancel)
{
    Online({CONT, 4});
    CDialogCont dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    int finished = 0;
    QObject::connect(&dlg, &QDialog::finished, [&](int) { ++finished; });
    Child<CBitmapButton>(&dlg, 1070)->click();
    EXPECT_EQ(doc.m_Cont[4].masterMute, 1);
    // Neither call emits finished, so the counter stays at 0.
    dlg.accept();
    dlg.reject();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(ui.BoxTexts(), (Strings{MSG_SOLO_ACTIVE, MSG_SOLO_ACTIVE}));
    Child<CBitmapButton>(&dlg, 1070)->click();
    EXPECT_EQ(doc.m_Cont[4].masterMute, 0);
    // Edit 1048 is the name; its text reaches m_strName only on the accepted close.
    Child<QLineEdit>(&dlg, 1048)->setText("Stage left");
    dlg.accept();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strName, "Stage left");
}

// A refused OK still takes the typed delay over first, so the stored value is 4 and the edit shows
// its stored colour even though the dialog stays open.
TEST_F(ContDialogTest, OkRefusedWhileSoloShowsTheStoredDelaysColour)
{
    CDialogCont dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    Child<CBitmapButton>(&dlg, 1070)->click();
    QLineEdit* bass = Child<QLineEdit>(&dlg, 1049);
    bass->setText("1.5");
    dlg.accept();
    EXPECT_EQ(ui.BoxTexts(), Strings{MSG_SOLO_ACTIVE});
    EXPECT_EQ(doc.m_Cont[CONT].delay[0], 4);
    EXPECT_EQ(bass->palette().color(QPalette::Base), QColor(CAdjustDialog::PINK));
}

// The Hi Cut list has 33 entries from 80 Hz up to 200 Hz and is disabled outside Expert Sub; each
// click on the Expert Sub radio button shows the advanced-feature box, and switching to 1110
// clears Expert Sub and Bass only, sets Mid/High only, and puts Hi Cut back to 8.
TEST_F(ContDialogTest, RackModesAndHiCut)
{
    CDialogCont dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    auto* hiCut = Child<QComboBox>(&dlg, 1076);
    EXPECT_EQ(hiCut->count(), 33);
    EXPECT_EQ(hiCut->currentText(), "80 Hz");
    EXPECT_EQ(hiCut->itemText(32), "200 Hz");
    EXPECT_FALSE(hiCut->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>(&dlg, 1109)->isChecked());
    // Two clicks give two boxes, so the box appears even when Expert Sub is already selected.
    for (int click = 0; click < 2; ++click)
        Child<QRadioButton>(&dlg, 1112)->click();
    EXPECT_EQ(ui.BoxTexts(),
              (Strings(2, "This is an advanced Zelvar-Feature.\nFor more information select "
                          "the corresponding Info button.")));
    EXPECT_EQ(doc.m_Cont[CONT].expertSub, 1);
    EXPECT_EQ(doc.m_Cont[CONT].bassOnly, 1);
    EXPECT_TRUE(hiCut->isEnabled());
    EXPECT_TRUE(Child<QComboBox>(&dlg, 1097)->isEnabled());
    EXPECT_EQ(Child<QLabel>(&dlg, 1075)->text(), "Hi Cut");
    Child<QRadioButton>(&dlg, 1110)->click();
    EXPECT_EQ(doc.m_Cont[CONT].expertSub, 0);
    EXPECT_EQ(doc.m_Cont[CONT].bassOnly, 0);
    EXPECT_EQ(doc.m_Cont[CONT].midHighOnly, 1);
    EXPECT_EQ(doc.m_Cont[CONT].hiCut, 8);
    EXPECT_FALSE(hiCut->isEnabled());
    // Outside Expert Sub the Hi Cut label is blanked as well as the list disabled.
    EXPECT_EQ(Child<QLabel>(&dlg, 1075)->text(), "");
}

// Speaker pictures are looked up as "<speaker name>.FNI" in the Speakers folder under the home
// path taken from the environment; a missing or unreadable picture shows a stop box naming the
// file and no window.
TEST_F(ContDialogTest, SpeakerListAndPictures)
{
    QTemporaryDir home;
    QDir(home.path()).mkdir("Speakers");
    setenv("FENNICK_HOME", (home.path() + "/").toLocal8Bit().constData(), 1);
    CDialogCont dlg;
    Fill(dlg);
    // With the folder empty the list has only one entry, so type 5 selects nothing and the current
    // index stays -1.
    dlg.m_nSpeakerType = 5;
    dlg.OnInitDialog();
    auto* speakers = Child<QComboBox>(&dlg, 1061);
    EXPECT_EQ(speakers->count(), 1);
    EXPECT_EQ(speakers->currentIndex(), -1);

    // Type 0 is named "No Speaker" in the box, in the window title and in the picture's file name.
    dlg.m_nSpeakerType = 0;
    dlg.OnSpeakerInfo();
    dlg.OnExpertSubInfo();
    EXPECT_EQ(ui.BoxTexts(), (Strings{"Speaker connection info for\nNo Speaker not available !",
                                      "Expert Sub only mode info file\nEXPERTSUB.FNI not available !"}));
    EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_OK | MB_ICONSTOP));

    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(home.path() + "/Speakers/No Speaker.FNI", "BMP"));
    ui.Clear();
    dlg.OnSpeakerInfo();
    EXPECT_TRUE(ui.Boxes().empty());
    ASSERT_NE(dlg.SpeakerInfoWnd(), nullptr);
    EXPECT_TRUE(dlg.SpeakerInfoWnd()->isVisible());
    EXPECT_EQ(dlg.SpeakerInfoWnd()->windowTitle(), "Speaker connection info for No Speaker");

    // A picture larger than the reader shows (5000 x 4000, 24 bits) is no picture: the
    // reader's "Read error", then the missing picture's message, and no window.
    QByteArray large(54, '\0');
    // Writes v as little-endian bytes into the header buffer, the byte order of BMP header fields.
    const auto put = [&large](int pos, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            large[pos + i] = char(v >> (8 * i));
    };
    large[0] = 'B';
    large[1] = 'M';
    put(10, 54, 4);    // pixel data offset
    put(14, 40, 4);    // info header size
    put(18, 5000, 4);  // width
    put(22, 4000, 4);  // height
    put(26, 1, 2);     // planes
    put(28, 24, 2);    // bits per pixel
    put(34, 4, 4);     // image size: the few pixel bytes that follow
    large.append(4, '\0');
    // The oversize picture goes under the Expert Sub info name, so OnExpertSubInfo is the one that
    // fails to read it.
    QFile expertSub(home.path() + "/Speakers/EXPERTSUB.FNI");
    ASSERT_TRUE(expertSub.open(QIODevice::WriteOnly));
    expertSub.write(large);
    expertSub.close();
    ui.Clear();
    TraceCapture trace;
    dlg.OnExpertSubInfo();
    EXPECT_EQ(ui.BoxTexts(),
              (Strings{"Read error", "Expert Sub only mode info file\nEXPERTSUB.FNI not available !"}));
    // The reader must not log the message that reports a successful read.
    EXPECT_FALSE(trace.Contains("File konnte gelesen werden\n"));
    ASSERT_NE(dlg.ExpertSubInfoWnd(), nullptr);
    // The info window object exists but is never shown after the failed read.
    EXPECT_FALSE(dlg.ExpertSubInfoWnd()->isVisible());
    unsetenv("FENNICK_HOME");
}

// A speaker type name with the Latin-1 byte 0xFC in a program folder with "Ü": the picture
// named in UTF-8 is found and titled with "ü"; a missing one is named correctly in the
// message; a FIFO in its place neither blocks nor counts as a picture.
TEST_F(ContDialogTest, SpeakerPictureOfALatin1NameInAnUmlautFolder)
{
    QTemporaryDir dir;
    // The folder name holds "Ü" in UTF-8 and is passed to the environment through
    // QFile::encodeName, so the dialog must build paths through the same encoding.
    const QString home = dir.path() + QString::fromUtf8("/Lautsprecher-\xC3\x9C");
    ASSERT_TRUE(QDir().mkpath(home + "/Speakers"));
    setenv("FENNICK_HOME", QFile::encodeName(home + "/").constData(), 1);
    // The stored filter names are blank-padded and end in a NUL; the first holds the Latin-1 byte
    // for "ü".
    app.m_strContFilter[CONT][1] = std::string("L\xFC" "fter 18          ") + '\0';
    app.m_strContFilter[CONT][2] = std::string("Pipe              ") + '\0';
    CDialogCont dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    // The list converts the Latin-1 name to "ü" and keeps 16 characters, trailing blanks included,
    // while the messages and file names below drop the blanks.
    EXPECT_EQ(Child<QComboBox>(&dlg, 1061)->itemText(1), QString::fromUtf8("L\xC3\xBC" "fter 18       "));

    dlg.m_nSpeakerType = 1;
    dlg.OnSpeakerInfo();
    EXPECT_EQ(ui.BoxTexts(), Strings{"Speaker connection info for\nL\xC3\xBC" "fter 18 not available !"});
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(home + QString::fromUtf8("/Speakers/L\xC3\xBC" "fter 18.FNI"), "BMP"));
    ui.Clear();
    dlg.OnSpeakerInfo();
    EXPECT_TRUE(ui.Boxes().empty());
    ASSERT_NE(dlg.SpeakerInfoWnd(), nullptr);
    EXPECT_TRUE(dlg.SpeakerInfoWnd()->isVisible());
    EXPECT_EQ(dlg.SpeakerInfoWnd()->windowTitle(),
              QString::fromUtf8("Speaker connection info for L\xC3\xBC" "fter 18"));

    // A FIFO under the picture's name must be opened without blocking and must not count as a
    // picture, so the missing-picture box appears.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home + "/Speakers/Pipe.FNI").constData(), 0600), 0);
    ui.Clear();
    dlg.m_nSpeakerType = 2;
    dlg.OnSpeakerInfo();
    EXPECT_EQ(ui.BoxTexts(), Strings{"Speaker connection info for\nPipe not available !"});
    unsetenv("FENNICK_HOME");
}

// Going through the document, a cancelled dialog restores the record as it was before and sends
// the restored value, here level 0 as "81 01 6E" after the step's "81 01 6F".
TEST_F(ContDialogTest, CancelThroughTheDocumentRestoresAndResends)
{
    Online({CONT});
    CDocumentDialogs dialogs;
    doc.SetDialogs(&dialogs);
    WhenModal([](QWidget* w) {
        auto* dlg = qobject_cast<CDialogCont*>(w);
        ASSERT_NE(dlg, nullptr);
        KeyClick(dlg->LevelSlider(0), Qt::Key_Up);
        dlg->reject();
    });
    // EditCont opens the dialog modally; the WhenModal hook above acts on it and cancels.
    doc.EditCont(CONT);
    EXPECT_EQ(doc.m_Cont[CONT].level[0], 0);
    EXPECT_EQ(Sent(), (Strings{"81 01 6F", "81 01 6E"}));
}

// An equalizer accepted inside the controller dialog stays stored when the outer dialog is
// cancelled; only the master change made afterwards is restored and resent.
TEST_F(ContDialogTest, AcceptedEqualizerSurvivesOuterCancel)
{
    Online({CONT});
    CDocumentDialogs dialogs;
    doc.SetDialogs(&dialogs);
    WhenModal([](QWidget* w) {
        auto* dlg = qobject_cast<CDialogCont*>(w);
        ASSERT_NE(dlg, nullptr);
        WhenModal([](QWidget* g) {
            auto* graf = qobject_cast<CDialogGraf*>(g);
            ASSERT_NE(graf, nullptr);
            // The equalizer's title numbers controllers from 1, so controller index 1 reads as
            // Controller 2.
            EXPECT_EQ(graf->windowTitle(), "Graphic Equalizer for Controller 2");
            KeyClick(graf->Slider(10), Qt::Key_Up);
            graf->accept();
        });
        Child<QPushButton>(dlg, 1004)->click();
        KeyClick(dlg->LevelSlider(3), Qt::Key_Up);
        dlg->reject();
    });
    doc.EditCont(CONT);
    EXPECT_EQ(doc.m_Cont[CONT].eq[10], 1);
    EXPECT_EQ(doc.m_Cont[CONT].masterLevel, 0);
    // The accepted equalizer change leaves the document modified even though the outer edit was
    // cancelled.
    EXPECT_TRUE(doc.IsModified());
    // In order: the equalizer step, the master step, then the restore of the master level to 0 on
    // cancel.
    EXPECT_EQ(Sent(), (Strings{"81 2C 3D", "81 00 6F", "81 00 6E"}));
}

// A cancelled second equalizer visit goes back to what the first, accepted visit stored, so eq[4]
// ends at 1 rather than 2.
TEST_F(ContDialogTest, CancelledEqualizerReturnsToAcceptedValues)
{
    Online({CONT});
    CDocumentDialogs dialogs;
    doc.SetDialogs(&dialogs);
    WhenModal([](QWidget* w) {
        auto* dlg = qobject_cast<CDialogCont*>(w);
        ASSERT_NE(dlg, nullptr);
        WhenModal([](QWidget* g) {
            auto* graf = qobject_cast<CDialogGraf*>(g);
            KeyClick(graf->Slider(4), Qt::Key_Up);
            graf->accept();
        });
        Child<QPushButton>(dlg, 1004)->click();
        WhenModal([](QWidget* g) {
            auto* graf = qobject_cast<CDialogGraf*>(g);
            KeyClick(graf->Slider(4), Qt::Key_Up);
            graf->reject();
        });
        Child<QPushButton>(dlg, 1004)->click();
        dlg->accept();
    });
    doc.EditCont(CONT);
    EXPECT_EQ(doc.m_Cont[CONT].eq[4], 1);
}

// ---- group dialog ----

namespace {
// Fixture for the group dialog; Fill takes the group's record by index.
struct GruppeDialogTest : DialogFixture {
    void Fill(CDialogGruppe& dlg, int g) { dlg.Fill(doc.GrupDialogValues(g)); }
};
} // namespace

// A group named "Untitled" is titled by its number, index plus one, and any other name is used as
// it stands; the online flag is read in OnInitDialog, so setting it after Fill still counts.
TEST_F(GruppeDialogTest, Titles)
{
    doc.m_Grup[3].name = "Untitled";
    CDialogGruppe a;
    Fill(a, 3);
    app.m_bOnline = 1;
    a.OnInitDialog();
    EXPECT_EQ(a.windowTitle(), "Adjustment for Group 4");
    doc.m_Grup[3].name = "Front fills";
    CDialogGruppe b;
    Fill(b, 3);
    app.m_bOnline = 0;
    b.OnInitDialog();
    EXPECT_EQ(b.windowTitle(), "Adjustment for Group Front fills - offline");
    Shot(&b, "dialog_gruppe");
}

// Group 3 has controllers 1 and 5 as members, so one level step sends one message to each member.
TEST_F(GruppeDialogTest, ChangesReachEveryMember)
{
    Online({CONT, 5});
    doc.m_Grup[3].used = 1;
    doc.m_Grup[3].name = "Untitled";
    doc.m_bAssoc[CONT][3] = 1;
    doc.m_bAssoc[5][3] = 1;
    CDialogGruppe dlg;
    Fill(dlg, 3);
    dlg.OnInitDialog();
    KeyClick(Child<QSlider>(&dlg, 1039), Qt::Key_Up);
    EXPECT_EQ(doc.m_Grup[3].level[0], 1);
    Strings sent = Sent();
    // Sorted because the test does not rely on the order in which members are sent to.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (Strings{"81 01 6F", "85 01 6F"}));
    Child<QLineEdit>(&dlg, 1071)->setText("255");  // group delays keep the band limit
    // With Auto Send on the group's Send is disabled, so the click is ignored and no box appears.
    Child<QPushButton>(&dlg, 1006)->click();       // disabled: no click
    EXPECT_TRUE(ui.Boxes().empty());
    // Taking the typed delays over directly shows that 255 is refused: group delays have the same
    // 254 limit as a controller's.
    dlg.ApplyEditDelays();
    EXPECT_EQ(ui.BoxTexts(), Strings{MSG_DELAY_RANGE});
}

// A group's change is stored even when no controller belongs to it; with no members there is no
// one to send to.
TEST_F(GruppeDialogTest, GroupWithoutMembersSendsNothing)
{
    Online({CONT});
    doc.m_Grup[0].used = 1;
    CDialogGruppe dlg;
    Fill(dlg, 0);
    dlg.OnInitDialog();
    Child<CBitmapButton>(&dlg, 1089)->click();
    EXPECT_EQ(doc.m_Grup[0].mute[0], 1);
    EXPECT_TRUE(Sent().empty());
}

// Shown and active, the dialog leaves no control focused, so no edit can lose focus and take text
// over; delay[0] stays 0.
TEST_F(ContDialogTest, NoControlHasTheFocusWhenShown)
{
    CDialogCont dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == nullptr || focus == &dlg) << focus->objectName().toStdString();
    EXPECT_EQ(doc.m_Cont[CONT].delay[0], 0);
    dlg.hide();
}
