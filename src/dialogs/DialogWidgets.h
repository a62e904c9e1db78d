#pragma once
#include <QAbstractButton>
#include <QPixmap>
#include <QRect>
#include <QSlider>
#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QStyleOptionSlider;
class QTimer;
class QPushButton;
class QToolButton;

// Dialog units of the templates to pixels (1.5 px across, 1.6 px down).
QRect DluRect(int x, int y, int w, int h);

// The templates' font ("MS Sans Serif" 8 pt): the default face at 11 pixels.
void ApplyTemplateFont(QWidget* dialog);

// Gives the focus to the dialog itself, so that no control has it when the dialog opens.
void KeepFocusOffControls(QWidget* dialog);

// Puts the controls with the ids `ids` (object names) in this order in the dialog's Tab
// chain, the order of the dialog's template; the first comes first after the dialog itself.
void SetTabOrder(QWidget* dialog, const std::vector<int>& ids);

// Tab stops once in a group of radio buttons, at the checked one (the first when none is
// checked), as in the templates' radio groups; Qt would stop at the one focused last.
void TabToCheckedRadio(const std::vector<QAbstractButton*>& group);

// Toggle images: bitmap 135 "On" (black on red) and bitmap 134 "Off" (grey on light grey),
// 60 x 60 pixels.
QPixmap ToggleBitmap(bool on);

// Names as the formats hold them (single bytes, Latin-1) and the system's own strings.
inline QString Qs(const std::string& s) { return QString::fromLatin1(s.data(), int(s.size())); }
inline std::string Ss(const QString& s) { return s.toLatin1().toStdString(); }

// A static text with id (object name) `id`, or no id for -1.
QLabel* MakeStatic(QWidget* parent, int id, const char* text, QRect rect,
                   Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

// A push button with id `id`. The push button that has the focus takes Enter; otherwise
// Enter goes to the dialog's default button, even when that is disabled (then Enter does
// nothing). Qt's auto-default gives that.
QPushButton* MakeButton(QWidget* parent, int id, const char* text, QRect rect);

// A push button that shows a bitmap instead of its caption (the caption stays as text of
// the button for accessibility and tests). Like every push button it takes Enter while it
// has the focus.
class CBitmapButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CBitmapButton(QWidget* parent = nullptr);
    void SetBitmap(const QPixmap& bitmap);
    const QPixmap& Bitmap() const { return m_bitmap; }
    QSize sizeHint() const override { return {45, 35}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPixmap m_bitmap;
};

// A trackbar. It takes the left button only: a press outside the thumb pages toward the
// pointer at once and, while the button is held, again and again until the thumb reaches
// the pointer; a press on the thumb drags it. The right and middle buttons do nothing, and
// the trackbar takes the focus on a left press or Tab only; another button pressed while the
// left one is held ends neither the page nor the drag. Qt's sliders instead set the
// position with the style's absolute-set button and stop a held page at the position first
// pressed. The keys act on the position whatever the orientation: Left and Up step toward
// the minimum (the top of a vertical trackbar), Right and Down toward the maximum, Page Up
// and Page Down page, Home and End go to the ends. Qt ties Left and Right to the appearance.
// A wheel notch moves the desktop's number of wheel lines, line by line as the Up and Down
// keys do (away from the user toward the minimum); Qt caps it at the page size, which may
// be 0.
class CSliderCtrl : public QSlider {
    Q_OBJECT
public:
    explicit CSliderCtrl(Qt::Orientation orientation, QWidget* parent = nullptr);
    // The thumb's rectangle (widget coordinates).
    QRect ThumbRect() const;

protected:
    void initStyleOption(QStyleOptionSlider* option) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The side of the thumb `at` lies on: -1 before it (top or left), 1 after it, 0 on it.
    int SideOfThumb(QPoint at) const;
    int Pick(QPoint at) const { return orientation() == Qt::Vertical ? at.y() : at.x(); }
    // The position whose thumb starts at `pixel` along the channel.
    int ValueAtThumbStart(int pixel) const;
    // One page toward the pointer, when it still lies beyond the thumb on the pressed side.
    void PageTowardPointer();
    void OnPageTimer();
    void EndPaging();
    void EndDrag();

    QTimer* m_pPageTimer;
    QPoint m_ptPointer;     // where the pointer is while a page is held
    int m_nPagingSide = 0;  // the side of the thumb pressed, 0 when not paging
    bool m_bDragging = false;
    int m_nClickOffset = 0;  // from the thumb's start to the pointer, while dragging
    int m_nWheelRest = 0;    // wheel turn short of a line, times the lines per notch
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
