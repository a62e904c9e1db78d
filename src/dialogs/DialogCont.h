#pragma once
#include <QFont>
#include <memory>

#include "dialogs/AdjustDialog.h"
#include "document/FennickDoc.h"

class CBitmapWnd;
class QComboBox;
class QRadioButton;

// "Adjustment for Controller": everything of one controller but its equalizer (delays,
// levels, phase reverse and mute of the four outputs, name, input, speaker type with its
// picture, rack mode with the Expert Sub picture, hi cut, keylock, solo). Every change goes
// into the controller's record and, with Auto Send on, to the controller at once.
class CDialogCont : public CAdjustDialog {
    Q_OBJECT
public:
    CDialogCont();
    ~CDialogCont() override;
    void OnInitDialog() override;
    // Takes the values the document hands to the dialog.
    void Fill(const ContDialogInit& init);

    int32_t m_bExpertSub = 0;
    int32_t m_bBassOnly = 0;
    int32_t m_bMidHighOnly = 0;
    int32_t m_bKeylock = 0;
    int32_t m_nHiCutSlope = 0;
    int32_t m_nInput = 0;
    int32_t m_nHiCut = 0;
    int32_t m_nSpeakerType = 0;
    int32_t m_nCont = 0;
    int32_t m_nRackMode = 0;

    void OnSpeakerInfo();
    void OnExpertSubInfo();
    void OnRackMode(int mode);
    CBitmapWnd* SpeakerInfoWnd() const { return m_pSpeakerInfoWnd; }
    CBitmapWnd* ExpertSubInfoWnd() const { return m_pExpertSubInfoWnd; }

protected:
    void StoreValues() override;
    void SendGrund() override;
    void SetSolo(int on) override;
    void OnGraphicEQ() override;
    void UpdateButtonBitmaps() override;
    void done(int result) override;

private:
    void InitRackMode();
    void CheckRackModeRadio();
    void EnableHiCut();
    void CreatePictureWindows();
    void DestroyPictureWindows();
    bool ShowPicture(CBitmapWnd* wnd, const std::string& path);

    QComboBox* m_cbInput = nullptr;
    QComboBox* m_cbHiCutSlope = nullptr;
    QComboBox* m_cbHiCut = nullptr;
    QComboBox* m_cbSpeaker = nullptr;
    QRadioButton* m_pRadio[4] = {};
    QLabel* m_pHiCutLabel = nullptr;
    CBitmapButton* m_pKeylock = nullptr;
    CBitmapWnd* m_pSpeakerInfoWnd = nullptr;
    CBitmapWnd* m_pExpertSubInfoWnd = nullptr;
};
