#pragma once
#include <QDialog>
#include <string>
#include <vector>

class CFennickApp;
class CMyHyperLink;
class ISerialLink;
class QLabel;

// The texts of the About box: the found ports ("COM1, COM3") or 61228, and the adapter line.
std::string AboutPortList(const std::vector<std::string>& portNames);
std::string AboutAdapterLine(bool dongleFound, int port);

// The maker's notice line and web address of the About box.
extern const char* const ABOUT_NOTICE;
extern const char* const ABOUT_URL;

// Dialog 100 "About Fennick".
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(const std::string& portList, const std::string& adapterLine,
              QWidget* parent = nullptr);
    CMyHyperLink* Link() const { return m_pLink; }

private:
    CMyHyperLink* m_pLink;
};
