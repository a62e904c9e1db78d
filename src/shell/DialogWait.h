#pragma once
#include <QDialog>
#include <QLabel>
#include <QMargins>
#include <QPointer>

// The modeless "Please Wait" box (template 143): one centred text, no interaction. The
// caller blocks the user interface while it is shown.
class CDialogWait : public QDialog {
    Q_OBJECT
public:
    explicit CDialogWait(QWidget* parent = nullptr);
    // Shows the text of string id `id`; a non-zero `arg` is formatted into its "%s" as one
    // digit character (the only use is the adapter's port number).
    void Show(unsigned id, int arg = 0);
    // Shows a prepared text; when it returns the box's window is mapped and holds the painted
    // text (a compositing window manager puts it on the screen a moment later, on its own).
    void ShowText(const QString& text);
    // Restores the normal cursor and closes the box.
    bool DestroyWindow();
    // The window the box is centred on when shown (none: where the platform puts it).
    void SetCentreOn(QWidget* window) { m_pCentreOn = window; }
    // The window the box stays above (none: the application as a whole).
    void SetOwner(QWidget* window) { m_pOwner = window; }
    QString Text() const { return m_text->text(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FitText();
    void WaitUntilExposed();
    // The frame the window manager puts around the box, asked for before its first showing.
    QMargins Frame();
    // Centres the box's frame on the window it is shown over.
    void Place();

    QLabel* m_text;
    QPointer<QWidget> m_pCentreOn;
    QPointer<QWidget> m_pOwner;
    bool m_bCursorSet = false;
    bool m_bExposed = false;  // exposed since it was last shown
};

// The text of a wait box for id and argument, as CDialogWait::Show builds it.
std::string WaitBoxText(unsigned id, int arg);
