/*
 * Drives the graphic equalizer dialog CDialogGraf and its CCustomSliderCtrl band sliders: titles,
 * slider setup and clamping, the gain spin, bypass, Auto Send against the Send button, where Enter
 * goes, flat, copy and insert, keyboard focus moves, and mouse and wheel input through the shared
 * SliderCases table. Fill copies one controller's or group's settings from the fixture `doc` into
 * the dialog before OnInitDialog; edits then go straight to `doc` and, when online, to the
 * messages read back with Sent(). The last tests call the slider's drawing and colour helpers
 * directly on QImages and check individual pixels, so the expected colours follow from those
 * helpers' arithmetic.
 */
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>
#include <chrono>
#include <cstdio>
#include <memory>

#include "DialogTestFixture.h"
#include "SliderCases.h"
#include "dialogs/CustomSliderCtrl.h"
#include "dialogs/DialogGraf.h"
#include "dialogs/DialogLogic.h"
#include "dialogs/DialogWidgets.h"

using Strings = std::vector<std::string>;

namespace {

// The controller index used by most tests.
constexpr int CONT = 1;

struct GrafDialogTest : DialogFixture {
    // Mode 0 reads doc.m_Cont[index], any other mode reads doc.m_Grup[index]; m_pDoc is what lets
    // the dialog's edits reach `doc`.
    void Fill(CDialogGraf& dlg, int mode = 0, int index = CONT)
    {
        dlg.m_nMode = mode;
        dlg.m_nIndex = index;
        dlg.m_pDoc = &doc;
        dlg.m_strName = mode == 0 ? doc.m_Cont[index].name : doc.m_Grup[index].name;
        for (int b = 0; b < EQ_BANDS; ++b)
            dlg.m_nEQ[b] = mode == 0 ? doc.m_Cont[index].eq[b] : doc.m_Grup[index].eq[b];
        dlg.m_nEQGain = mode == 0 ? doc.m_Cont[index].eqGain : doc.m_Grup[index].eqGain;
        dlg.m_bEQBypass = mode == 0 ? doc.m_Cont[index].eqBypass : doc.m_Grup[index].eqBypass;
    }
    // The label shows half the stored gain with one decimal: eqGain -7 reads "-3.5", -6 reads
    // "-3.0", 24 reads "12.0".
    static QString GainText(CDialogGraf& dlg) { return Child<QLabel>(&dlg, 1108)->text(); }
    // The dialog is shown and made active because Qt hands focus only to a widget in the active
    // window; processEvents delivers the focus change before the caller checks
    // QApplication::focusWidget().
    static void Focus(CDialogGraf& dlg, int band)
    {
        dlg.show();
        dlg.activateWindow();
        QApplication::setActiveWindow(&dlg);
        dlg.Slider(band)->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
};

} // namespace

// A controller named "Controller 7" at index 6 is titled "Controller 7" rather than repeating the
// word, and a group named "Untitled" at index 2 is shown by its one-based number 3. Other names
// follow the kind word, and " - offline" is appended when `app` is offline.
TEST_F(GrafDialogTest, Titles)
{
    struct Row {
        int mode;
        const char* name;
        int index;
        bool online;
        const char* title;
    } rows[] = {
        {0, "Controller 7", 6, true, "Graphic Equalizer for Controller 7"},
        {0, "Stage left", 6, true, "Graphic Equalizer for Controller Stage left"},
        {0, "Controller", 6, false, "Graphic Equalizer for Controller Controller - offline"},
        {1, "Untitled", 2, true, "Graphic Equalizer for Group 3"},
        {1, "Delay line", 2, false, "Graphic Equalizer for Group Delay line - offline"},
    };
    for (const Row& r : rows) {
        // Set before the dialog is built, since the title is made in OnInitDialog.
        app.m_bOnline = r.online;
        CDialogGraf dlg;
        Fill(dlg, r.mode, r.index);
        // Replaces the name that Fill took from `doc` with the row's name.
        dlg.m_strName = r.name;
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.windowTitle().toStdString(), r.title);
    }
}

// Band sliders run upside down: a gain of 24 puts the thumb at EQ_SLIDER_MIN, and the out-of-range
// -40 is clamped to the bottom. Band 0 is hidden, band 30 is disabled, and with Auto Send on, Send
// (1007) is disabled. The first edit also writes the clamped -36 back to band 6, so two bands
// change and a block message is sent.
TEST_F(GrafDialogTest, SlidersGainAndBypass)
{
    Online({CONT});
    doc.m_Cont[CONT].eq[5] = 24;
    doc.m_Cont[CONT].eq[6] = -40;  // only a program file holds such a value
    doc.m_Cont[CONT].eq[0] = 7;     // hidden band
    doc.m_Cont[CONT].eqGain = -7;
    CDialogGraf dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    Shot(&dlg, "dialog_graf");
    EXPECT_FALSE(Child<QPushButton>(&dlg, 1007)->isEnabled());
    EXPECT_FALSE(dlg.Slider(0)->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.Slider(30)->isEnabled());
    EXPECT_TRUE(dlg.Slider(2)->isVisibleTo(&dlg));
    // The top of the slider is the highest gain.
    EXPECT_EQ(dlg.Slider(5)->value(), EQ_SLIDER_MIN);  // top
    EXPECT_EQ(dlg.Slider(6)->value(), EQ_SLIDER_MAX);  // bottom, clamped
    EXPECT_EQ(dlg.Slider(9)->tickInterval(), 2);
    EXPECT_EQ(dlg.Slider(9)->pageStep(), 0);
    EXPECT_EQ(GainText(dlg), "-3.5");

    // Up raises band 10 from 0 to 1.
    KeyClick(dlg.Slider(10), Qt::Key_Up);
    EXPECT_EQ(doc.m_Cont[CONT].eq[10], 1);
    EXPECT_EQ(doc.m_Cont[CONT].eq[6], -36);
    // The hidden band keeps its value from the program file.
    EXPECT_EQ(doc.m_Cont[CONT].eq[0], 7);
    EXPECT_EQ(doc.m_Cont[CONT].eqGain, -7);
    Strings sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().substr(0, 2), "F0");  // two bands changed: the block

    dlg.GainSpin()->StepUp();
    EXPECT_EQ(doc.m_Cont[CONT].eqGain, -6);
    EXPECT_EQ(GainText(dlg), "-3.0");
    // A gain step sends just the one gain message.
    EXPECT_EQ(Sent(), Strings{"81 1C 36"});
    dlg.GainSpin()->SetPos(GainToSpinPos(24));
    // From the top position a further step leaves the gain at 24.
    dlg.GainSpin()->StepUp();
    EXPECT_EQ(doc.m_Cont[CONT].eqGain, 24);
    EXPECT_EQ(GainText(dlg), "12.0");

    auto* bypass = Child<CBitmapButton>(&dlg, 1105);
    // The bypass bitmap is grey while off and turns red once bypass is on.
    EXPECT_EQ(bypass->Bitmap().toImage().pixel(0, 0), qRgb(192, 192, 192));
    bypass->click();
    EXPECT_EQ(doc.m_Cont[CONT].eqBypass, 1);
    EXPECT_EQ(bypass->Bitmap().toImage().pixel(0, 0), qRgb(255, 0, 0));
}

// With Auto Send off, a key still changes `doc` but sends nothing until Send (1007) sends the
// changed band.
TEST_F(GrafDialogTest, AutoSendOffSendsWithSendOnly)
{
    Online({CONT});
    app.m_bAutoSend = 0;
    CDialogGraf dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    KeyClick(dlg.Slider(12), Qt::Key_Down);
    EXPECT_EQ(doc.m_Cont[CONT].eq[12], -1);
    EXPECT_TRUE(Sent().empty());
    Child<QPushButton>(&dlg, 1007)->click();
    EXPECT_EQ(Sent(), Strings{"81 2E 3B"});
}

// Each row is run with Auto Send on and off on a freshly reset document, after one Down key on
// band 12 has given Send something to send. Enter with no focus, on a slider or on a disabled Send
// acts as Send, which sends only when Auto Send is off. Insert and bypass send band 12 as flat
// only with Auto Send on; bypass does so without changing the stored -1.
TEST_F(GrafDialogTest, EnterGoesToTheFocusedButtonElseToSend)
{
    // What Enter did: the messages sent, the changes of band 12, bypass and copy buffer, the
    // boxes shown, and whether the dialog is still open.
    struct Row {
        int focus;  // 0: no control
        Strings autoSendOn;
        Strings autoSendOff;
    } rows[] = {
        {0, {"open"}, {"81 2E 3B", "open"}},
        {1020, {"open"}, {"81 2E 3B", "open"}},  // a band slider
        {1007, {"open"}, {"81 2E 3B", "open"}},  // Send, disabled with Auto Send on
        {IDOK, {"OK"}, {"OK"}},
        {IDCANCEL, {"Cancel"}, {"Cancel"}},
        {1106, {"Are you sure you want to reset\nall equalizer settings ?", "open"},
         {"Are you sure you want to reset\nall equalizer settings ?", "open"}},
        {1134, {"copied", "open"}, {"copied", "open"}},
        {1135, {"81 2E 3C", "inserted", "open"}, {"inserted", "open"}},
        {1105, {"81 2E 3C", "bypass", "open"}, {"bypass", "open"}},  // bypassed: band 12 flat
    };
    app.SetEQCopied();  // an empty buffer: Insert EQ sets band 12 back to 0
    for (const Row& r : rows) {
        for (int autoSend : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "focus " << r.focus << ", Auto Send " << autoSend);
            app.m_bAutoSend = autoSend;
            doc.LoadContDefault();
            Online({CONT});
            // Cleared so that copying band 12's -1 becomes visible as -1 in the copy buffer.
            app.m_nCopyEQ[12] = 0;
            CDialogGraf dlg;
            Fill(dlg);
            dlg.OnInitDialog();
            KeyClick(dlg.Slider(12), Qt::Key_Down);  // something for Send to send
            // Drains the key's own message so only what Enter causes is compared.
            Sent();
            ui.Clear();
            QWidget* target = r.focus ? Child<QWidget>(&dlg, r.focus) : nullptr;
            QWidget* focus = PressEnter(&dlg, target);
            // A disabled control cannot take focus, so the focus is checked only for enabled
            // targets.
            if (target && target->isEnabled()) {
                EXPECT_EQ(focus, target);
            }
            Strings did = Sent();
            if (app.m_nCopyEQ[12] == -1)
                did.push_back("copied");
            if (doc.m_Cont[CONT].eq[12] == 0)
                did.push_back("inserted");
            if (doc.m_Cont[CONT].eqBypass)
                did.push_back("bypass");
            for (const std::string& box : ui.BoxTexts())
                did.push_back(box);
            // DialogState reports whether the dialog is still "open" or was closed by OK or
            // Cancel.
            did.push_back(DialogState(dlg));
            EXPECT_EQ(did, autoSend ? r.autoSendOn : r.autoSendOff);
            dlg.hide();
        }
    }
}

// Bands get values from -2 to 2, gain 9 and bypass on. Flat asks first with No as the default, and
// No changes nothing. Yes zeroes every band and the gain but keeps bypass, and the spin shows
// position 24, the position of gain 0.
TEST_F(GrafDialogTest, EqFlatAsksFirst)
{
    for (int b = 0; b < EQ_BANDS; ++b)
        doc.m_Cont[CONT].eq[b] = b % 5 - 2;
    doc.m_Cont[CONT].eqGain = 9;
    doc.m_Cont[CONT].eqBypass = 1;
    CDialogGraf dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    Child<QPushButton>(&dlg, 1106)->click();  // the fake answers No
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Are you sure you want to reset\nall equalizer settings ?");
    EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(doc.m_Cont[CONT].eqGain, 9);
    ui.QueueAnswer(IDYES);
    Child<QPushButton>(&dlg, 1106)->click();
    for (int b = 0; b < EQ_BANDS; ++b)
        EXPECT_EQ(doc.m_Cont[CONT].eq[b], 0) << b;
    EXPECT_EQ(doc.m_Cont[CONT].eqGain, 0);
    EXPECT_EQ(doc.m_Cont[CONT].eqBypass, 1);
    EXPECT_EQ(dlg.GainSpin()->GetPos(), 24);
    EXPECT_EQ(GainText(dlg), "0.0");
}

// The copy buffer lives in `app`, so it outlives the first dialog and enables Insert in a later
// group dialog. Insert copies the bands clamped to -36..24 and the gain, but not bypass, which
// stays on.
TEST_F(GrafDialogTest, CopyAndInsertAcrossDialogs)
{
    for (int b = 0; b < EQ_BANDS; ++b)
        doc.m_Cont[CONT].eq[b] = b - 15;
    doc.m_Cont[CONT].eqGain = -4;
    doc.m_Grup[2].used = 1;
    doc.m_Grup[2].name = "Untitled";
    doc.m_Grup[2].eqBypass = 1;
    {
        CDialogGraf first;
        Fill(first);
        first.OnInitDialog();
        auto* insert = Child<QPushButton>(&first, 1135);
        EXPECT_FALSE(insert->isEnabled());
        Child<QPushButton>(&first, 1134)->click();
        EXPECT_TRUE(insert->isEnabled());
        EXPECT_TRUE(app.IsEQCopied());
    }
    CDialogGraf group;
    Fill(group, 1, 2);
    group.OnInitDialog();
    auto* insert = Child<QPushButton>(&group, 1135);
    ASSERT_TRUE(insert->isEnabled());
    insert->click();
    for (int b = 0; b < EQ_BANDS; ++b)
        EXPECT_EQ(doc.m_Grup[2].eq[b], std::clamp(b - 15, -36, 24)) << b;
    EXPECT_EQ(doc.m_Grup[2].eqGain, -4);
    EXPECT_EQ(doc.m_Grup[2].eqBypass, 1);
    // Band 14 holds -1, shown as 1 on the inverted slider.
    EXPECT_EQ(group.Slider(14)->value(), 1);
    // The copied gain of -4 reads as half, "-2.0".
    EXPECT_EQ(GainText(group), "-2.0");
}

// Home jumps to band 2 and End to band 29, the first and last bands that take focus here; Left at
// 2 and Right at 29 stay put. These keys only move focus, so every value remains 0. A slider
// outside a dialog has no neighbours, so the same keys leave its value unchanged.
TEST_F(GrafDialogTest, KeyboardNeighbours)
{
    CDialogGraf dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    Focus(dlg, 10);
    ASSERT_EQ(QApplication::focusWidget(), dlg.Slider(10));
    struct Step {
        Qt::Key key;
        int from;
        int to;
    } steps[] = {
        {Qt::Key_Home, 10, 2}, {Qt::Key_Left, 2, 2},  {Qt::Key_Right, 2, 3},
        {Qt::Key_End, 3, 29},  {Qt::Key_Right, 29, 29}, {Qt::Key_Left, 29, 28},
    };
    for (const Step& s : steps) {
        // Focus is set before each key because KeyClick sends the key to that slider.
        dlg.Slider(s.from)->setFocus();
        KeyClick(dlg.Slider(s.from), s.key);
        EXPECT_EQ(QApplication::focusWidget(), dlg.Slider(s.to)) << s.from << " key " << s.key;
    }
    for (int b = 0; b < EQ_BANDS; ++b)
        EXPECT_EQ(dlg.Slider(b)->value(), 0) << b;
    // Without neighbours the keys do nothing.
    CCustomSliderCtrl lone;
    lone.setRange(-24, 36);
    KeyClick(&lone, Qt::Key_Home);
    KeyClick(&lone, Qt::Key_Right);
    EXPECT_EQ(lone.value(), 0);
    dlg.hide();
}

// RunSliderCases runs each row once per style it passes in. The first callback builds a dialog
// with band 10 at the row's value, applies the style to the slider before initialising and showing
// it, and hands over ownership. The second callback collects what was sent. A wheel notch of 120,
// or two of 60, gives three line steps; from -35, a downward notch reaches the -36 limit after one
// step, so only one message is sent.
TEST_F(GrafDialogTest, BandSliderKeysAndHeldButtons)
{
    using W = SliderWhere;
    const Qt::Key NO_KEY = Qt::Key_unknown;
    // The value is the band's before.
    const std::vector<SliderCase> rows = {
        {0, Qt::Key_Up, Qt::NoButton, W::KEY, 0, 0, {"81 2C 3D"}},
        {0, Qt::Key_Down, Qt::NoButton, W::KEY, 0, 0, {"81 2C 3B"}},
        // Left, Right, Home and End move the focus; a page is no step.
        {0, Qt::Key_Left, Qt::NoButton, W::KEY, 0, 0, {}},
        {0, Qt::Key_Right, Qt::NoButton, W::KEY, 0, 0, {}},
        {0, Qt::Key_Home, Qt::NoButton, W::KEY, 0, 0, {}},
        {0, Qt::Key_End, Qt::NoButton, W::KEY, 0, 0, {}},
        {0, Qt::Key_PageUp, Qt::NoButton, W::KEY, 0, 0, {}},
        {0, Qt::Key_PageDown, Qt::NoButton, W::KEY, 0, 0, {}},
        // A press in the channel pages by nothing, held or not; the thumb drags.
        {0, NO_KEY, Qt::LeftButton, W::BELOW, 0, 20, {}},
        {0, NO_KEY, Qt::LeftButton, W::ABOVE, 0, 20, {}},
        {0, NO_KEY, Qt::LeftButton, W::THUMB, 10, 5, {"81 2C 32"}},
        {0, NO_KEY, Qt::LeftButton, W::THUMB, -24, 5, {"81 2C 54"}},
        // The right and middle buttons do nothing.
        {0, NO_KEY, Qt::RightButton, W::BELOW, 0, 20, {}},
        {0, NO_KEY, Qt::RightButton, W::THUMB, 10, 5, {}},
        {0, NO_KEY, Qt::MiddleButton, W::ABOVE, 0, 20, {}},
        {0, NO_KEY, Qt::MiddleButton, W::THUMB, 10, 5, {}},
        // Nor while the left one is held: the thumb follows on.
        {0, NO_KEY, Qt::LeftButton, W::THUMB, 10, 5, {"81 2C 32"}, false, Qt::RightButton},
        {0, NO_KEY, Qt::LeftButton, W::THUMB, -24, 5, {"81 2C 54"}, false, Qt::MiddleButton},
        // A wheel notch steps by lines, as a level slider does and as that many Up or Down
        // keys do, although a page is no step here.
        {0, NO_KEY, Qt::NoButton, W::WHEEL, 120, 1, {"81 2C 3D", "81 2C 3E", "81 2C 3F"}},
        {0, NO_KEY, Qt::NoButton, W::WHEEL, -120, 1, {"81 2C 3B", "81 2C 3A", "81 2C 39"}},
        {0, NO_KEY, Qt::NoButton, W::WHEEL, 60, 2, {"81 2C 3D", "81 2C 3E", "81 2C 3F"}},
        {-35, NO_KEY, Qt::NoButton, W::WHEEL, -120, 1, {"81 2C 18"}},
    };
    constexpr int BAND = 10;
    RunSliderCases(
        rows,
        [this](const SliderCase& r, QStyle* style) {
            doc.LoadContDefault();
            doc.m_Cont[CONT].eq[BAND] = r.value;
            Online({CONT});
            auto dlg = std::make_unique<CDialogGraf>();
            Fill(*dlg);
            CCustomSliderCtrl* slider = dlg->Slider(BAND);
            // The style is applied before OnInitDialog and ShowActive, so the slider is laid out
            // and painted with it.
            slider->setStyle(style);
            dlg->OnInitDialog();
            ShowActive(dlg.get());
            return SliderUnderTest{std::move(dlg), slider};
        },
        [this] { return Sent(); });
}

// The focused slider paints its channel (0,192,192) and its thumb red, with a light left edge
// (255,48,48), a dark lower edge (207,0,0) and a black outline. Pressing darkens the fill to
// (207,0,0). Once focus moves to band 11, band 10 falls back to the palette's Button and Base
// colours.
TEST_F(GrafDialogTest, FocusedSliderColours)
{
    CDialogGraf dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    Focus(dlg, 10);
    CCustomSliderCtrl* slider = dlg.Slider(10);
    ASSERT_TRUE(slider->hasFocus());
    QImage shot = slider->grab().toImage();
    // Saved eight times wider and four times taller for inspection only; nothing is asserted on
    // the file.
    shot.scaled(shot.width() * 8, shot.height() * 4).save(TestFolder() + "/eq_slider_focused.png");
    const QRect thumb = slider->ThumbRect();
    const QRect channel = slider->ChannelRect();
    const int h2 = thumb.height() / 2;
    // Samples the channel 6 pixels below the thumb unless that point would fall within 4 pixels of
    // the channel's bottom, in which case it samples 6 pixels above, so the pixel belongs to the
    // channel and not to the thumb.
    const int channelY = thumb.bottom() + 6 < channel.bottom() - 4 ? thumb.bottom() + 6
                                                                    : thumb.top() - 6;
    EXPECT_EQ(shot.pixel(channel.center().x(), channelY), qRgb(0, 192, 192));
    EXPECT_EQ(shot.pixel(thumb.left() + 2, thumb.top() + h2), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(thumb.left() + 1, thumb.top() + h2), qRgb(255, 48, 48));
    EXPECT_EQ(shot.pixel(thumb.left() + 3, thumb.bottom() - 1), qRgb(207, 0, 0));
    EXPECT_EQ(shot.pixel(thumb.left(), thumb.top() + h2), qRgb(0, 0, 0));

    slider->setSliderDown(true);
    QImage pressed = slider->grab().toImage();
    EXPECT_EQ(pressed.pixel(thumb.left() + 2, thumb.top() + h2), qRgb(207, 0, 0));
    slider->setSliderDown(false);

    dlg.Slider(11)->setFocus();
    QImage after = slider->grab().toImage();
    EXPECT_EQ(after.pixel(thumb.left() + 2, thumb.top() + h2),
              slider->palette().color(QPalette::Button).rgb());
    EXPECT_EQ(after.pixel(channel.center().x(), channelY),
              slider->palette().color(QPalette::Base).rgb());
    dlg.hide();
}

// Each channel moves by the step only if the result stays within 0..255; otherwise it is left
// unchanged. For example, 207+48=255 is taken, but 208 and 240 would pass 255 and stay as they
// are, and 47 stays because 47-48 is negative, while 48 becomes 0.
TEST(CustomSlider, ColourSteps)
{
    using S = CCustomSliderCtrl;
    EXPECT_EQ(S::LighterColour(qRgb(192, 192, 192), 48), qRgb(240, 240, 240));
    EXPECT_EQ(S::LighterColour(qRgb(240, 240, 240), 48), qRgb(240, 240, 240));
    EXPECT_EQ(S::DarkerColour(qRgb(192, 192, 192), 48), qRgb(144, 144, 144));
    EXPECT_EQ(S::DarkerColour(qRgb(144, 144, 144), 48), qRgb(96, 96, 96));
    EXPECT_EQ(S::LighterColour(qRgb(255, 0, 0), 48), qRgb(255, 48, 48));
    EXPECT_EQ(S::LighterColour(qRgb(255, 48, 48), 48), qRgb(255, 96, 96));
    EXPECT_EQ(S::DarkerColour(qRgb(255, 0, 0), 48), qRgb(207, 0, 0));
    EXPECT_EQ(S::DarkerColour(qRgb(207, 0, 0), 48), qRgb(159, 0, 0));
    EXPECT_EQ(S::LighterColour(qRgb(208, 207, 47), 48), qRgb(208, 255, 95));
    EXPECT_EQ(S::DarkerColour(qRgb(48, 47, 0), 48), qRgb(0, 47, 0));
}

// Measured, not asserted: one band dragged through its whole range with Auto Send on, every
// send acknowledged at once. Prints the messages sent and the host time per step.
TEST_F(GrafDialogTest, DragOneBandThroughItsRangeMeasured)
{
    Online({CONT});
    CDialogGraf dlg;
    Fill(dlg);
    dlg.OnInitDialog();
    CCustomSliderCtrl* slider = dlg.Slider(16);
    // Starts at the top of the range and drains that first message so only the drag's messages are
    // counted.
    slider->setValue(EQ_SLIDER_MIN);
    Sent();
    const auto start = std::chrono::steady_clock::now();
    int steps = 0;
    // The range of EQ_SLIDER_MIN to EQ_SLIDER_MAX spans 60 positions, which the step count below
    // checks.
    for (int pos = EQ_SLIDER_MIN + 1; pos <= EQ_SLIDER_MAX; ++pos, ++steps)
        slider->setValue(pos);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const Strings sent = Sent();
    EXPECT_EQ(steps, 60);
    EXPECT_EQ(sent.size(), 60u);  // one band parameter per step
    EXPECT_EQ(sent.back(), "81 32 18");
    const double usPerStep =
        std::chrono::duration<double, std::micro>(elapsed).count() / steps;
    std::printf("[ MEASURED ] EQ drag: %d steps, %zu messages, %.1f us per step\n", steps,
                sent.size(), usPerStep);
    // RecordProperty adds the figure to googletest's XML report.
    RecordProperty("us_per_step", std::to_string(usPerStep));
}

namespace {
// Rows of column x in which `colour` appears, within [top, end).
int RowsWith(const QImage& image, int x, int top, int end, QRgb colour)
{
    // Counts matching pixels row by row in a single column.
    int rows = 0;
    for (int y = top; y < end; ++y)
        rows += image.pixel(x, y) == colour;
    return rows;
}
} // namespace

// With a red thumb, grip lines use the lighter (255,48,48) and the twice-darkened (159,0,0). A
// height of 5 has no grip lines, heights 6 and 9 have two light and two dark rows, and height 10
// has four light and three dark rows. A disabled thumb draws no red grip lines.
TEST(CustomSlider, GripLinesByThumbHeight)
{
    struct Row {
        int height;
        bool enabled;
        int light;
        int dark;
    } rows[] = {{5, true, 0, 0}, {6, true, 2, 2}, {9, true, 2, 2}, {10, true, 4, 3}, {14, false, 0, 0}};
    for (const Row& r : rows) {
        CCustomSliderCtrl slider;
        slider.setEnabled(r.enabled);
        slider.SetThumbColour(qRgb(255, 0, 0));
        QImage image(60, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        const QRect rc(2, 2, 30, r.height);  // pointing right, like the equalizer's thumbs
        slider.DrawVerticalThumb(image, rc);
        // Column L+6 crosses every grip line and, at the top, the light edge.
        const int x = rc.left() + 6;
        // The light count starts 2 rows down, while the dark count covers the full height.
        EXPECT_EQ(RowsWith(image, x, rc.top() + 2, rc.bottom() + 1, qRgb(255, 48, 48)), r.light) << r.height;
        EXPECT_EQ(RowsWith(image, x, rc.top(), rc.bottom() + 1, qRgb(159, 0, 0)), r.dark) << r.height;
        EXPECT_EQ(image.pixel(rc.left(), rc.top() + 2), qRgb(0, 0, 0));          // outline
        EXPECT_EQ(image.pixel(rc.left() + 1, rc.top() + 2), qRgb(255, 48, 48));  // light edge
    }
}

// A thumb only 5 pixels wide gets no light or dark shading: every pixel is black outline, plain
// red fill or untouched.
TEST(CustomSlider, NarrowHorizontalThumbKeepsOutlineAndFill)
{
    CCustomSliderCtrl slider;
    slider.SetThumbColour(qRgb(255, 0, 0));
    QImage image(20, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRect rc(2, 2, 5, 20);  // pointing down
    slider.DrawHorizontalThumb(image, rc);
    for (int y = rc.top(); y <= rc.bottom(); ++y)
        for (int x = rc.left(); x <= rc.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            EXPECT_TRUE(c == qRgb(0, 0, 0) || c == qRgb(255, 0, 0) || qAlpha(c) == 0)
                << x << "," << y;
        }
    EXPECT_EQ(image.pixel(rc.left() + 2, rc.top() + 3), qRgb(255, 0, 0));
}

// With an empty range, the channel outline sits one pixel further out at both top and bottom. A
// selection is drawn only when its start lies below its end.
TEST(CustomSlider, ChannelOfAnEmptyRangeIsOnePixelTaller)
{
    const QRect rc(10, 10, 8, 60);
    QImage ranged(40, 80, QImage::Format_ARGB32), empty(40, 80, QImage::Format_ARGB32);
    ranged.fill(Qt::transparent);
    empty.fill(Qt::transparent);
    CCustomSliderCtrl a, b;
    a.setRange(-24, 36);
    b.setRange(0, 0);
    a.DrawChannel(ranged, rc, false);
    b.DrawChannel(empty, rc, false);
    const int x = rc.left() + 3;
    // The outline's top row: T+2 with a range, T+1 without; the bottom row moves alike.
    EXPECT_EQ(empty.pixel(x, rc.top() + 1), ranged.pixel(x, rc.top() + 2));
    EXPECT_NE(ranged.pixel(x, rc.top() + 1), ranged.pixel(x, rc.top() + 2));
    EXPECT_EQ(empty.pixel(x, rc.bottom() - 1), ranged.pixel(x, rc.bottom() - 2));
    // A selection whose start is not below its end draws nothing more.
    QImage selected(40, 80, QImage::Format_ARGB32);
    selected.fill(Qt::transparent);
    a.SetSelection(10, 10);
    a.DrawChannel(selected, rc, false);
    // Drawing with the selection 10..10 gives exactly the unselected image.
    EXPECT_EQ(selected, ranged);
    a.SetSelection(-20, 10);
    // This draws over the previous image; only the selection of -20..10 adds pixels, so the
    // difference comes from it.
    a.DrawChannel(selected, rc, false);
    EXPECT_NE(selected, ranged);
}
