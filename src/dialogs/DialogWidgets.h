#pragma once
#include <QAbstractButton>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <string>

class QLabel;
class QToolButton;

// Dialog units of the templates to pixels (1.5 px across, 1.6 px down).
QRect DluRect(int x, int y, int w, int h);

// The templates' font ("MS Sans Serif" 8 pt): the default face at 11 pixels.
void ApplyTemplateFont(QWidget* dialog);

// Gives the focus to the dialog itself, so that no control has it when the dialog opens.
void KeepFocusOffControls(QWidget* dialog);

// Toggle images: bitmap 135 "On" (black on red) and bitmap 134 "Off" (grey on light grey),
// 60 x 60 pixels.
QPixmap ToggleBitmap(bool on);

// Names as the formats hold them (single bytes, Latin-1) and the system's own strings.
inline QString Qs(const std::string& s) { return QString::fromLatin1(s.data(), int(s.size())); }
inline std::string Ss(const QString& s) { return s.toLatin1().toStdString(); }

// A static text with id (object name) `id`, or no id for -1.
QLabel* MakeStatic(QWidget* parent, int id, const char* text, QRect rect,
                   Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

// A push button that shows a bitmap instead of its caption (the caption stays as text of
// the button for accessibility and tests).
class CBitmapButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CBitmapButton(QWidget* parent = nullptr);
    void SetBitmap(const QPixmap& bitmap);
    const QPixmap& Bitmap() const { return m_bitmap; }
    QSize sizeHint() const override { return {45, 35}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_bitmap;
};

// The up-down control: two arrow buttons without a buddy window. The range runs from
// `lower` to `upper` (either may be the larger); the up arrow moves the position one step
// toward `upper`, the down arrow toward `lower`, stopping at the ends. Every arrow action
// reports scrolled(), like the WM_VSCROLL of the original control. With the focus, the Up
// and Down keys act as the arrows.
class CSpinButtonCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CSpinButtonCtrl(QWidget* parent = nullptr);
    void SetRange(int lower, int upper);
    void SetPos(int pos);
    int GetPos() const { return m_nPos; }
    int Lower() const { return m_nLower; }
    int Upper() const { return m_nUpper; }
    // One arrow step (the arrow buttons and keys end here).
    void StepUp();
    void StepDown();
    QToolButton* UpButton() const { return m_pUp; }
    QToolButton* DownButton() const { return m_pDown; }

signals:
    void scrolled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(int toward);
    QToolButton* m_pUp;
    QToolButton* m_pDown;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
};
