/*
 * Holds the three equipment and sub configuration dialogs and the commands that open them. Each
 * command checks its preconditions, sets the dialog's public members and calls DoModal, which runs
 * OnInitDialog before exec because those members are set only after construction. Add Equipment
 * edits the application's speaker type table, whose slots carry 16-character names. It then sends
 * the table to one controller, the selected one or all of them. Reload Equipment lists one
 * controller's filter names and reloads one. Sub Configuration edits six Q and frequency shift
 * pairs on its own copy, and OnSubConfig keeps the previous application values so it can restore
 * them on Cancel.
 */
#include "dialogs/DialogEquipment.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/DialogLogic.h"
#include "dialogs/DialogWidgets.h"
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "platform/ProgramFolder.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "shell/QtText.h"
#include "speakers/BlkFile.h"
#include "speakers/SafeName.h"
#include "shell/TitleBar.h"

namespace {

// Sixteen blanks mark a slot with no speaker type; names are compared by their first 16 characters
// only.
const std::string FREE_SLOT(16, ' ');
// Factory values, one per filter stage, in the stage order of the Sub Configuration constructor:
// 12 dB filter 1, then 24 dB filters 1 and 2, then 36 dB filters 1, 2 and 3.
const float FACTORY_Q[6] = {0.8f, 2.0f, 0.6f, 0.8f, 0.6f, 2.2f};
const float FACTORY_SHIFT[6] = {0.9f, 0.93f, 0.67f, 1.1f, 0.67f, 0.96f};
// Inclusive bounds that ReadValues enforces: a Q of 3.0 passes and 3.01 is rejected; a shift of
// 0.5 passes and 0.49 is rejected.
constexpr float Q_MIN = 0.2f, Q_MAX = 3.0f, SHIFT_MIN = 0.5f, SHIFT_MAX = 2.0f;

// The numeric id goes into the object name, the same ids that SetTabOrder later receives.
QComboBox* MakeList(QWidget* parent, int id, QRect rect)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::number(id));
    combo->setGeometry(rect);
    combo->setMaxVisibleItems(12);
    return combo;
}

QLineEdit* MakeEdit(QWidget* parent, int id, QRect rect)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setGeometry(rect);
    return edit;
}

// Strips trailing blanks, tabs, newlines, carriage returns, vertical tabs and form feeds, so a
// padded 16-character list name such as "Bass 12" plus nine blanks becomes "Bass 12".
std::string TrimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' ||
                          s.back() == '\r' || s.back() == '\v' || s.back() == '\f'))
        s.pop_back();
    return s;
}

} // namespace

// ======== Add Equipment ========

CDialogEquipment::CDialogEquipment(CFennickApp& app) : QDialog(nullptr), m_App(app)
{
    setModal(true);
    ApplyTemplateFont(this);
    SetDialogTitleBar(this, true);
    setWindowTitle("Add Equipment");
    setFixedSize(DluRect(0, 0, 325, 225).size());
    (new QGroupBox("Speaker type preferences", this))->setGeometry(DluRect(15, 20, 150, 180));
    (new QGroupBox("Send selection to ...", this))->setGeometry(DluRect(189, 20, 120, 122));
    MakeStatic(this, -1, "Selection", DluRect(19, 45, 35, 10));
    m_cbSpeakerType = MakeList(this, 1096, DluRect(55, 42, 100, 13));
    auto* append = MakeButton(this, 1099, "Append", DluRect(55, 75, 65, 16));
    auto* insert = MakeButton(this, 1103, "Insert", DluRect(55, 105, 65, 16));
    auto* remove = MakeButton(this, 1100, "Remove", DluRect(55, 135, 65, 16));
    auto* removeAll = MakeButton(this, 1104, "Remove all", DluRect(55, 165, 65, 16));
    m_pSendSelected = MakeButton(this, 1093, "selected controller", DluRect(200, 40, 76, 16));
    m_pSelectedChannel = MakeEdit(this, 1101, DluRect(281, 41, 18, 12));
    // Display only: OnInitDialog writes the selected controller's number here, and the user never
    // types into it.
    m_pSelectedChannel->setEnabled(false);
    m_pSendSingle = MakeButton(this, 1094, "single controller", DluRect(200, 76, 76, 16));
    m_editChannel = MakeEdit(this, 1102, DluRect(281, 78, 18, 12));
    m_pSendAll = MakeButton(this, 1095, "all controllers", DluRect(200, 110, 76, 16));
    auto* close = MakeButton(this, IDOK, "Close", DluRect(249, 184, 60, 16));
    close->setDefault(true);
    connect(append, &QPushButton::clicked, this, [this] { OnAppend(); });
    connect(insert, &QPushButton::clicked, this, [this] { OnInsert(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(removeAll, &QPushButton::clicked, this, [this] { OnRemoveAll(); });
    connect(m_pSendSelected, &QPushButton::clicked, this, [this] { OnSendSelected(); });
    connect(m_pSendSingle, &QPushButton::clicked, this, [this] { OnSendSingle(); });
    connect(m_pSendAll, &QPushButton::clicked, this, [this] { OnSendAll(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Close comes first, then the speaker type controls, then the send controls, with the
    // read-only channel display last.
    SetTabOrder(this, {IDOK, 1096, 1099, 1103, 1100, 1104, 1093, 1102, 1094, 1095, 1101});
}

int CDialogEquipment::Box(const std::string& text, unsigned type)
{
    return m_App.Ui().MessageBox(text, type);
}

// Returns IDOK only when Close was pressed; closing by Escape gives IDCANCEL, although the callers
// shown ignore the result.
int CDialogEquipment::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDialogEquipment::OnInitDialog()
{
    // Shows the number 1-based with a leading blank: m_nContSelected 4 gives " 5".
    if (m_bContSelected)
        m_pSelectedChannel->setText(QString(" %1").arg(m_nContSelected + 1));
    m_pSendSelected->setEnabled(m_bContSelected != 0);
    // Offline, every send control is disabled, including the selected-controller button that the
    // previous line may have enabled.
    if (!m_App.IsOnline()) {
        m_pSendSingle->setEnabled(false);
        m_editChannel->setEnabled(false);
        m_pSendAll->setEnabled(false);
        m_pSendSelected->setEnabled(false);
    }
    FillSpeakerTypeList();
}

void CDialogEquipment::FillSpeakerTypeList()
{
    m_cbSpeakerType->clear();
    // Slots are listed in slot order and free slots are skipped, so the list only ever shows named
    // speaker types.
    for (int k = 0; k < BLK_SLOTS; ++k) {
        const std::string name = m_App.GetBlkName(k);
        if (name.substr(0, 16) != FREE_SLOT)
            m_cbSpeakerType->addItem(Qs(name.substr(0, 16)));
    }
    // The first entry is preselected; with an empty table nothing is selected, which OnInsert and
    // OnRemove report as no selection.
    m_cbSpeakerType->setCurrentIndex(m_cbSpeakerType->count() > 0 ? 0 : -1);
}

QString SpeakerFilesFolder()
{
    return QPath(ExistingFolderOrHome(GetProgramFolder() + "Speakers"));
}

std::vector<std::string> CDialogEquipment::ChooseFiles()
{
    // Set by tests in place of the Qt file dialog; an empty result means Cancel for both callers.
    if (m_fnChooseFiles)
        return m_fnChooseFiles();
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QString(), SpeakerFilesFolder(), "Speaker Type Files (*.BLK)");
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(PathOf(file));
    return paths;
}

void CDialogEquipment::OnAppend()
{
    const std::vector<std::string> paths = ChooseFiles();
    if (paths.empty())
        return;  // Cancel changes nothing, not even the selection
    // Each file is appended on its own; a failing file only shows a message, and the remaining
    // files are still tried before the list is rebuilt once.
    for (const std::string& path : paths)
        if (!m_App.AppendBlk(path))
            Box("File " + path +
                    "\ncould not be added to equipment.\nInvalid file or too much equipment "
                    "loaded.",
                MB_OK | MB_ICONHAND);
    FillSpeakerTypeList();
}

void CDialogEquipment::OnInsert()
{
    // The list position of the selection is the position passed to InsertBlk, and every chosen
    // file receives that same position.
    const int position = m_cbSpeakerType->currentIndex();
    if (position < 0) {
        Box("No speaker type selected !", MB_OK | MB_ICONHAND);
        return;
    }
    const std::vector<std::string> paths = ChooseFiles();
    if (paths.empty())
        return;
    for (const std::string& path : paths)
        if (!m_App.InsertBlk(path, position))
            Box("File " + path +
                    "\ncould not be added to equipment.\nInvalid file or too much equipment "
                    "loaded.",
                MB_OK | MB_ICONHAND);
    FillSpeakerTypeList();
}

void CDialogEquipment::OnRemove()
{
    const int position = m_cbSpeakerType->currentIndex();
    if (position < 0) {
        Box("No speaker type selected !", MB_OK | MB_ICONHAND);
        return;
    }
    // MB_DEFBUTTON2 makes No the default, so pressing Enter keeps the speaker type.
    if (Box("This will remove the filter from selection!\n\nAre you sure ?",
            MB_YESNO | MB_ICONHAND | MB_DEFBUTTON2) != IDYES)
        return;
    m_App.RemoveBlk(position);
    FillSpeakerTypeList();
}

void CDialogEquipment::OnRemoveAll()
{
    if (Box("This will remove all filters from selection!\n\nAre you sure ?",
            MB_YESNO | MB_ICONHAND | MB_DEFBUTTON2) != IDYES)
        return;
    // Removing from the last slot down means no named slot is shifted into an index the loop has
    // already passed.
    for (int k = BLK_SLOTS - 1; k >= 0; --k)
        m_App.RemoveBlk(k);
    FillSpeakerTypeList();
}

void CDialogEquipment::OnSendAll()
{
    if (m_App.PortConnection().RefuseRead())  // the controllers' lists are read back
        return;
    // The status text is set and the main window redrawn before the wait box, so the status is
    // visible during the whole send.
    m_App.SetStatusText(61224);
    m_App.Ui().RedrawMainWindow();
    m_App.Ui().ShowWaitBox(LoadStringId(61220));
    LinkProcedure procedure(m_App);  // a pulled-out adapter is asked about once for all
    // The result of UpdateContBlk is ignored here, so absent controllers are skipped without a
    // message, unlike in SendTo.
    for (int n = 0; n < CONT_MAX; ++n)
        m_App.UpdateContBlk(n);
    m_App.Ui().HideWaitBox();
    m_App.SetStatusText(61222);
    m_App.Ui().RedrawMainWindow();
}

// n is 0-based; the failure message shows it 1-based, so controller 0 is reported as "Controller
// 1".
void CDialogEquipment::SendTo(int n)
{
    if (m_App.PortConnection().RefuseRead())
        return;
    m_App.SetStatusText(61224);
    m_App.Ui().RedrawMainWindow();
    m_App.Ui().ShowWaitBox(LoadStringId(61220));
    // The wait box stays up while the message box is shown and is hidden only afterwards.
    if (!m_App.UpdateContBlk(n))
        Box("Controller " + std::to_string(n + 1) +
                " not available in system.\nNo equipment will be added.",
            MB_OK | MB_ICONHAND);
    m_App.Ui().HideWaitBox();
    m_App.SetStatusText(61222);
    m_App.Ui().RedrawMainWindow();
}

// Uses the controller selected in the active document when the dialog opened; the button is
// enabled only if one was selected and the link is online.
void CDialogEquipment::OnSendSelected() { SendTo(m_nContSelected); }

void CDialogEquipment::OnSendSingle()
{
    // The typed number is 1-based: "5" gives 4. Any text that AtoiText reads as 0 gives -1 and is
    // rejected below.
    const int c = AtoiText(Ss(m_editChannel->text())) - 1;
    if (c < 0 || c >= CONT_MAX) {
        Box("Invalid controller channel !\nAllowed is 1 - 32.", MB_OK | MB_ICONHAND);
        return;
    }
    SendTo(c);
}

void OnAddEquipment(CFennickApp& app)
{
    CDialogEquipment dlg(app);
    int c = 0;
    CFennickDoc* doc = app.m_pActiveDoc;
    // Without an active document nothing counts as selected, and c stays 0.
    dlg.m_bContSelected = doc ? doc->GetSelectedCont(c) : 0;
    dlg.m_nContSelected = c;
    for (int i = 0; i < BLK_SLOTS; ++i) {
        // A named slot whose file is not loaded yet is loaded now. If loading fails, the slot is
        // removed and the loop retries the same index with the slot that moved in, until a load
        // succeeds or the slot is free.
        while (app.GetBlkName(i) != FREE_SLOT && !app.m_bBlkLoaded[i]) {
            if (app.LoadBlk(SpeakerFilePath(app.GetBlkName(i), ".BLK"), i))
                break;
            app.RemoveBlk(i);  // the next named slot moves into slot i
        }
    }
    dlg.DoModal();
    // The table is written back whatever the dialog returned, because Append, Insert and Remove
    // have already changed it.
    app.WriteBlkIni();
}

// ======== Reload Equipment ========

CDialogReloadEquipment::CDialogReloadEquipment(CFennickApp& app) : QDialog(nullptr), m_App(app)
{
    setModal(true);
    ApplyTemplateFont(this);
    SetDialogTitleBar(this, true);
    setWindowTitle("Reload Equipment");
    setFixedSize(DluRect(0, 0, 180, 160).size());
    // "xx" is only a placeholder; OnInitDialog replaces it with the 1-based controller number.
    m_pSelected = MakeStatic(this, 1113, "Selected controller: xx", DluRect(54, 11, 100, 8));
    MakeStatic(this, -1, "Speaker type", DluRect(4, 28, 49, 10));
    m_cbSpeakerType = MakeList(this, 1098, DluRect(54, 26, 100, 13));
    auto* reload = MakeButton(this, 1116, "Reload filter", DluRect(60, 80, 60, 16));
    auto* ok = MakeButton(this, IDOK, "OK", DluRect(60, 125, 60, 16));
    ok->setDefault(true);
    connect(reload, &QPushButton::clicked, this, [this] { OnReloadFilter(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    SetTabOrder(this, {IDOK, 1098, 1116});
}

int CDialogReloadEquipment::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDialogReloadEquipment::OnInitDialog()
{
    m_pSelected->setText(QString("Selected controller: %1").arg(m_nCont + 1));
    m_cbSpeakerType->clear();
    for (int k = 0; k < FILT_SLOTS; ++k) {
        // Entries for which SpeakerListText gives an empty string are left out of the list.
        const std::string text = SpeakerListText(m_App.GetContFilterName(m_nCont, k));
        if (!text.empty())
            m_cbSpeakerType->addItem(Qs(text));
    }
    m_cbSpeakerType->setCurrentIndex(m_cbSpeakerType->count() > 0 ? 0 : -1);
}

void CDialogReloadEquipment::OnReloadFilter()
{
    const int k = m_cbSpeakerType->currentIndex();
    if (k < 0) {
        m_App.Ui().MessageBox("No speaker type selected !", MB_OK | MB_ICONHAND);
        return;
    }
    const std::string name = Ss(m_cbSpeakerType->itemText(k));
    // The file name uses the trimmed name, while FindStoredBlk receives the name exactly as it is
    // listed.
    const std::string path = SpeakerFilePath(TrimRight(name), ".BLK");
    switch (FindStoredBlk(name, path)) {
    case StoredBlk::Kept:
        m_App.Ui().MessageBox("Reloading of selected speaker type not necessary !\nIt is already "
                              "stored as " + path + " !",
                              MB_OK | MB_ICONHAND);
        return;
    case StoredBlk::Other:  // its copy could never be stored
        m_App.Ui().MessageBox(StoreBlkFailedText(path), MB_OK | MB_ICONHAND);
        return;
    case StoredBlk::None:
        break;
    }
    // Reached only for StoredBlk::None: the selected list position k and the controller go to
    // ReloadBlk.
    m_App.ReloadBlk(m_nCont, k);
}

void OnReloadEquipment(CFennickApp& app)
{
    int n = 0;
    CFennickDoc* doc = app.m_pActiveDoc;
    // The dialog opens only for a controller that is selected in the active document, present in
    // the system and allowed by RefuseRead.
    if (!doc || !doc->GetSelectedCont(n)) {
        app.Ui().MessageBox("No controller selected to reload equipment !", MB_OK | MB_ICONHAND);
        return;
    }
    if (!app.IsContPresent(n)) {
        app.Ui().MessageBox("Controller " + std::to_string(n + 1) +
                                " ist not available in system !",
                            MB_OK | MB_ICONHAND);
        return;
    }
    if (app.PortConnection().RefuseRead())
        return;
    CDialogReloadEquipment dlg(app);
    dlg.m_nCont = n;
    dlg.DoModal();
}

// ======== Sub Configuration ========

CDialogSubConfig::CDialogSubConfig(CFennickApp& app) : QDialog(nullptr), m_App(app)
{
    setModal(true);
    ApplyTemplateFont(this);
    SetDialogTitleBar(this, true);
    setWindowTitle("Sub Configuration");
    setFixedSize(DluRect(0, 0, 430, 286).size());
    // Stage order: 12 dB filter 1, 24 dB filters 1 and 2, 36 dB filters 1, 2 and 3.
    const int qIds[6] = {1119, 1121, 1123, 1126, 1128, 1130};
    const int shiftIds[6] = {1120, 1122, 1124, 1127, 1129, 1125};
    const char* slopes[3] = {"12 dB", "24 dB", "36 dB"};
    int stage = 0;
    for (int slope = 0; slope < 3; ++slope) {
        // Slope rows start at dialog-unit heights 12, 84 and 156, and filter boxes start at x =
        // 22, 154 and 286. stage counts across all rows, so m_pQ and m_pShift follow the stage
        // order of qIds.
        const int y = 12 + slope * 72;
        (new QGroupBox(slopes[slope], this))->setGeometry(DluRect(12, y, 406, 64));
        for (int f = 0; f <= slope; ++f, ++stage) {
            const int x = 22 + f * 132;
            auto* box = new QGroupBox(QString("Filter %1").arg(f + 1), this);
            box->setGeometry(DluRect(x, y + 12, 122, 44));
            MakeStatic(this, -1, "Q", DluRect(x + 10, y + 26, 30, 8));
            m_pQ[stage] = MakeEdit(this, qIds[stage], DluRect(x + 50, y + 24, 60, 12));
            MakeStatic(this, -1, "f shift", DluRect(x + 10, y + 40, 36, 8));
            m_pShift[stage] = MakeEdit(this, shiftIds[stage], DluRect(x + 50, y + 38, 60, 12));
        }
    }
    m_pUpdate = MakeButton(this, 1132, "Update controllers", DluRect(12, 252, 90, 16));
    auto* factory = MakeButton(this, 1131, "Load factory default", DluRect(112, 252, 90, 16));
    auto* ok = MakeButton(this, IDOK, "OK", DluRect(280, 252, 60, 16));
    auto* cancel = MakeButton(this, IDCANCEL, "Cancel", DluRect(350, 252, 60, 16));
    connect(m_pUpdate, &QPushButton::clicked, this, [this] { OnUpdateControllers(); });
    connect(factory, &QPushButton::clicked, this, [this] { OnLoadFactoryDefault(); });
    connect(ok, &QPushButton::clicked, this, &CDialogSubConfig::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CDialogSubConfig::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDialogSubConfig::OnInitDialog()
{
    ShowValues();
    // setDefault is set here rather than in the constructor, so it takes effect for each modal
    // run.
    m_pUpdate->setDefault(true);  // Enter updates the controllers, not OK
}

void CDialogSubConfig::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    KeepFocusOffControls(this);
}

void CDialogSubConfig::ShowValues()
{
    // Shows the member values, so OnSubConfig must fill m_fQ and m_fShift before DoModal.
    for (int i = 0; i < 6; ++i) {
        m_pQ[i]->setText(QString::fromLatin1(FormatSubValue(m_fQ[i])));
        m_pShift[i]->setText(QString::fromLatin1(FormatSubValue(m_fShift[i])));
    }
}

bool CDialogSubConfig::ReadValues()
{
    float q[6], shift[6];
    // Returns true only for a number inside [lo, hi]. Otherwise it shows one message, then focuses
    // and selects the offending edit so the user can retype it.
    auto read = [this](QLineEdit* edit, float lo, float hi, float& value) {
        if (!ParseSubValue(Ss(edit->text()), value)) {
            m_App.Ui().MessageBox(MSG_ENTER_NUMBER, MB_OK | MB_ICONEXCLAMATION);
        } else if (value < lo || value > hi) {
            m_App.Ui().MessageBox(SubRangeMessage(lo, hi), MB_OK | MB_ICONEXCLAMATION);
        } else {
            return true;
        }
        edit->setFocus();
        edit->selectAll();
        return false;
    };
    // Checks run per stage, Q before shift, and stop at the first bad edit, so the user sees only
    // one message.
    for (int i = 0; i < 6; ++i)
        if (!read(m_pQ[i], Q_MIN, Q_MAX, q[i]) || !read(m_pShift[i], SHIFT_MIN, SHIFT_MAX, shift[i]))
            return false;
    // The members change only after all twelve values have passed, so a failed read leaves m_fQ
    // and m_fShift untouched.
    for (int i = 0; i < 6; ++i) {
        m_fQ[i] = q[i];
        m_fShift[i] = shift[i];
    }
    return true;
}

void CDialogSubConfig::OnLoadFactoryDefault()
{
    // Only the dialog's copy and its edits change; the application gets the factory values on
    // Update controllers or after OK.
    for (int i = 0; i < 6; ++i) {
        m_fQ[i] = FACTORY_Q[i];
        m_fShift[i] = FACTORY_SHIFT[i];
    }
    ShowValues();
}

void CDialogSubConfig::OnUpdateControllers()
{
    if (!ReadValues())
        return;
    // The values go into the application and out to the controllers without closing the dialog. A
    // later Cancel makes OnSubConfig restore the kept values and send those again.
    for (int i = 0; i < 6; ++i) {
        m_App.m_fSubQ[i] = m_fQ[i];
        m_App.m_fSubShift[i] = m_fShift[i];
    }
    m_App.UpdateSubConfig();
}

void CDialogSubConfig::accept()
{
    // OK closes the dialog only when every edit holds a valid number in range.
    if (ReadValues())
        QDialog::accept();
}

void OnSubConfig(CFennickApp& app)
{
    if (!app.m_pActiveDoc) {
        app.Ui().MessageBox("Sub configuration is only available\nwhen program file is loaded !",
                            MB_OK | MB_ICONHAND);
        return;
    }
    // No is the default button, so Enter at the warning leaves the configuration unchanged.
    if (app.Ui().MessageBoxCaption("Changing parameters of the sub configuration\nmay result in "
                                   "poor sound ! ! !\n\nContinue ?",
                                   "Warning !", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) !=
        IDYES)
        return;
    CDialogSubConfig dlg(app);
    // Copies of the application's values before the dialog, restored on Cancel because Update
    // controllers may already have overwritten them.
    float keptQ[6], keptShift[6];
    for (int i = 0; i < 6; ++i) {
        dlg.m_fQ[i] = keptQ[i] = app.m_fSubQ[i];
        dlg.m_fShift[i] = keptShift[i] = app.m_fSubShift[i];
    }
    if (dlg.DoModal() == IDOK) {
        for (int i = 0; i < 6; ++i) {
            app.m_fSubQ[i] = dlg.m_fQ[i];
            app.m_fSubShift[i] = dlg.m_fShift[i];
        }
        // Only an accepted dialog writes the values to the settings file.
        app.WriteSubCfgDat();
    } else {
        for (int i = 0; i < 6; ++i) {
            app.m_fSubQ[i] = keptQ[i];
            app.m_fSubShift[i] = keptShift[i];
        }
    }
    // Called after both branches, so the controllers receive the values now in force; after Cancel
    // these are the restored ones.
    app.UpdateSubConfig();
}
