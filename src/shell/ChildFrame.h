#pragma once
#include <QMdiSubWindow>
#include <functional>
#include <memory>
#include <string>

#include "document/FennickDoc.h"

class CFennickView;
class CFrameClock;
class CViewHandlePool;

// One program window: the document, its overview view, its title and file path. Opens
// maximised inside the main frame.
class CChildFrame : public QMdiSubWindow, public IDocumentHost {
    Q_OBJECT
public:
    // `frames`: the screen refresh at which its overview's LEDs follow the limiter reports.
    CChildFrame(std::unique_ptr<CFennickDoc> doc, CViewHandlePool& pool, CFrameClock& frames);
    ~CChildFrame() override;

    CFennickDoc& Document() { return *m_pDoc; }
    CFennickView* View() const { return m_pView; }
    const std::string& PathName() const { return m_strPathName; }
    void SetPathName(const std::string& path);
    QString Title() const { return m_strTitle; }
    void SetTitle(const QString& title);

    // IDocumentHost
    void UpdateAllViews(int hint) override;
    void ProgramChangeOfFirstView(CFennickDoc& doc) override;
    void SetWaitCursor(bool on) override;
    // The application's wait cursor on, or back to what it was.
    static void ShowWaitCursor(bool on);

    // Asked before the window closes: false keeps it open (the save question's Cancel).
    std::function<bool(CChildFrame&)> onQueryClose;
    // The window was closed (it is deleted later).
    std::function<void(CChildFrame&)> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<CFennickDoc> m_pDoc;
    CFennickView* m_pView;
    std::string m_strPathName;
    QString m_strTitle;
};
