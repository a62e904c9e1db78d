#pragma once
#include <QDialog>
#include <cstdint>

class QRadioButton;

// "Tarvon Fennick - New Program": where the start values of a new program come from.
class CDialogNeuesProgramm : public QDialog {
    Q_OBJECT
public:
    explicit CDialogNeuesProgramm(QWidget* parent = nullptr);

    // 0 "Set Default Values", 1 "Load Controller Values".
    int32_t m_nChoice = 1;

    // Checks the radio button of m_nChoice, runs the dialog; IDOK or IDCANCEL.
    int DoModal();
    // The data exchange into the controls (opening) and back (OK).
    void UpdateControls();
    void accept() override;

private:
    QRadioButton* m_pRadio[2] = {};
};
