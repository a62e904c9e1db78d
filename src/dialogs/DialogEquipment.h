#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CFennickApp;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The folder where the file dialog of Append and Insert starts: the Speakers folder, or the
// home folder while the Speakers folder does not exist.
QString SpeakerFilesFolder();

// "Add Equipment": edits the PC speaker type table and sends its speaker types to one, the
// selected or all controllers.
class CDialogEquipment : public QDialog {
    Q_OBJECT
public:
    explicit CDialogEquipment(CFennickApp& app);

    int32_t m_bContSelected = 0;
    int32_t m_nContSelected = 0;

    // The open dialog of Append and Insert: the chosen paths, empty on Cancel. Replaceable
    // (tests); by default a Qt file dialog in the Speakers folder.
    std::function<std::vector<std::string>()> m_fnChooseFiles;

    int DoModal();
    void OnInitDialog();
    void FillSpeakerTypeList();
    void OnAppend();
    void OnInsert();
    void OnRemove();
    void OnRemoveAll();
    void OnSendAll();
    void OnSendSelected();
    void OnSendSingle();

private:
    std::vector<std::string> ChooseFiles();
    void SendTo(int n);
    int Box(const std::string& text, unsigned type);

    CFennickApp& m_App;
    QLineEdit* m_editChannel = nullptr;
    QComboBox* m_cbSpeakerType = nullptr;
    QLineEdit* m_pSelectedChannel = nullptr;
    QPushButton* m_pSendSelected = nullptr;
    QPushButton* m_pSendSingle = nullptr;
    QPushButton* m_pSendAll = nullptr;
};

// "Reload Equipment": lists the speaker types of one controller and fetches one back.
class CDialogReloadEquipment : public QDialog {
    Q_OBJECT
public:
    explicit CDialogReloadEquipment(CFennickApp& app);

    int32_t m_nCont = 0;

    int DoModal();
    void OnInitDialog();
    void OnReloadFilter();

private:
    CFennickApp& m_App;
    QComboBox* m_cbSpeakerType = nullptr;
    QLabel* m_pSelected = nullptr;
};

// "Sub Configuration": Q and frequency factor of the six sub filter stages.
class CDialogSubConfig : public QDialog {
    Q_OBJECT
public:
    explicit CDialogSubConfig(CFennickApp& app);

    float m_fQ[6] = {};
    float m_fShift[6] = {};

    int DoModal();
    void OnInitDialog();
    void OnLoadFactoryDefault();
    void OnUpdateControllers();
    // Reads and checks the twelve edits into m_fQ and m_fShift; false after the message.
    bool ReadValues();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowValues();
    CFennickApp& m_App;
    QLineEdit* m_pQ[6] = {};
    QLineEdit* m_pShift[6] = {};
    QPushButton* m_pUpdate = nullptr;
};

// The application's commands of the equipment and the sub configuration.
void OnAddEquipment(CFennickApp& app);
void OnReloadEquipment(CFennickApp& app);
void OnSubConfig(CFennickApp& app);
