// The adjustment and equalizer dialogs on what comes from outside: program files whose
// values lie anywhere in 32 bits, names that Qt would read as markup.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdint>

#include "DialogTestFixture.h"
#include "LimitCases.h"
#include "dialogs/CustomSliderCtrl.h"
#include "dialogs/DialogCont.h"
#include "dialogs/DialogGraf.h"
#include "dialogs/DialogGruppe.h"
#include "dialogs/DialogLogic.h"
#include "dialogs/DialogWidgets.h"
#include "dialogs/DocumentDialogs.h"

namespace {

constexpr int CONT = 1;

// Where a control shows a stored value: the nearest end of its range when the value lies
// beyond it (worked out in 64 bits).
int Nearest(int64_t position, int lo, int hi) { return int(std::clamp<int64_t>(position, lo, hi)); }
int LevelPos(int32_t level) { return Nearest(-int64_t(level), LEVEL_SLIDER_MIN, LEVEL_SLIDER_MAX); }
int DelayPos(int32_t delay, int max) { return Nearest(max - int64_t(delay), 0, max); }
int BandPos(int32_t value) { return Nearest(-int64_t(value), EQ_SLIDER_MIN, EQ_SLIDER_MAX); }
int GainPos(int32_t gain) { return Nearest(24 - int64_t(gain), 0, EQ_GAIN_SPIN_MAX); }

// One step away from where the slider stands, as a scroll does.
void Scroll(QSlider* slider)
{
    slider->setValue(slider->value() == slider->minimum() ? slider->value() + 1
                                                          : slider->value() - 1);
}

struct OutsideValuesTest : DialogFixture {
    CDocumentDialogs dialogs;

    // The equalizer as a record holds it, opened from `dlg`'s Graphic EQ button: every
    // band and the gain at its position; a scroll then stores all of them within range.
    template <class Values>
    static void CheckEqualizer(QWidget* dlg, int button, Values opened)
    {
        WhenModal([opened](QWidget* w) {
            auto* graf = qobject_cast<CDialogGraf*>(w);
            ASSERT_NE(graf, nullptr);
            for (int b = 0; b < EQ_BANDS; ++b)
                EXPECT_EQ(graf->Slider(b)->value(), BandPos(opened.eq[b])) << "band " << b;
            EXPECT_EQ(graf->GainSpin()->GetPos(), GainPos(opened.eqGain));
            // The gain text beside the up-down shows the gain of its position.
            EXPECT_EQ(Child<QLabel>(graf, 1108)->text().toStdString(),
                      FormatGain(24 - GainPos(opened.eqGain)));
            Scroll(graf->Slider(10));
            graf->accept();
        });
        Child<QPushButton>(dlg, button)->click();
    }

    template <class Values>
    static void CheckLevelsAndDelays(CAdjustDialog* dlg, const Values& v)
    {
        const int32_t levels[4] = {v.level[0], v.level[1], v.level[2], v.masterLevel};
        const int32_t delays[4] = {v.delay[0], v.delay[1], v.delay[2], v.masterDelay};
        for (int column = 0; column < 4; ++column) {
            const int max = column == 3 ? DELAY_MASTER_MAX : DELAY_BAND_MAX;
            EXPECT_EQ(dlg->LevelSlider(column)->value(), LevelPos(levels[column])) << column;
            EXPECT_EQ(dlg->DelaySpin(column)->GetPos(), DelayPos(delays[column], max)) << column;
            // The edit beside the up-down shows the delay of its position (milliseconds).
            const int shown = max - DelayPos(delays[column], max);
            EXPECT_EQ(dlg->DelayEdit(column)->text().toStdString(),
                      FormatDelay(shown, DELAY_MS, 340.0f))
                << column;
            EXPECT_EQ(dlg->DelayEditColour(column), shown ? QColor(255, 120, 125) : QColor(Qt::white))
                << column;
        }
    }

    // What a scroll stored: every value within the range of its control.
    template <class Values>
    static void ExpectWithinRange(const Values& v)
    {
        for (int32_t level : {v.level[0], v.level[1], v.level[2], v.masterLevel}) {
            EXPECT_GE(level, -60);
            EXPECT_LE(level, 12);
        }
        for (int32_t delay : {v.delay[0], v.delay[1], v.delay[2]}) {
            EXPECT_GE(delay, 0);
            EXPECT_LE(delay, DELAY_BAND_MAX);
        }
        EXPECT_GE(v.masterDelay, 0);
        EXPECT_LE(v.masterDelay, DELAY_MASTER_MAX);
        for (int32_t band : v.eq) {
            EXPECT_GE(band, -36);
            EXPECT_LE(band, 24);
        }
        EXPECT_GE(v.eqGain, -24);
        EXPECT_LE(v.eqGain, 24);
    }
};

} // namespace

// Every case of the 32-bit limit table, saved as a program file and opened again: the
// controller dialog, the group dialogs and their equalizers show each value at the nearest
// end of its control, and the first scroll stores every value within range. Under the
// sanitizers no position may overflow on the way.
TEST_F(OutsideValuesTest, DialogsOpenOnProgramFilesWithValuesAtThe32BitLimits)
{
    Online({CONT});
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/limits.fnk").toStdString();
    // Beside the 32-bit limits: each kind of value one step beyond its range.
    std::vector<LimitCase> cases = ValuesAtThe32BitLimits();
    cases.push_back({"each kind of value one step above its range",
                     [](ContValues& c, GrupValues& a, GrupValues&) {
                         c.masterLevel = a.masterLevel = 13;
                         c.level[0] = a.level[0] = 13;
                         c.masterDelay = a.masterDelay = DELAY_MASTER_MAX + 1;
                         c.delay[1] = a.delay[1] = DELAY_BAND_MAX + 1;
                         c.eq[2] = a.eq[2] = 25;
                         c.eqGain = a.eqGain = 25;
                     },
                     {}});
    cases.push_back({"each kind of value one step below its range",
                     [](ContValues& c, GrupValues& a, GrupValues&) {
                         c.masterLevel = a.masterLevel = -61;
                         c.level[2] = a.level[2] = -61;
                         c.masterDelay = a.masterDelay = -1;
                         c.delay[0] = a.delay[0] = -1;
                         c.eq[29] = a.eq[29] = -37;
                         c.eqGain = a.eqGain = -25;
                     },
                     {}});
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            CFennickDoc saved(app);
            saved.LoadContDefault();
            saved.m_bAssoc[CONT][0] = saved.m_bAssoc[CONT][1] = 1;
            saved.m_Grup[0].used = saved.m_Grup[1].used = 1;
            c.setup(saved.m_Cont[CONT], saved.m_Grup[0], saved.m_Grup[1]);
            ASSERT_TRUE(saved.OnSaveDocument(path));
        }
        CFennickDoc d(app);
        d.SetHost(&host);
        d.SetDialogs(&dialogs);
        ASSERT_TRUE(d.OnOpenDocument(path));
        app.m_pActiveDoc = &d;

        const ContValues cont = d.m_Cont[CONT];
        WhenModal([cont](QWidget* w) {
            auto* dlg = qobject_cast<CDialogCont*>(w);
            ASSERT_NE(dlg, nullptr);
            CheckLevelsAndDelays(dlg, cont);
            CheckEqualizer(dlg, 1004, cont);
            Scroll(dlg->LevelSlider(0));
            dlg->accept();
        });
        d.EditCont(CONT);
        ExpectWithinRange(d.m_Cont[CONT]);

        for (int g : {0, 1}) {
            const GrupValues grup = d.m_Grup[g];
            WhenModal([grup](QWidget* w) {
                auto* dlg = qobject_cast<CDialogGruppe*>(w);
                ASSERT_NE(dlg, nullptr);
                CheckLevelsAndDelays(dlg, grup);
                CheckEqualizer(dlg, 1003, grup);
                Scroll(dlg->LevelSlider(3));
                dlg->accept();
            });
            d.EditGrup(g);
            ExpectWithinRange(d.m_Grup[g]);
        }
        app.m_pActiveDoc = &doc;
    }
}

// A name that holds "[*]" (Qt's place of the modified mark in a title) shows as it is in the
// title of every dialog that names it.
TEST_F(OutsideValuesTest, NamesWithTheModifiedMarkerShowAsTheyAreInTitles)
{
    const auto shown = [](QWidget& dlg) {
        dlg.winId();  // the title the window system gets
        return dlg.windowHandle()->title();
    };
    doc.m_Cont[CONT].name = "R&D [*] left";
    doc.m_Grup[0].name = "R&D [*] fills";
    CDialogCont cont;
    cont.Fill(doc.ContDialogValues(CONT));
    cont.OnInitDialog();
    EXPECT_EQ(shown(cont), "Adjustment for Controller R&D [*] left - offline");
    CDialogGruppe grup;
    grup.Fill(doc.GrupDialogValues(0));
    grup.OnInitDialog();
    EXPECT_EQ(shown(grup), "Adjustment for Group R&D [*] fills - offline");
    CDialogGraf graf;
    graf.m_nMode = 1;
    graf.m_nIndex = 0;
    graf.m_pDoc = &doc;
    graf.m_strName = doc.m_Grup[0].name;
    graf.OnInitDialog();
    EXPECT_EQ(shown(graf), "Graphic Equalizer for Group R&D [*] fills - offline");
}
