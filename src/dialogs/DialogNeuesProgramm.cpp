/*
 * Builds a modal choice between two start sources for a new program, with two radio buttons and OK
 * and Cancel, all placed in dialog units. DoModal writes m_nChoice into the buttons before exec,
 * and accept reads it back just before closing. Cancel never reaches accept, so it leaves
 * m_nChoice as it was.
 */
#include "dialogs/DialogNeuesProgramm.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "dialogs/DialogWidgets.h"
#include "platform/UiServices.h"
#include "shell/TitleBar.h"

CDialogNeuesProgramm::CDialogNeuesProgramm(QWidget* parent) : QDialog(parent)
{
    SetDialogTitleBar(this, true);
    setModal(true);
    setWindowTitle("Tarvon Fennick - New Program");
    ApplyTemplateFont(this);
    setFixedSize(DluRect(0, 0, 180, 165).size());
    auto* box = new QGroupBox("Start Values for Program", this);
    box->setGeometry(DluRect(20, 15, 140, 95));
    m_pRadio[0] = new QRadioButton("Set Default Values", this);
    m_pRadio[0]->setObjectName("1000");
    m_pRadio[0]->setGeometry(DluRect(35, 32, 115, 10));
    MakeStatic(this, -1, "( PC --> Zelvar )", DluRect(47, 45, 100, 8));
    m_pRadio[1] = new QRadioButton("Load Controller Values", this);
    m_pRadio[1]->setObjectName("1001");
    m_pRadio[1]->setGeometry(DluRect(35, 67, 115, 10));
    MakeStatic(this, -1, "( Zelvar --> PC )", DluRect(47, 80, 100, 8));
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setGeometry(DluRect(25, 130, 55, 16));
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");
    cancel->setGeometry(DluRect(100, 130, 55, 16));
    connect(ok, &QPushButton::clicked, this, &CDialogNeuesProgramm::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Tab then stops once in the pair, at whichever radio button is checked.
    TabToCheckedRadio({m_pRadio[0], m_pRadio[1]});
}

void CDialogNeuesProgramm::UpdateControls()
{
    for (int i = 0; i < 2; ++i)
        m_pRadio[i]->setChecked(m_nChoice == i);
}

int CDialogNeuesProgramm::DoModal()
{
    UpdateControls();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDialogNeuesProgramm::accept()
{
    // The result is -1 when neither button is checked, which happens when m_nChoice was neither 0
    // nor 1 at opening and the user picked nothing.
    m_nChoice = m_pRadio[0]->isChecked() ? 0 : m_pRadio[1]->isChecked() ? 1 : -1;
    QDialog::accept();
}
