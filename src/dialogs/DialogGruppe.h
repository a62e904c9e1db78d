#pragma once
#include "dialogs/AdjustDialog.h"
#include "document/FennickDoc.h"

// "Adjustment for Group": the offsets of one group (delays, levels, phase reverse, mute),
// its name, solo and its graphic equalizer. Every change goes into the group's record and,
// with Auto Send on, at once to every member controller.
class CDialogGruppe : public CAdjustDialog {
    Q_OBJECT
public:
    CDialogGruppe();
    void OnInitDialog() override;
    // Takes the values the document hands to the dialog.
    void Fill(const GrupDialogInit& init);

    int32_t m_nGrup = 0;

protected:
    void StoreValues() override;
    void SendGrund() override;
    void SetSolo(int on) override;
    void OnGraphicEQ() override;
};
