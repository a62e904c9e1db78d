#include <QLineEdit>
#include <QStyle>
#include <algorithm>

#include "DialogTestFixture.h"
#include "TextFit.h"
#include "dialogs/DialogCont.h"
#include "dialogs/DialogEquipment.h"
#include "dialogs/DialogGraf.h"
#include "dialogs/DialogGruppe.h"
#include "dialogs/DialogLogic.h"
#include "dialogs/DialogNeuesProgramm.h"
#include "shell/AboutDlg.h"
#include "shell/LimiterWnd.h"

namespace {

// The widest texts the dialogs show: a speaker type name of 16 characters, a name of 20.
const char* const LONG_SPEAKER = "ABCDEFGHIJKLMNOP";
const char* const LONG_NAME = "ABCDEFGHIJKLMNOPQRST";

struct TextFitTest : DialogFixture {
    // Keeps a screenshot of the window at its longest texts, then checks its texts.
    void ExpectFits(QWidget* window, const std::string& what)
    {
        std::string name = "fit_" + what;
        std::replace(name.begin(), name.end(), ' ', '_');
        const std::vector<std::string> faults = textfit::Faults(window);  // shows it
        const QString shot = Shot(window, name.c_str());
        for (const std::string& fault : faults)
            ADD_FAILURE() << what << ": " << fault << " (screenshot " << shot.toStdString() << ")";
        // A window manager's title bar holds the caption, in a bold face, beside an icon and
        // three buttons: the window is at least as wide as that.
        QFont bold = window->font();
        bold.setBold(true);
        const int button = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        EXPECT_GE(window->width(),
                  QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + 4 * button)
            << what << ": caption '" << window->windowTitle().toStdString() << "'";
    }
    // Every delay at its largest value, so that the edits hold their longest texts.
    template <class Dialog> void LongestDelays(Dialog& dlg)
    {
        dlg.m_strName = LONG_NAME;
        dlg.m_nMasterDelay = DELAY_MASTER_MAX;
        for (int32_t& delay : dlg.m_nDelay)
            delay = DELAY_BAND_MAX;
    }
};

} // namespace

TEST_F(TextFitTest, EveryDialogTextFitsItsControl)
{
    app.m_strContFilter[0][1] = std::string(LONG_SPEAKER) + "  " + '\0';
    for (int mode : {DELAY_METRES, DELAY_FEET, DELAY_MS}) {
        app.m_nDelayMode = mode;
        const std::string unit = std::string(" in ") + DelayUnitLabel(mode);
        CDialogCont cont;
        cont.Fill(doc.ContDialogValues(0));
        LongestDelays(cont);
        cont.m_bExpertSub = 1;
        cont.m_nHiCut = 32;
        cont.OnInitDialog();
        ExpectFits(&cont, "controller" + unit);
        CDialogGruppe grup;
        grup.Fill(doc.GrupDialogValues(0));
        LongestDelays(grup);
        grup.OnInitDialog();
        ExpectFits(&grup, "group" + unit);
    }

    CDialogGraf graf;
    graf.m_pDoc = &doc;
    graf.m_nEQGain = -24;
    graf.OnInitDialog();
    ExpectFits(&graf, "equalizer");

    for (int i = 0; i < BLK_SLOTS; ++i)
        app.m_strBlkName[i] = LONG_SPEAKER;
    CDialogEquipment equipment(app);
    equipment.m_bContSelected = 1;
    equipment.m_nContSelected = CONT_MAX - 1;
    equipment.OnInitDialog();
    Child<QLineEdit>(&equipment, 1102)->setText("32");
    ExpectFits(&equipment, "add equipment");

    CDialogReloadEquipment reload(app);
    reload.m_nCont = CONT_MAX - 1;
    app.m_strContFilter[CONT_MAX - 1][1] = app.m_strContFilter[0][1];
    reload.OnInitDialog();
    ExpectFits(&reload, "reload equipment");

    CDialogSubConfig sub(app);
    for (int i = 0; i < 6; ++i)
        sub.m_fQ[i] = sub.m_fShift[i] = 0.999999f;
    sub.OnInitDialog();
    ExpectFits(&sub, "sub configuration");

    CDialogNeuesProgramm program;
    program.UpdateControls();
    ExpectFits(&program, "new program");

    const std::vector<std::string> ports = {"COM1", "COM2", "COM3", "COM4",
                                            "COM5", "COM6", "COM7", "COM8"};
    CAboutDlg aboutPorts(AboutPortList(ports), AboutAdapterLine(true, 8));
    ExpectFits(&aboutPorts, "about box with eight ports");
    CAboutDlg aboutNone(AboutPortList({}), AboutAdapterLine(false, 0));
    ExpectFits(&aboutNone, "about box without ports");
}

TEST_F(TextFitTest, LimiterChannelNumbersFitTheirPlaces)
{
    // Each number is centred in 16 x 16 pixels under its box, one box every 24 pixels.
    CFrameClock frames;
    CLimiterWnd wnd(app, frames);
    const QFontMetrics metrics(wnd.NumberFont());
    for (int c = 1; c <= CONT_MAX; ++c) {
        const QSize size = metrics.size(0, QString::number(c));
        EXPECT_LE(size.width(), 16) << c;
        EXPECT_LE(size.height(), 16) << c;
    }
}
