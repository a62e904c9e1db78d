/*
 * Shows and edits one controller's or one group's graphic equalizer. The caller sets m_nMode,
 * m_pDoc, m_nIndex, the band values, the gain and the bypass before DoModal, and OnInitDialog then
 * sets ranges and positions with slider signals blocked. Every slider move or gain spin step goes
 * through OnVScroll to StoreEQ, which writes all bands, gain and bypass into the document. With
 * Auto Send on, StoreEQ also sends them at once. Copy EQ and Insert EQ exchange bands and gain
 * through the application's copy buffer.
 */
#include "dialogs/DialogGraf.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <climits>

#include "dialogs/CustomSliderCtrl.h"
#include "dialogs/DialogLogic.h"
#include "dialogs/DialogWidgets.h"
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "platform/Trace.h"
#include "platform/UiServices.h"
#include "shell/QtText.h"
#include "shell/TitleBar.h"

namespace {
// Scale labels from top to bottom, 3 dB apart, placed 12 dialog units apart beside the sliders.
const char* const SCALE[11] = {"+12 dB", "+9 dB", "+6 dB", "+3 dB",  "+0 dB", "-3 dB",
                               "-6 dB",  "-9 dB", "-12 dB", "-15 dB", "-18 dB"};

// The frequency labels stand one slider apart. The template font, a pixel smaller, is
// narrowed until the widest label leaves the width of a blank to its neighbours.
QFont FrequencyLabelFont(QFont font)
{
    constexpr int BLANK = 3;
    // The smallest pixel distance between neighbouring visible sliders, taken over all adjacent
    // visible pairs.
    int pitch = INT_MAX;
    for (int b = EQ_FIRST_VISIBLE; b < EQ_LAST_VISIBLE; ++b) {
        const int step = DluRect(EqBandX(b + 1), 0, 0, 0).x() - DluRect(EqBandX(b), 0, 0, 0).x();
        pitch = std::min(pitch, step);
    }
    font.setPixelSize(10);
    // Stretch goes from 100 down to 50 in steps of 5. With a pitch of 30 px, the widest label must
    // be at most 27 px; if even 50 is too wide, 50 is kept.
    for (int stretch = 100; stretch >= 50; stretch -= 5) {
        font.setStretch(stretch);
        const QFontMetrics metrics(font);
        int widest = 0;
        for (int b = EQ_FIRST_VISIBLE; b <= EQ_LAST_VISIBLE; ++b)
            widest = std::max(widest, metrics.horizontalAdvance(EqBandLabel(b)));
        if (widest <= pitch - BLANK)
            break;
    }
    return font;
}

} // namespace

CDialogGraf::CDialogGraf() : QDialog(nullptr)
{
    // Caption and modal frame, no system menu: the title bar has no close box.
    SetDialogTitleBar(this, false);
    setModal(true);
    setWindowTitle("Graphic Equalizer");
    ApplyTemplateFont(this);
    setFixedSize(DluRect(0, 0, 530, 250).size());
    m_bmpOn = ToggleBitmap(true);
    m_bmpOff = ToggleBitmap(false);

    const QFont labelFont = FrequencyLabelFont(font());
    for (int b = EQ_BANDS - 1; b >= 0; --b) {
        auto* slider = new CCustomSliderCtrl(this);
        // Slider ids run from 1008 for band 0 upward, the same numbers used in the tab order
        // below.
        slider->setObjectName(QString::number(1008 + b));
        slider->setInvertedAppearance(true);
        slider->setInvertedControls(true);
        slider->setTickPosition(QSlider::TicksRight);
        const int x = EqBandX(b);
        if (IsEqBandVisible(b)) {
            slider->setGeometry(DluRect(x, 20, 16, b == 3 || b == 20 ? 132 : 133));
            MakeStatic(this, -1, EqBandLabel(b), DluRect(x - 4, 155, 24, 8), Qt::AlignCenter)
                ->setFont(labelFont);
        } else {
            // Hidden bands still get a slider, so SetSliderPositions and ReadSliderPositions pass
            // their values through a slider as well.
            slider->setGeometry(DluRect(x, 7, 16, 133));
            slider->setEnabled(false);
            slider->hide();
        }
        connect(slider, &QSlider::valueChanged, this, [this] { OnVScroll(); });
        m_sliderBand[b] = slider;
    }
    for (int i = 0; i < 11; ++i)
        MakeStatic(this, -1, SCALE[i], DluRect(495, 22 + 12 * i, 32, 8));

    auto* gainBox = new QGroupBox("Gain", this);
    gainBox->setGeometry(DluRect(29, 190, 60, 38));
    // Lowered so the frame is drawn behind the spin button and gain text that lie inside it.
    gainBox->lower();
    m_spinGain = new CSpinButtonCtrl(this);
    m_spinGain->setObjectName("1107");
    m_spinGain->setGeometry(DluRect(69, 201, 11, 20));
    connect(m_spinGain, &CSpinButtonCtrl::scrolled, this, [this] { OnVScroll(); });
    m_pGainText = MakeStatic(this, 1108, "00.0", DluRect(35, 206, 20, 8),
                             Qt::AlignRight | Qt::AlignVCenter);
    MakeStatic(this, -1, "dB", DluRect(57, 206, 10, 8));

    MakeStatic(this, -1, "Bypass", DluRect(113, 196, 36, 8), Qt::AlignCenter);
    m_pBypass = new CBitmapButton(this);
    m_pBypass->setObjectName("1105");
    m_pBypass->setGeometry(DluRect(121, 206, 20, 16));
    connect(m_pBypass, &QAbstractButton::clicked, this, [this] { OnBypass(); });

    auto* flat = MakeButton(this, 1106, "EQ &Flat", DluRect(170, 208, 50, 14));
    auto* copy = MakeButton(this, 1134, "&Copy EQ", DluRect(228, 208, 50, 14));
    m_pInsert = MakeButton(this, 1135, "&Insert EQ", DluRect(286, 208, 50, 14));
    m_pSend = MakeButton(this, 1007, "&Send", DluRect(344, 208, 50, 14));
    m_pSend->setDefault(true);
    auto* ok = MakeButton(this, IDOK, "&OK", DluRect(410, 208, 50, 14));
    auto* cancel = MakeButton(this, IDCANCEL, "Cancel", DluRect(468, 208, 50, 14));
    connect(flat, &QPushButton::clicked, this, [this] { OnEQFlat(); });
    connect(copy, &QPushButton::clicked, this, [this] { OnCopyEQ(); });
    connect(m_pInsert, &QPushButton::clicked, this, [this] { OnInsertEQ(); });
    connect(m_pSend, &QPushButton::clicked, this, [this] { OnEQSend(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The bands from 20 Hz up (the hidden ones take no focus), then the gain and buttons.
    std::vector<int> tabOrder;
    for (int b = 0; b < EQ_BANDS; ++b)
        tabOrder.push_back(1008 + b);
    tabOrder.insert(tabOrder.end(), {1107, 1105, 1106, 1007, 1134, 1135, IDOK, IDCANCEL});
    SetTabOrder(this, tabOrder);
}

CDialogGraf::~CDialogGraf() = default;

// m_pDoc must be set before OnInitDialog or any handler runs, since every use of App() goes
// through it.
CFennickApp& CDialogGraf::App() const { return m_pDoc->App(); }

int CDialogGraf::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDialogGraf::OnInitDialog()
{
    setWindowTitle(TitleText(Qs(GrafDialogTitle(m_nMode, m_strName, m_nIndex, App().IsOnline()))));
    for (int b = EQ_FIRST_VISIBLE; b <= EQ_LAST_VISIBLE; ++b) {
        CCustomSliderCtrl* s = m_sliderBand[b];
        // Keyboard neighbour links among the visible sliders; the first and last link to
        // themselves at their open side.
        s->m_pRightSlider = m_sliderBand[b < EQ_LAST_VISIBLE ? b + 1 : b];
        s->m_pLeftSlider = m_sliderBand[b > EQ_FIRST_VISIBLE ? b - 1 : b];
        s->m_pHomeSlider = m_sliderBand[EQ_FIRST_VISIBLE];
        s->m_pEndSlider = m_sliderBand[EQ_LAST_VISIBLE];
    }
    // With Auto Send, StoreEQ already sends every change, so Send is disabled.
    m_pSend->setEnabled(!App().IsAutoSend());
    m_pInsert->setEnabled(App().IsEQCopied() != 0);
    for (CCustomSliderCtrl* s : m_sliderBand) {
        // Blocked so that clamping by setRange cannot fire OnVScroll and store values before the
        // real positions are set.
        QSignalBlocker block(s);
        s->setRange(EQ_SLIDER_MIN, EQ_SLIDER_MAX);
        s->setTickInterval(EQ_SLIDER_TICK);
        s->setSingleStep(1);
        s->setPageStep(0);
    }
    SetSliderPositions();
    ShowBypass();
    // The range is given maximum first, so the spin runs reversed.
    m_spinGain->SetRange(EQ_GAIN_SPIN_MAX, 0);
    m_spinGain->SetPos(GainToSpinPos(m_nEQGain));
    ShowGain();
}

void CDialogGraf::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    KeepFocusOffControls(this);
}

// Signals are blocked so that programmatic positions do not fire OnVScroll and write back into the
// document.
void CDialogGraf::SetSliderPositions()
{
    for (int b = 0; b < EQ_BANDS; ++b) {
        QSignalBlocker block(m_sliderBand[b]);
        m_sliderBand[b]->setValue(EqToSliderPos(m_nEQ[b]));
    }
}

void CDialogGraf::ReadSliderPositions()
{
    for (int b = 0; b < EQ_BANDS; ++b)
        m_nEQ[b] = SliderPosToEq(m_sliderBand[b]->value());
}

void CDialogGraf::OnVScroll()
{
    // All bands and the gain are read again on any single change, and StoreEQ then writes the
    // whole set.
    ReadSliderPositions();
    m_nEQGain = SpinPosToGain(m_spinGain->GetPos());
    StoreEQ();
    ShowGain();
}

void CDialogGraf::StoreEQ()
{
    // Mode 0 addresses controller m_nIndex; every other mode addresses group m_nIndex.
    if (m_nMode == 0) {
        m_pDoc->SetContEQ(m_nIndex, m_nEQ, m_nEQGain, m_bEQBypass);
        if (App().IsAutoSend())
            m_pDoc->SendContEQ(m_nIndex);
    } else {
        m_pDoc->SetGrupEQ(m_nIndex, m_nEQ, m_nEQGain, m_bEQBypass);
        if (App().IsAutoSend())
            m_pDoc->SendGrupEQ(m_nIndex);
    }
}

void CDialogGraf::OnEQSend()
{
    DebugTrace("CDialogGraf::OnEQSend\n");
    if (m_nMode == 0)
        m_pDoc->SendContEQ(m_nIndex);
    else
        m_pDoc->SendGrupEQ(m_nIndex);
}

void CDialogGraf::OnBypass()
{
    m_bEQBypass = !m_bEQBypass;
    StoreEQ();
    ShowBypass();
}

void CDialogGraf::ShowBypass() { m_pBypass->SetBitmap(m_bEQBypass ? m_bmpOn : m_bmpOff); }

void CDialogGraf::ShowGain()
{
    m_pGainText->setText(QString::fromLatin1(FormatGain(ShownGain(m_nEQGain))));
}

void CDialogGraf::OnEQFlat()
{
    const int answer = App().Ui().MessageBoxCaption(
        "Are you sure you want to reset\nall equalizer settings ?", "Tarvon Fennick",
        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer != IDYES)
        return;
    // Bands and gain are reset, but bypass keeps its state.
    for (int32_t& band : m_nEQ)
        band = 0;
    m_nEQGain = 0;
    // The spin is set before StoreEQ, and the sliders are repositioned only afterwards with
    // signals blocked, so the reset is stored exactly once.
    m_spinGain->SetPos(GainToSpinPos(0));
    StoreEQ();
    ShowGain();
    SetSliderPositions();
}

void CDialogGraf::OnCopyEQ()
{
    CFennickApp& app = App();
    // Only bands and gain are copied; bypass is not part of the copy buffer.
    for (int b = 0; b < EQ_BANDS; ++b)
        app.m_nCopyEQ[b] = m_nEQ[b];
    app.m_nCopyEQGain = m_nEQGain;
    app.SetEQCopied();
    // Enabled from the application's flag, which SetEQCopied has just set.
    m_pInsert->setEnabled(app.IsEQCopied() != 0);
}

void CDialogGraf::OnInsertEQ()
{
    CFennickApp& app = App();
    for (int b = 0; b < EQ_BANDS; ++b)
        m_nEQ[b] = app.m_nCopyEQ[b];
    m_nEQGain = app.m_nCopyEQGain;
    m_spinGain->SetPos(GainToSpinPos(m_nEQGain));
    StoreEQ();
    ShowGain();
    SetSliderPositions();
}
