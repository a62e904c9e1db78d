/*
 * Builds the four-column adjustment dialog shared by the controller and group dialogs and keeps
 * its delay edits, up-downs, level sliders and toggles in step with the member values. Slider and
 * up-down changes go through OnVScroll, which reads every control back into the members and then
 * calls the subclass's StoreValues. Typed delays are parsed and checked together by ReadEditDelay
 * before they replace any member. Right clicks on the dialog's surface or on disabled controls,
 * and focus leaving a delay edit, take typed delays over. OK and Cancel are refused while Solo is
 * on, and DoModal requires the subclass's OnInitDialog to fill the controls first.
 */
#include "dialogs/AdjustDialog.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>

#include "dialogs/DialogLogic.h"
#include "dialogs/DialogWidgets.h"
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "platform/Trace.h"
#include "platform/UiServices.h"
#include "shell/QtText.h"
#include "shell/TitleBar.h"

namespace {
// Columns are indexed 0..3; column 3 is Master, which has its own members and its own delay
// maximum.
const char* const COLUMN_NAMES[4] = {"Bass", "Mid", "High", "Master"};
// One label per 12 slider steps from LEVEL_SLIDER_MIN; BuildColumn places each beside its slider
// position.
const char* const SCALE[7] = {"+ 6 dB", "0 dB", "- 6 dB", "-12 dB", "-18 dB", "-24 dB", "-30 dB"};
// Dialog units: column x is 7 + 80 * column, so the Master column starts at 247.
constexpr int COLUMN_X0 = 7;
constexpr int COLUMN_STEP = 80;
constexpr int SLIDER_Y = 114;
constexpr int SLIDER_H = 118;

// Used for the up-down range and for both delay conversions, so a column's spin, edit and colour
// share one limit.
int MaxDelay(int column) { return column == 3 ? DELAY_MASTER_MAX : DELAY_BAND_MAX; }

// Like the other controls, the toggle carries its numeric id as its object name.
CBitmapButton* MakeToggle(QWidget* parent, int id, const char* caption, QRect rect)
{
    auto* b = new CBitmapButton(parent);
    b->setObjectName(QString::number(id));
    b->setText(QString::fromLatin1(caption));
    b->setGeometry(rect);
    return b;
}
} // namespace

CAdjustDialog::CAdjustDialog(const AdjustIds& ids, const char* className, int width)
    : QDialog(nullptr), m_ids(ids), m_pszClass(className)
{
    m_bmpOn = ToggleBitmap(true);
    m_bmpOff = ToggleBitmap(false);
    SetDialogTitleBar(this, true);
    setModal(true);
    // The controls are built here but stay empty; OnInitDialog fills them from the members.
    setFixedSize(DluRect(0, 0, width, 310).size());
    ApplyTemplateFont(this);
    for (int column = 0; column < 4; ++column)
        BuildColumn(column, COLUMN_X0 + column * COLUMN_STEP);
    // With COLUMN_X0 7 and COLUMN_STEP 80 this is 247, so Solo sits under the Master column at x
    // 270.
    const int masterX = COLUMN_X0 + 3 * COLUMN_STEP;
    MakeStatic(this, -1, "Solo", DluRect(masterX + 23, 256, 30, 8), Qt::AlignCenter);
    m_pSoloButton = MakeToggle(this, ids.solo, "Solo", DluRect(masterX + 23, 265, 30, 22));
    connect(m_pSoloButton, &QAbstractButton::clicked, this, [this] { OnSolo(); });

    MakeStatic(this, -1, "Name", DluRect(width - 185, 10, 30, 8));
    m_pNameEdit = new QLineEdit(this);
    m_pNameEdit->setObjectName(QString::number(ids.name));
    m_pNameEdit->setGeometry(DluRect(width - 150, 8, 140, 12));
    m_pNameEdit->setMaxLength(20);

    const int buttonsX = width - 185;
    m_pGraphicEQ = MakeButton(this, ids.graphicEQ, "Graphic EQ", DluRect(buttonsX, 232, 80, 16));
    m_pSend = MakeButton(this, ids.send, "Send", DluRect(buttonsX + 90, 232, 80, 16));
    // As the default button, Send is what Enter presses.
    m_pSend->setDefault(true);
    m_pOK = MakeButton(this, IDOK, "OK", DluRect(buttonsX, 262, 80, 16));
    m_pCancel = MakeButton(this, IDCANCEL, "Cancel", DluRect(buttonsX + 90, 262, 80, 16));
    connect(m_pGraphicEQ, &QPushButton::clicked, this, [this] { OnGraphicEQ(); });
    connect(m_pSend, &QPushButton::clicked, this, [this] { OnSend(); });
    connect(m_pOK, &QPushButton::clicked, this, &CAdjustDialog::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &CAdjustDialog::reject);
}

CAdjustDialog::~CAdjustDialog() = default;

void CAdjustDialog::BuildColumn(int column, int x0)
{
    auto* box = new QGroupBox(QString::fromLatin1(COLUMN_NAMES[column]), this);
    box->setGeometry(DluRect(x0, 4, 76, 246));
    // Lowered beneath its siblings so the box does not cover the column's controls; clicks on it
    // reach the dialog through IsOwnSurface.
    box->lower();
    // The edit is wide enough for the longest delay text ("2230.769", Master in feet).
    MakeStatic(this, -1, "Delay", DluRect(x0 + 4, 14, 40, 8));
    m_pEdit[column] = new QLineEdit(this);
    m_pEdit[column]->setObjectName(QString::number(m_ids.edit[column]));
    m_pEdit[column]->setGeometry(DluRect(x0 + 4, 24, 41, 12));
    m_pEdit[column]->setAlignment(Qt::AlignRight);
    // The filter sees this edit's focus-out, which takes the typed delays over.
    m_pEdit[column]->installEventFilter(this);
    m_pSpin[column] = new CSpinButtonCtrl(this);
    m_pSpin[column]->setObjectName(QString::number(m_ids.spin[column]));
    m_pSpin[column]->setGeometry(DluRect(x0 + 46, 24, 9, 12));
    connect(m_pSpin[column], &CSpinButtonCtrl::scrolled, this, [this] { OnVScroll(); });
    m_pUnit[column] = MakeStatic(this, m_ids.unit[column], "ms", DluRect(x0 + 57, 26, 14, 8));

    MakeStatic(this, -1, "Phase rev.", DluRect(x0 + 6, 42, 64, 8), Qt::AlignCenter);
    m_pPhase[column] = MakeToggle(this, m_ids.phase[column], "Phase Rev.", DluRect(x0 + 23, 51, 30, 22));
    MakeStatic(this, -1, "Mute", DluRect(x0 + 6, 78, 64, 8), Qt::AlignCenter);
    m_pMute[column] = MakeToggle(this, m_ids.mute[column], "Mute", DluRect(x0 + 23, 87, 30, 22));
    // The lambdas keep pointers to the dialog's own members, which live as long as the buttons.
    int32_t* phase = column == 3 ? &m_bMasterPhaseRev : &m_bPhaseRev[column];
    int32_t* mute = column == 3 ? &m_bMasterMute : &m_bMute[column];
    connect(m_pPhase[column], &QAbstractButton::clicked, this, [this, phase] { OnToggle(*phase); });
    connect(m_pMute[column], &QAbstractButton::clicked, this, [this, mute] { OnToggle(*mute); });

    auto* slider = new CSliderCtrl(Qt::Vertical, this);
    slider->setObjectName(QString::number(m_ids.slider[column]));
    slider->setGeometry(DluRect(x0 + 8, SLIDER_Y, 24, SLIDER_H));
    slider->setInvertedAppearance(true);  // the lowest position at the top
    // Keys and wheel follow the inverted direction, so they move the handle the way it is drawn.
    slider->setInvertedControls(true);
    slider->setTickPosition(QSlider::TicksBothSides);
    m_pSlider[column] = slider;
    connect(slider, &QSlider::valueChanged, this, [this] { OnVScroll(); });
    // The scale texts stand beside the slider positions of +6 dB .. -30 dB.
    const int handle = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
    // The slider's geometry is already set, so height() is valid here. A value's pixel offset is
    // taken over the track of height minus handle, and half a handle is added to reach the
    // handle's centre; i = 0 (LEVEL_SLIDER_MIN) lands at the top.
    const int span = slider->height() - handle;
    for (int i = 0; i < 7; ++i) {
        const int value = LEVEL_SLIDER_MIN + 12 * i;
        const int y = slider->y() + handle / 2 +
                      QStyle::sliderPositionFromValue(LEVEL_SLIDER_MIN, LEVEL_SLIDER_MAX, value, span);
        QLabel* label = MakeStatic(this, -1, SCALE[i], DluRect(x0 + 36, 0, 34, 8));
        // The label is centred vertically on that position; its x stays as DluRect gave it.
        label->move(label->x(), y - label->height() / 2);
    }
    MakeStatic(this, -1, "Level", DluRect(x0 + 6, 236, 30, 8), Qt::AlignCenter);
}

CFennickApp& CAdjustDialog::App() const { return m_pDoc->App(); }

int CAdjustDialog::DoModal()
{
    // The controls must show the members before exec() makes the dialog visible.
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

int CAdjustDialog::MessageBox(const char* text, unsigned type)
{
    return App().Ui().MessageBox(text, type);
}

void CAdjustDialog::InitName()
{
    // Cut to 20 characters, the same limit the edit enforces with setMaxLength.
    m_pNameEdit->setText(Qs(m_strName.substr(0, 20)));
    // Solo always starts off, whatever the document holds.
    m_bSolo = 0;
}

void CAdjustDialog::InitUnitLabels()
{
    for (QLabel* unit : m_pUnit)
        unit->setText(QString::fromLatin1(DelayUnitLabel(App().GetDelayMode())));
}

void CAdjustDialog::InitSendButton() { m_pSend->setEnabled(!App().IsAutoSend()); }

void CAdjustDialog::InitDelayLevelControls()
{
    for (int column = 0; column < 4; ++column) {
        // Blocked so that setRange and setValue do not fire OnVScroll, which would read the
        // still-unset up-downs into the delays and store them.
        QSignalBlocker block(m_pSlider[column]);
        m_pSlider[column]->setRange(LEVEL_SLIDER_MIN, LEVEL_SLIDER_MAX);
        m_pSlider[column]->setTickInterval(LEVEL_SLIDER_TICK);
        m_pSlider[column]->setPageStep(LEVEL_SLIDER_PAGE);
        m_pSlider[column]->setSingleStep(1);
        m_pSlider[column]->setValue(LevelToSliderPos(Level(column)));
        m_pSpin[column]->SetRange(MaxDelay(column), 0);
    }
    // The up-downs are set only after every slider, and then the edits are filled from the delays.
    SetSpinPositions();
    ShowDelays();
}

void CAdjustDialog::SetTemplateTabOrder(const std::vector<int>& own)
{
    std::vector<int> ids;
    for (const int* kind : {m_ids.edit, m_ids.spin, m_ids.slider, m_ids.phase, m_ids.mute})
        ids.insert(ids.end(), kind, kind + 4);
    ids.push_back(m_ids.solo);
    ids.push_back(m_ids.name);
    ids.insert(ids.end(), own.begin(), own.end());
    ids.insert(ids.end(), {m_ids.graphicEQ, m_ids.send, IDOK, IDCANCEL});
    SetTabOrder(this, ids);
}

void CAdjustDialog::SetTitle(const std::string& title) { setWindowTitle(TitleText(Qs(title))); }

void CAdjustDialog::ReadLevelSliders()
{
    for (int column = 0; column < 4; ++column)
        Level(column) = SliderPosToLevel(m_pSlider[column]->value());
}

void CAdjustDialog::SetSpinPositions()
{
    for (int column = 0; column < 4; ++column)
        m_pSpin[column]->SetPos(DelayToSpinPos(Delay(column), MaxDelay(column)));
}

void CAdjustDialog::ReadSpinPositions()
{
    for (int column = 0; column < 4; ++column)
        Delay(column) = SpinPosToDelay(m_pSpin[column]->GetPos(), MaxDelay(column));
}

void CAdjustDialog::ShowDelays()
{
    const int mode = App().GetDelayMode();
    const float speed = App().GetSpeedOfSound();
    for (int column = 0; column < 4; ++column) {
        // The text and the background colour both come from ShownDelay, so they always agree.
        const int shown = ShownDelay(Delay(column), MaxDelay(column));
        m_pEdit[column]->setText(QString::fromLatin1(FormatDelay(shown, mode, speed)));
    }
    ShowDelayColours();
}

void CAdjustDialog::ShowDelayColours()
{
    for (int column = 0; column < 4; ++column) {
        QPalette palette = m_pEdit[column]->palette();
        palette.setColor(QPalette::Base, DelayEditColour(column));
        m_pEdit[column]->setPalette(palette);
    }
}

QColor CAdjustDialog::DelayEditColour(int column) const
{
    return QColor(ShownDelay(Delay(column), MaxDelay(column)) != 0 ? PINK : WHITE);
}

// All four edits are parsed first and checked together against the Master steps. A bad value in
// any column leaves every delay unchanged and rewrites the edits from the held values.
bool CAdjustDialog::ReadEditDelay()
{
    DebugTrace("%s::ReadEditDelay\n", m_pszClass);
    const int mode = App().GetDelayMode();
    const float speed = App().GetSpeedOfSound();
    int steps[4];
    for (int column = 0; column < 4; ++column)
        steps[column] = DelayTextToSteps(Ss(m_pEdit[column]->text()), mode, speed);
    switch (CheckDelaySteps(steps, steps[3])) {
    case DELAY_NEGATIVE:
        MessageBox(MSG_NEGATIVE_DELAY, MB_OK | MB_ICONSTOP);
        ShowDelays();
        return false;
    case DELAY_OUT_OF_RANGE:
        MessageBox(MSG_DELAY_RANGE, MB_OK | MB_ICONSTOP);
        ShowDelays();
        return false;
    case DELAY_OK:
        break;
    }
    // Only after the check do the steps replace the members. The colours follow, but the texts
    // stay as typed until ShowDelays runs.
    for (int column = 0; column < 4; ++column)
        Delay(column) = steps[column];
    ShowDelayColours();
    return true;
}

// Beyond ReadEditDelay, this stores the values, rewrites the edits in their formatted form and
// moves the up-downs to match.
bool CAdjustDialog::ApplyEditDelays()
{
    if (!ReadEditDelay())
        return false;
    StoreValues();
    ShowDelays();
    SetSpinPositions();
    return true;
}

void CAdjustDialog::OnKillfocusDelays()
{
    DebugTrace("%s::OnKillfocusDelays\n", m_pszClass);
    ApplyEditDelays();
}

void CAdjustDialog::OnVScroll()
{
    // Both kinds of control are read before showing and storing, so any single scroll stores all
    // four columns.
    ReadLevelSliders();
    ReadSpinPositions();
    ShowDelays();
    StoreValues();
}

void CAdjustDialog::SetToggleImage(CBitmapButton* button, int on)
{
    button->SetBitmap(on ? m_bmpOn : m_bmpOff);
}

void CAdjustDialog::UpdateButtonBitmaps()
{
    for (int column = 0; column < 3; ++column)
        SetToggleImage(m_pPhase[column], m_bPhaseRev[column]);
    SetToggleImage(m_pPhase[3], m_bMasterPhaseRev);
    for (int column = 0; column < 3; ++column)
        SetToggleImage(m_pMute[column], m_bMute[column]);
    SetToggleImage(m_pMute[3], m_bMasterMute);
    SetToggleImage(m_pSoloButton, m_bSolo);
}

void CAdjustDialog::OnToggle(int32_t& flag)
{
    // flag is one of the phase or mute members bound in BuildColumn.
    flag = !flag;
    StoreValues();
    UpdateButtonBitmaps();
}

void CAdjustDialog::OnSolo()
{
    // Solo is not part of StoreValues; it reaches the document only through SetSolo.
    m_bSolo = !m_bSolo;
    UpdateButtonBitmaps();
    SetSolo(m_bSolo);
}

void CAdjustDialog::ShowSoloWarning() { MessageBox(MSG_SOLO_ACTIVE, MB_OK | MB_ICONEXCLAMATION); }

void CAdjustDialog::OnSend()
{
    // ReadEditDelay has already shown its own message, so a bad delay gives a second box saying
    // nothing was sent.
    if (!ReadEditDelay()) {
        MessageBox(MSG_NOT_SENT, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    StoreValues();
    SendGrund();
    ShowDelays();
    SetSpinPositions();
}

void CAdjustDialog::accept()
{
    // A rejected delay keeps the dialog open with the restored texts.
    if (!ReadEditDelay())
        return;
    StoreValues();
    // The values are stored before the Solo check, so a refused OK still keeps the typed delays.
    if (m_bSolo) {
        ShowSoloWarning();
        return;
    }
    // The name is read only on OK, so Cancel leaves m_strName as the caller set it.
    m_strName = Ss(m_pNameEdit->text());
    QDialog::accept();
}

void CAdjustDialog::reject()
{
    if (m_bSolo) {
        ShowSoloWarning();
        return;
    }
    QDialog::reject();
}

void CAdjustDialog::mousePressEvent(QMouseEvent* event)
{
    // The press is still passed on to QDialog after the delays are applied.
    if (event->button() == Qt::RightButton && IsOwnSurface(event->position().toPoint()))
        ApplyEditDelays();
    QDialog::mousePressEvent(event);
}

bool CAdjustDialog::IsOwnSurface(QPoint at) const
{
    // Statics and group boxes let a click through to the dialog. Qt also hands on the
    // presses that a control ignores, such as a right click on a button or a list; those
    // are the control's, not the dialog's.
    const QWidget* hit = childAt(at);
    return !hit || qobject_cast<const QLabel*>(hit) || qobject_cast<const QGroupBox*>(hit);
}

void CAdjustDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Controls but the edits take the focus on a left click only, so that a right click on
    // a control leaves a delay edit its focus and its typed text. Qt gives the focus on any
    // button; the event filter gives it on the left one. The filter also sees the presses
    // on disabled controls.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->focusPolicy() == Qt::NoFocus)
            continue;
        control->installEventFilter(this);
        // The line edits keep click focus; every other control gets the focus from the filter on a
        // left press only.
        if ((control->focusPolicy() & Qt::ClickFocus) && !qobject_cast<QLineEdit*>(control))
            control->setFocusPolicy(Qt::FocusPolicy(control->focusPolicy() & ~Qt::ClickFocus));
    }
    KeepFocusOffControls(this);
}

bool CAdjustDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* control = static_cast<QWidget*>(watched);
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (!control->isEnabled()) {
            // A disabled control gets no mouse input: the press is one on the dialog's
            // surface (Qt's disabled buttons would swallow it).
            if (button == Qt::RightButton)
                ApplyEditDelays();
            // Returning true consumes the press, so the disabled control does not see it.
            return true;
        }
        if (button == Qt::LeftButton)
            control->setFocus(Qt::MouseFocusReason);
    }
    // m_bApplying stops a nested run while OnKillfocusDelays is active, since its message boxes
    // move the focus again.
    if (event->type() == QEvent::FocusOut && !m_bApplying) {
        // A box or another window taking the activation leaves the edit its focus.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Only a focus change inside the dialog counts; switching windows or opening a popup
        // leaves the typed text pending.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            for (QLineEdit* edit : m_pEdit) {
                if (watched == edit) {
                    m_bApplying = true;
                    OnKillfocusDelays();
                    m_bApplying = false;
                    break;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
