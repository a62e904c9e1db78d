/*
 * Builds and runs the adjustment dialog for one controller on top of CAdjustDialog, adding input,
 * speaker, rack mode, hi cut and keylock controls. Fill copies the document's values into members,
 * and OnInitDialog loads the lists and selects those values. Each user change updates a member and
 * calls StoreValues, which writes the whole record to the document and sends it when Auto Send is
 * on. The two Info buttons load pictures from files into separate picture windows that live until
 * the dialog closes.
 */
#include "dialogs/DialogCont.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <vector>

#include "dialogs/DialogGraf.h"
#include "dialogs/DialogLogic.h"
#include "dialogs/DialogWidgets.h"
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "platform/Latin1.h"
#include "platform/ProgramFolder.h"
#include "platform/SafeFile.h"
#include "platform/Trace.h"
#include "platform/UiServices.h"
#include "shell/Dib.h"
#include "shell/Images.h"
#include "shell/QtText.h"
#include "speakers/SafeName.h"

namespace {
const AdjustIds CONT_IDS = {
    {1049, 1050, 1051, 1052}, {1062, 1063, 1064, 1065}, {1066, 1067, 1068, 1069},
    {1043, 1044, 1045, 1046}, {1057, 1058, 1059, 1060}, {1053, 1054, 1055, 1056},
    1070, 1048, 1004, 1005};
// Picture for the Expert Sub info, read from the Speakers folder under the program folder.
constexpr const char* EXPERT_SUB_FILE = "EXPERTSUB.FNI";

// An empty combo box named by its numeric id and placed at an absolute rectangle; callers add the
// items.
QComboBox* MakeList(QWidget* parent, int id, QRect rect)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::number(id));
    combo->setGeometry(rect);
    return combo;
}

} // namespace

// Places every control at a fixed dialog-unit rectangle. The speaker and hi cut lists are filled
// later, in OnInitDialog, because their contents come from the application.
CDialogCont::CDialogCont() : CAdjustDialog(CONT_IDS, "CDialogCont", 525)
{
    setWindowTitle("Adjustment for Controller");
    MakeStatic(this, -1, "Input", DluRect(340, 28, 30, 8));
    m_cbInput = MakeList(this, 1114, DluRect(375, 26, 140, 12));
    m_cbInput->addItems({"analog", "digital left", "digital right", "digital left+right"});

    auto* speakerBox = new QGroupBox("Speaker", this);
    speakerBox->setGeometry(DluRect(335, 44, 185, 36));
    m_cbSpeaker = MakeList(this, 1061, DluRect(342, 58, 118, 12));
    m_cbSpeaker->setMaxVisibleItems(12);
    auto* speakerInfo = MakeButton(this, 1117, "Info", DluRect(467, 57, 46, 14));

    auto* rackBox = new QGroupBox("Controller/Rack Mode", this);
    rackBox->setGeometry(DluRect(335, 86, 185, 102));
    // Mode 0 has an empty caption and a button 10 wide; the bold Normal label placed beside it
    // serves as its text.
    const char* captions[4] = {"", "Mid/High only", "Bass only", "Expert Sub only"};
    for (int mode = 0; mode < 4; ++mode) {
        m_pRadio[mode] = new QRadioButton(QString::fromLatin1(captions[mode]), this);
        m_pRadio[mode]->setObjectName(QString::number(1109 + mode));
        m_pRadio[mode]->setGeometry(DluRect(342, 98 + 14 * mode, mode ? 110 : 10, 10));
        // mode is captured by value, so each button reports its own index.
        connect(m_pRadio[mode], &QRadioButton::clicked, this, [this, mode] { OnRackMode(mode); });
    }
    QLabel* normal = MakeStatic(this, 1138, "Normal", DluRect(354, 99, 60, 8));
    QFont bold = normal->font();
    bold.setWeight(QFont::Bold);
    normal->setFont(bold);
    auto* expertInfo = MakeButton(this, 1118, "Info", DluRect(467, 139, 46, 14));
    m_pHiCutLabel = MakeStatic(this, 1075, "Hi Cut", DluRect(340, 168, 30, 8),
                               Qt::AlignRight | Qt::AlignVCenter);
    m_cbHiCut = MakeList(this, 1076, DluRect(374, 166, 64, 12));
    m_cbHiCut->setMaxVisibleItems(12);
    m_cbHiCutSlope = MakeList(this, 1097, DluRect(444, 166, 64, 12));
    m_cbHiCutSlope->addItems({"12 dB", "24 dB", "36 dB"});

    MakeStatic(this, -1, "Keylock", DluRect(340, 202, 34, 8));
    m_pKeylock = new CBitmapButton(this);
    m_pKeylock->setObjectName("1115");
    m_pKeylock->setGeometry(DluRect(378, 195, 30, 22));

    // activated fires only on user choices, not on setCurrentIndex, so the selections made in
    // OnInitDialog store nothing.
    connect(m_cbSpeaker, &QComboBox::activated, this, [this](int i) {
        m_nSpeakerType = i;
        StoreValues();
    });
    connect(m_cbInput, &QComboBox::activated, this, [this](int i) {
        m_nInput = i;
        StoreValues();
    });
    connect(m_cbHiCut, &QComboBox::activated, this, [this](int i) {
        m_nHiCut = i;
        StoreValues();
    });
    connect(m_cbHiCutSlope, &QComboBox::activated, this, [this](int i) {
        m_nHiCutSlope = i;
        StoreValues();
    });
    connect(m_pKeylock, &QAbstractButton::clicked, this, [this] { OnToggle(m_bKeylock); });
    connect(speakerInfo, &QPushButton::clicked, this, [this] { OnSpeakerInfo(); });
    connect(expertInfo, &QPushButton::clicked, this, [this] { OnExpertSubInfo(); });
    TabToCheckedRadio({m_pRadio[0], m_pRadio[1], m_pRadio[2], m_pRadio[3]});
    SetTemplateTabOrder({1114, 1061, 1117, 1109, 1110, 1111, 1112, 1118, 1076, 1097, 1115});
}

CDialogCont::~CDialogCont() { DestroyPictureWindows(); }

void CDialogCont::Fill(const ContDialogInit& init)
{
    // FillCommon takes the fields shared with the base dialog. The rest are copied one by one, and
    // no widget changes until OnInitDialog.
    FillCommon(init);
    m_nCont = init.m_nCont;
    m_bKeylock = init.m_bKeylock;
    m_bBassOnly = init.m_bBassOnly;
    m_bMidHighOnly = init.m_bMidHighOnly;
    m_bExpertSub = init.m_bExpertSub;
    m_nHiCut = init.m_nHiCut;
    m_nHiCutSlope = init.m_nHiCutSlope;
    m_nSpeakerType = init.m_nSpeakerType;
    m_nInput = init.m_nInput;
}

void CDialogCont::OnInitDialog()
{
    InitName();
    InitRackMode();
    SetTitle(ContDialogTitle(m_strName, App().IsOnline()));
    InitUnitLabels();
    InitSendButton();
    InitDelayLevelControls();
    UpdateButtonBitmaps();
    EnableHiCut();
    m_cbSpeaker->clear();
    // One entry per filter slot whose list text is not empty.
    for (int k = 0; k < FILT_SLOTS; ++k) {
        const std::string text = SpeakerListText(App().GetContFilterName(m_nCont, k));
        if (!text.empty())
            m_cbSpeaker->addItem(Qs(text));
    }
    m_cbHiCut->clear();
    // 33 entries, indexes 0 to 32.
    for (int i = 0; i <= 32; ++i)
        m_cbHiCut->addItem(QString::fromLatin1(HiCutText(i)));
    // An index outside the list leaves the combo with no selection.
    auto select = [](QComboBox* combo, int index) {
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    };
    select(m_cbSpeaker, m_nSpeakerType);
    select(m_cbInput, m_nInput);
    select(m_cbHiCut, m_nHiCut);
    select(m_cbHiCutSlope, m_nHiCutSlope);
    CreatePictureWindows();
}

void CDialogCont::InitRackMode()
{
    m_nRackMode = RackModeFromFlags(m_bExpertSub, m_bBassOnly, m_bMidHighOnly);
    CheckRackModeRadio();
}

void CDialogCont::CheckRackModeRadio()
{
    // An auto-exclusive radio button cannot be unchecked directly, so exclusivity is dropped for
    // the reset and restored. m_nRackMode must be 0 to 3, since it indexes the array.
    for (QRadioButton* radio : m_pRadio) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
    m_pRadio[m_nRackMode]->setChecked(true);
}

void CDialogCont::EnableHiCut()
{
    // Hi cut and its slope apply only in Expert Sub mode; outside it the label is blanked.
    m_cbHiCut->setEnabled(m_bExpertSub != 0);
    m_cbHiCutSlope->setEnabled(m_bExpertSub != 0);
    m_pHiCutLabel->setText(m_bExpertSub ? "Hi Cut" : "");
}

void CDialogCont::StoreValues()
{
    // Writes the whole record, not only the changed field, so each handler can call this after
    // updating one member. The controller receives it only with Auto Send on.
    m_pDoc->SetContSpeaker(m_nCont, m_nSpeakerType);
    m_pDoc->SetContSub(m_nCont, m_bExpertSub, m_nHiCut, m_nHiCutSlope);
    m_pDoc->SetContLevel(m_nCont, m_nMasterLevel, m_nLevel);
    m_pDoc->SetContDelay(m_nCont, m_nMasterDelay, m_nDelay);
    m_pDoc->SetContPhaseMute(m_nCont, m_bMasterPhaseRev, m_bPhaseRev, m_bMasterMute, m_bMute);
    m_pDoc->SetContBassOnly(m_nCont, m_bBassOnly);
    m_pDoc->SetContMidHighOnly(m_nCont, m_bMidHighOnly);
    m_pDoc->SetContInput(m_nCont, m_nInput);
    m_pDoc->SetContKeylock(m_nCont, m_bKeylock);
    if (App().IsAutoSend())
        m_pDoc->SendContGrund(m_nCont);
}

void CDialogCont::SendGrund() { m_pDoc->SendContGrund(m_nCont); }

void CDialogCont::SetSolo(int on) { m_pDoc->SetContSolo(m_nCont, on); }

void CDialogCont::UpdateButtonBitmaps()
{
    CAdjustDialog::UpdateButtonBitmaps();
    SetToggleImage(m_pKeylock, m_bKeylock);
}

void CDialogCont::OnRackMode(int mode)
{
    // The warning only informs; the mode is applied regardless.
    if (mode == 3)
        MessageBox("This is an advanced Zelvar-Feature.\nFor more information select the "
                   "corresponding Info button.",
                   MB_OK | MB_ICONEXCLAMATION);
    // The three flags follow from the mode, and StoreValues writes them before the hi cut controls
    // are enabled or disabled.
    const RackFlags flags = RackModeFlags(mode);
    m_bExpertSub = flags.expertSub;
    m_bBassOnly = flags.bassOnly;
    m_bMidHighOnly = flags.midHighOnly;
    m_nRackMode = mode;
    StoreValues();
    EnableHiCut();
}

void CDialogCont::OnGraphicEQ()
{
    CDialogGraf dlg;
    // Mode 0 with this controller's bands, gain and bypass. Afterwards the document is told
    // whether the result was accepted or cancelled.
    dlg.m_nMode = 0;
    dlg.m_nIndex = m_nCont;
    dlg.m_strName = m_strName;
    dlg.m_pDoc = m_pDoc;
    for (int b = 0; b < EQ_BANDS; ++b)
        dlg.m_nEQ[b] = m_pDoc->GetContEQBand(m_nCont, b);
    dlg.m_nEQGain = m_pDoc->GetContEQGain(m_nCont);
    dlg.m_bEQBypass = m_pDoc->GetContEQBypass(m_nCont);
    if (dlg.DoModal() == IDOK)
        m_pDoc->ContEQAccepted(m_nCont, dlg.m_nEQ, dlg.m_nEQGain, dlg.m_bEQBypass);
    else
        m_pDoc->ContEQCancelled(m_nCont);
}

// ---- picture windows ----

void CDialogCont::CreatePictureWindows()
{
    // Created once; later calls keep the existing windows.
    if (m_pSpeakerInfoWnd)
        return;
    // Picture windows with an 800 x 600 client area; the window system adds the frame.
    // They are windows of their own but belong to this dialog, so that its modality does
    // not block them: the user activates, moves and closes them while the dialog is open.
    m_pSpeakerInfoWnd = new CBitmapWnd(this);
    m_pSpeakerInfoWnd->setWindowTitle("Speaker connection info");
    m_pExpertSubInfoWnd = new CBitmapWnd(this);
    // Both share the icon, position (0, 0) and 800 x 600 size; the Expert Sub title is set when
    // its picture is shown.
    for (CBitmapWnd* wnd : {m_pSpeakerInfoWnd, m_pExpertSubInfoWnd}) {
        wnd->setWindowIcon(LoadIconResource(144));
        wnd->move(0, 0);
        wnd->resize(800, 600);
    }
}

void CDialogCont::DestroyPictureWindows()
{
    // Pointers go back to null, so the second call, from the destructor after done, does nothing.
    for (CBitmapWnd** wnd : {&m_pSpeakerInfoWnd, &m_pExpertSubInfoWnd}) {
        if (*wnd) {
            (*wnd)->DestroyWindow();
            delete *wnd;
            *wnd = nullptr;
        }
    }
}

void CDialogCont::done(int result)
{
    // The windows are destroyed before the base class closes the dialog.
    DestroyPictureWindows();
    CAdjustDialog::done(result);
}

bool CDialogCont::ShowPicture(CBitmapWnd* wnd, const std::string& path)
{
    std::vector<uint8_t> bytes;
    // Fails when the file cannot be opened or the picture read does not return 1; reading is
    // capped at DIB_FILE_MAX bytes.
    if (ReadRegularFile(path, DIB_FILE_MAX, bytes) == ReadResult::CannotOpen ||
        wnd->m_Dib.Read(App().Ui(), bytes) != 1)
        return false;
    DebugTrace("File konnte gelesen werden\n");
    return true;
}

void CDialogCont::OnSpeakerInfo()
{
    // The picture file is named after the filter of the selected speaker type, with the .FNI
    // extension.
    const std::string name = SpeakerFileStem(App().GetContFilterName(m_nCont, m_nSpeakerType));
    const std::string path = SpeakerFilePath(name, ".FNI");
    DebugTrace("Bitmap zu Filter %s in Datei %s\n", name.c_str(), path.c_str());
    // Creates the windows if none exist yet.
    CreatePictureWindows();
    if (ShowPicture(m_pSpeakerInfoWnd, path)) {
        m_pSpeakerInfoWnd->setWindowTitle(TitleText(Qs("Speaker connection info for " + name)));
        m_pSpeakerInfoWnd->showNormal();
        m_pSpeakerInfoWnd->activateWindow();
        m_pSpeakerInfoWnd->update();
        DebugTrace("Invalidate aufgerufen\n");
    } else {
        // The name is converted from Latin-1 for the message text.
        App().Ui().MessageBox("Speaker connection info for\n" + Latin1ToUtf8(name) +
                                  " not available !",
                              MB_OK | MB_ICONSTOP);
    }
}

void CDialogCont::OnExpertSubInfo()
{
    // A fixed file, unlike the speaker picture, whose name follows the selection.
    const std::string path = GetProgramFolder() + "Speakers/" + EXPERT_SUB_FILE;
    CreatePictureWindows();
    if (ShowPicture(m_pExpertSubInfoWnd, path)) {
        m_pExpertSubInfoWnd->setWindowTitle("Expert Sub only mode info");
        m_pExpertSubInfoWnd->showNormal();
        m_pExpertSubInfoWnd->activateWindow();
        m_pExpertSubInfoWnd->update();
        DebugTrace("Invalidate aufgerufen\n");
    } else {
        App().Ui().MessageBox(std::string("Expert Sub only mode info file\n") + EXPERT_SUB_FILE +
                                  " not available !",
                              MB_OK | MB_ICONSTOP);
    }
}
