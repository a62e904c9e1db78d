/*
 * Builds the About dialog and the two serial-port texts it shows. The port list and the adapter
 * line come from free functions, so they can be computed without a window. The dialog places its
 * widgets at fixed positions given in dialog units, which Du converts to pixels, and it closes
 * through its OK button.
 */
#include "shell/AboutDlg.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "platform/StringTable.h"
#include "shell/Images.h"
#include "shell/MyHyperLink.h"
#include "shell/QtText.h"
#include "shell/TitleBar.h"

const char* const ABOUT_NOTICE = "Tarvon loudspeaker controller software";
const char* const ABOUT_URL = "https://www.example.org/";

// Joins the names with ", ": {"COM1", "COM3"} gives "COM1, COM3". An empty list gives the text of
// id 61228 instead of an empty line.
std::string AboutPortList(const std::vector<std::string>& portNames)
{
    if (portNames.empty())
        return LoadStringId(61228);
    std::string list;
    for (size_t i = 0; i < portNames.size(); ++i) {
        if (i > 0)
            list += ", ";
        list += portNames[i];
    }
    return list;
}

std::string AboutAdapterLine(bool dongleFound, int port)
{
    if (!dongleFound)
        return LoadStringId(61230);
    // With the dongle found on port 3, this is the text of 61229 followed by "COM3".
    return std::string(LoadStringId(61229)) + "COM" + std::to_string(port);
}

namespace {

// Dialog units to pixels: 1.5 across, 1.6 down.
QRect Du(int x, int y, int w, int h)
{
    // Integer arithmetic truncates: Du(10, 10, 52, 50) gives x 15, y 16, width 78 and height 80.
    return QRect(x * 3 / 2, y * 8 / 5, w * 3 / 2, h * 8 / 5);
}

QLabel* Text(QWidget* parent, const QString& text, QRect r, const char* id = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setGeometry(r);
    if (id)
        label->setObjectName(id);
    return label;
}

} // namespace

CAboutDlg::CAboutDlg(const std::string& portList, const std::string& adapterLine,
                     QWidget* parent)
    : QDialog(parent)
{
    setObjectName("100");
    SetDialogTitleBar(this, true);
    setWindowTitle("About Fennick");
    // Only the size of the converted rectangle is used: 260 by 181 units becomes 390 by 289
    // pixels.
    setFixedSize(Du(0, 0, 260, 181).size());

    auto* picture = new QLabel(this);
    picture->setPixmap(LoadBitmapResource(153));
    picture->setGeometry(Du(10, 10, 52, 50));

    Text(this, "Fennick, Version 3.51", Du(70, 12, 180, 10));
    Text(this, ABOUT_NOTICE, Du(70, 30, 180, 10));
    m_pLink = new CMyHyperLink(this);
    m_pLink->setObjectName("1139");
    m_pLink->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_pLink->setGeometry(Du(70, 48, 180, 10));
    m_pLink->SetUrl(ABOUT_URL);
    m_pLink->setText(ABOUT_URL);
    m_pLink->PreSubclassWindow();

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet("color: black; background: black;");
    line->setGeometry(Du(10, 80, 240, 1));

    Text(this, "Available COM Ports on this machine:", Du(10, 90, 240, 10));
    Text(this, UiText(portList), Du(10, 106, 240, 10), "1140");
    Text(this, UiText(adapterLine), Du(10, 126, 240, 10), "1141");

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    ok->setGeometry(Du(105, 155, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
