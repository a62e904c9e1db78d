#pragma once
#include <QDialog>
#include <QPixmap>
#include <cstdint>
#include <string>

#include "document/Records.h"

class CFennickApp;
class CFennickDoc;
class CBitmapButton;
class CCustomSliderCtrl;
class CSpinButtonCtrl;
class QLabel;
class QPushButton;

// "Graphic Equalizer": the 31 bands, gain and bypass of one controller (mode 0) or one group
// (mode 1). Works on its own copy of the values and writes the whole equalizer into the
// document after every change; with Auto Send on it sends it at once.
class CDialogGraf : public QDialog {
    Q_OBJECT
public:
    CDialogGraf();
    ~CDialogGraf() override;

    // OnInitDialog, then the modal run: IDOK or IDCANCEL.
    int DoModal();
    void OnInitDialog();

    int32_t m_nMode = 0;
    CFennickDoc* m_pDoc = nullptr;
    int32_t m_nIndex = 0;
    int32_t m_nEQ[EQ_BANDS] = {};
    int32_t m_nEQGain = 0;
    int32_t m_bEQBypass = 0;
    std::string m_strName;

    void OnVScroll();
    void OnEQSend();
    void OnBypass();
    void OnEQFlat();
    void OnCopyEQ();
    void OnInsertEQ();

    CCustomSliderCtrl* Slider(int band) const { return m_sliderBand[band]; }
    CSpinButtonCtrl* GainSpin() const { return m_spinGain; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CFennickApp& App() const;
    void SetSliderPositions();
    void ReadSliderPositions();
    void StoreEQ();
    void ShowGain();
    void ShowBypass();

    CSpinButtonCtrl* m_spinGain = nullptr;
    CCustomSliderCtrl* m_sliderBand[EQ_BANDS] = {};
    QPixmap m_bmpOn;   // bitmap 135
    QPixmap m_bmpOff;  // bitmap 134
    QLabel* m_pGainText = nullptr;
    CBitmapButton* m_pBypass = nullptr;
    QPushButton* m_pSend = nullptr;
    QPushButton* m_pInsert = nullptr;
};
