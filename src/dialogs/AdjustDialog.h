#pragma once
#include <QColor>
#include <QDialog>
#include <QPixmap>
#include <cstdint>
#include <string>
#include <vector>

class CFennickApp;
class CFennickDoc;
class CBitmapButton;
class CSpinButtonCtrl;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// Control ids of one adjustment dialog. Columns in the order Bass, Mid, High, Master.
struct AdjustIds {
    int edit[4];
    int spin[4];
    int unit[4];
    int slider[4];
    int phase[4];
    int mute[4];
    int solo;
    int name;
    int graphicEQ;
    int send;
};

// What the controller and the group adjustment dialogs share: the four columns of delay
// edit, up-down, unit label, phase and mute toggles and level slider, the solo toggle, the
// name edit and the Graphic EQ, Send, OK and Cancel buttons; the delay units, the taking over
// of typed delays and the refusal of OK and Cancel while Solo is on.
class CAdjustDialog : public QDialog {
    Q_OBJECT
public:
    ~CAdjustDialog() override;

    // Initialises the controls from the members (the dialog's OnInitDialog), then runs the
    // dialog modally. IDOK or IDCANCEL.
    int DoModal();
    // The initialisation alone (tests drive the dialog without exec()).
    virtual void OnInitDialog() = 0;

    // ---- values, filled by the caller ----
    CFennickDoc* m_pDoc = nullptr;
    std::string m_strName;
    int32_t m_bMute[3] = {};
    int32_t m_bMasterMute = 0;
    int32_t m_bPhaseRev[3] = {};
    int32_t m_bMasterPhaseRev = 0;
    int32_t m_bSolo = 0;
    int32_t m_nMasterLevel = 0;
    int32_t m_nLevel[3] = {};
    int32_t m_nMasterDelay = 0;
    int32_t m_nDelay[3] = {};

    // Takes the values both adjustment dialogs get from the document (the controller's and
    // the group's start values name these members alike).
    template <class Init>
    void FillCommon(const Init& init)
    {
        m_pDoc = init.m_pDoc;
        m_strName = init.m_strName;
        m_nMasterLevel = init.m_nMasterLevel;
        m_nMasterDelay = init.m_nMasterDelay;
        m_bMasterPhaseRev = init.m_bMasterPhaseRev;
        m_bMasterMute = init.m_bMasterMute;
        for (int k = 0; k < 3; ++k) {
            m_nLevel[k] = init.m_nLevel[k];
            m_nDelay[k] = init.m_nDelay[k];
            m_bPhaseRev[k] = init.m_bPhaseRev[k];
            m_bMute[k] = init.m_bMute[k];
        }
    }

    void accept() override;  // OK: typed delays, store, refused while Solo is on
    void reject() override;  // Cancel, Escape, close box: refused while Solo is on

    // ---- delay and level operations ----
    void ReadLevelSliders();
    void SetSpinPositions();
    void ReadSpinPositions();
    void ShowDelays();
    // The delay edits' backgrounds, from the delays the dialog holds.
    void ShowDelayColours();
    bool ReadEditDelay();
    bool ApplyEditDelays();
    void OnKillfocusDelays();
    void OnVScroll();
    // Background of a delay edit: pink for a non-zero stored delay as the edit shows it (at
    // the nearest end of its range), else white.
    QColor DelayEditColour(int column) const;

    // Controls by column (0 Bass .. 3 Master).
    QLineEdit* DelayEdit(int column) const { return m_pEdit[column]; }
    CSpinButtonCtrl* DelaySpin(int column) const { return m_pSpin[column]; }
    QSlider* LevelSlider(int column) const { return m_pSlider[column]; }

    static constexpr QRgb PINK = qRgb(255, 120, 125);
    static constexpr QRgb WHITE = qRgb(255, 255, 255);

protected:
    CAdjustDialog(const AdjustIds& ids, const char* className, int width);

    // The dialog's own storing of every value (and its sending under Auto Send).
    virtual void StoreValues() = 0;
    // The dialog's send of its basic settings (Send button).
    virtual void SendGrund() = 0;
    // Solo of this controller or group switched on or off in the document.
    virtual void SetSolo(int on) = 0;
    virtual void OnGraphicEQ() = 0;
    virtual void UpdateButtonBitmaps();

    CFennickApp& App() const;
    // Base initialisation: name edit, solo off, unit labels, Send enabling, sliders and
    // up-downs, delays. Returns nothing; the dialog adds its own steps around it.
    void InitName();
    void InitUnitLabels();
    void InitSendButton();
    void InitDelayLevelControls();
    void SetTitle(const std::string& title);
    // The Tab order of the template: the four columns' edits, up-downs, sliders, phase and
    // mute toggles, solo, name, then the dialog's own controls `own`, then Graphic EQ, Send,
    // OK and Cancel.
    void SetTemplateTabOrder(const std::vector<int>& own);
    void SetToggleImage(CBitmapButton* button, int on);
    void ShowSoloWarning();
    void OnSend();
    void OnSolo();
    void OnToggle(int32_t& flag);
    int MessageBox(const char* text, unsigned type);

    // A right click on the dialog's own surface takes typed delays over.
    void mousePressEvent(QMouseEvent* event) override;
    bool IsOwnSurface(QPoint at) const;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    AdjustIds m_ids;
    const char* m_pszClass;
    QLineEdit* m_pEdit[4] = {};
    CSpinButtonCtrl* m_pSpin[4] = {};
    QLabel* m_pUnit[4] = {};
    QSlider* m_pSlider[4] = {};
    CBitmapButton* m_pPhase[4] = {};
    CBitmapButton* m_pMute[4] = {};
    CBitmapButton* m_pSoloButton = nullptr;
    QLineEdit* m_pNameEdit = nullptr;
    QPushButton* m_pGraphicEQ = nullptr;
    QPushButton* m_pSend = nullptr;
    QPushButton* m_pOK = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPixmap m_bmpOn;   // bitmap 135
    QPixmap m_bmpOff;  // bitmap 134
    bool m_bApplying = false;

private:
    void BuildColumn(int column, int x0);
    int32_t& Delay(int column) { return column == 3 ? m_nMasterDelay : m_nDelay[column]; }
    int32_t& Level(int column) { return column == 3 ? m_nMasterLevel : m_nLevel[column]; }
    int32_t Delay(int column) const { return column == 3 ? m_nMasterDelay : m_nDelay[column]; }
};
