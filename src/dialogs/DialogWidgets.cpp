/*
 * Supplies the shared pieces of the dialogs: placement in dialog units, the template font, the Tab
 * order, radio-group tab stops, toggle bitmaps, and factories for static texts and push buttons,
 * plus three controls. CBitmapButton paints a style bevel with a centred, clipped pixmap.
 * CSliderCtrl replaces QSlider's mouse, key and wheel handling with a left-button-only paging
 * timer, a thumb drag and line-by-line wheel steps. CSpinButtonCtrl keeps its own position within
 * a range and reports each arrow step through scrolled(). Controls are found by numeric object
 * names, which SetTabOrder looks up.
 */
#include "dialogs/DialogWidgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>

QRect DluRect(int x, int y, int w, int h)
{
    // Each value is rounded on its own: x 20 gives 30 px and y 15 gives 24 px.
    auto px = [](int v, double f) { return int(std::lround(v * f)); };
    return QRect(px(x, 1.5), px(y, 1.6), px(w, 1.5), px(h, 1.6));
}

void ApplyTemplateFont(QWidget* dialog)
{
    QFont font = dialog->font();
    font.setPixelSize(11);
    dialog->setFont(font);
}

void KeepFocusOffControls(QWidget* dialog)
{
    // Only when nothing inside has the focus yet, or the dialog itself has it; a control that
    // already holds the focus keeps it.
    if (!dialog->focusWidget() || dialog->focusWidget() == dialog)
        dialog->setFocus(Qt::OtherFocusReason);
}

void SetTabOrder(QWidget* dialog, const std::vector<int>& ids)
{
    // Qt orders only widgets that take the focus; the dialog does so for this moment, so
    // that the first control follows it and is the one a first Tab reaches.
    const Qt::FocusPolicy policy = dialog->focusPolicy();
    dialog->setFocusPolicy(Qt::TabFocus);
    QWidget* previous = dialog;
    for (int id : ids) {
        auto* control =
            dialog->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
        // An id with no direct child of that name is skipped, and the chain continues from the
        // last control found.
        if (!control)
            continue;
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
    dialog->setFocusPolicy(policy);
}

void TabToCheckedRadio(const std::vector<QAbstractButton*>& group)
{
    // The lambda holds its own copy of the vector, so the connections do not depend on the
    // caller's list.
    auto update = [group] {
        // The group must not be empty, since front() is read unconditionally.
        QAbstractButton* stop = group.front();
        for (QAbstractButton* radio : group)
            if (radio->isChecked())
                stop = radio;
        for (QAbstractButton* radio : group) {
            const int policy = radio->focusPolicy();
            // Only the Tab bit changes; the click and wheel focus bits of each button are kept.
            radio->setFocusPolicy(
                Qt::FocusPolicy(radio == stop ? policy | Qt::TabFocus : policy & ~Qt::TabFocus));
        }
    };
    for (QAbstractButton* radio : group)
        QObject::connect(radio, &QAbstractButton::toggled, radio, update);
    // Runs once now so that the stops are right before any button toggles.
    update();
}

QPixmap ToggleBitmap(bool on)
{
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(on ? QColor(255, 0, 0) : QColor(192, 192, 192));
    QPainter p(&image);
    QFont font;
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(on ? QColor(0, 0, 0) : QColor(128, 128, 128));
    p.drawText(QRect(0, 0, 60, 60), Qt::AlignCenter, on ? "On" : "Off");
    return QPixmap::fromImage(image);
}

QLabel* MakeStatic(QWidget* parent, int id, const char* text, QRect rect, Qt::Alignment align)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    // With -1 the object name stays empty, so a lookup by id does not find the label.
    if (id != -1)
        label->setObjectName(QString::number(id));
    label->setGeometry(rect);
    label->setAlignment(align);
    return label;
}

QPushButton* MakeButton(QWidget* parent, int id, const char* text, QRect rect)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::number(id));
    b->setGeometry(rect);
    b->setAutoDefault(true);
    return b;
}

// ---- CBitmapButton ----

CBitmapButton::CBitmapButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CBitmapButton::SetBitmap(const QPixmap& bitmap)
{
    m_bitmap = bitmap;
    update();
}

void CBitmapButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);
    // The bitmap is centred and clipped to the face, as a bitmap push button shows it.
    QRect face = rect().adjusted(3, 3, -3, -3);
    // The face shifts one pixel right and down while pressed, following the sunken bevel.
    if (isDown())
        face.translate(1, 1);
    p.setClipRect(face);
    // A pixmap larger than the face is centred and cut on every side by the clip.
    QRect image(QPoint(0, 0), m_bitmap.size());
    image.moveCenter(face.center());
    p.drawPixmap(image.topLeft(), m_bitmap);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = face.adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void CBitmapButton::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter click at once; other keys, Space included, go to QAbstractButton.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        click();
    else
        QAbstractButton::keyPressEvent(event);
}

// ---- CSliderCtrl ----

namespace {
// A held page waits this long before it repeats, then repeats at this interval (ms).
constexpr int PAGE_DELAY = 500;
constexpr int PAGE_REPEAT = 50;
// One line of the wheel: a notch (120 eighths of a degree) turns as many lines as the
// desktop's setting says.
constexpr int WHEEL_LINE = 120;
} // namespace

CSliderCtrl::CSliderCtrl(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent), m_pPageTimer(new QTimer(this))
{
    // The focus comes with Tab and with a left press (below), never with another button.
    setFocusPolicy(Qt::TabFocus);
    connect(m_pPageTimer, &QTimer::timeout, this, &CSliderCtrl::OnPageTimer);
}

QRect CSliderCtrl::ThumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void CSliderCtrl::initStyleOption(QStyleOptionSlider* option) const
{
    QSlider::initStyleOption(option);
    // QSlider's own mouse handling is bypassed, so the pressed look of the handle during a drag is
    // set here.
    if (m_bDragging) {
        option->activeSubControls = QStyle::SC_SliderHandle;
        option->state |= QStyle::State_Sunken;
    }
}

int CSliderCtrl::SideOfThumb(QPoint at) const
{
    const QRect thumb = ThumbRect();
    const bool vertical = orientation() == Qt::Vertical;
    const int p = Pick(at);
    // Pixels from the thumb's start to its end, both included, count as on the thumb.
    if (p < (vertical ? thumb.top() : thumb.left()))
        return -1;
    return p > (vertical ? thumb.bottom() : thumb.right()) ? 1 : 0;
}

int CSliderCtrl::ValueAtThumbStart(int pixel) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect thumb = ThumbRect();
    const bool vertical = orientation() == Qt::Vertical;
    const int length = vertical ? thumb.height() : thumb.width();
    const int first = vertical ? groove.y() : groove.x();
    // `last` is the highest pixel where the thumb's start can sit, so the value range spans the
    // groove length minus the thumb length.
    const int last = (vertical ? groove.bottom() : groove.right()) - length + 1;
    return QStyle::sliderValueFromPosition(minimum(), maximum(), pixel - first, last - first,
                                           option.upsideDown);
}

void CSliderCtrl::keyPressEvent(QKeyEvent* event)
{
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: action = SliderSingleStepSub; break;
    case Qt::Key_Right:
    case Qt::Key_Down: action = SliderSingleStepAdd; break;
    case Qt::Key_PageUp: action = SliderPageStepSub; break;
    case Qt::Key_PageDown: action = SliderPageStepAdd; break;
    case Qt::Key_Home: action = SliderToMinimum; break;
    case Qt::Key_End: action = SliderToMaximum; break;
    // Other keys, Tab among them, keep QSlider's handling.
    default: QSlider::keyPressEvent(event); return;
    }
    triggerAction(action);
}

void CSliderCtrl::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Another button changes nothing while the left one is held. A page or a drag whose
    // release went elsewhere ends with the next press.
    if (event->button() != Qt::LeftButton && (event->buttons() & Qt::LeftButton))
        return;
    EndPaging();
    EndDrag();
    if (event->button() != Qt::LeftButton)
        return;
    // A slider whose policy lacks Tab focus does not take the focus on a click either.
    if (focusPolicy() & Qt::TabFocus)
        setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    m_nPagingSide = SideOfThumb(at);
    if (m_nPagingSide == 0) {
        m_bDragging = true;
        // Keeping the offset from the thumb's start holds the thumb under the same point of the
        // pointer while dragging.
        m_nClickOffset = Pick(at) - Pick(ThumbRect().topLeft());
        setSliderDown(true);
        update();
        return;
    }
    m_ptPointer = at;
    PageTowardPointer();
    // The first page has already happened; OnPageTimer repeats it after PAGE_DELAY and then every
    // PAGE_REPEAT.
    m_pPageTimer->start(PAGE_DELAY);
}

void CSliderCtrl::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // The pointer is tracked while paging so that the repeats stop once the thumb reaches it.
    if (m_nPagingSide != 0)
        m_ptPointer = event->position().toPoint();
    if (!m_bDragging)
        return;
    // A move without the left button means the release went elsewhere, so the drag ends here.
    if (!(event->buttons() & Qt::LeftButton)) {
        EndDrag();
        return;
    }
    setSliderPosition(ValueAtThumbStart(Pick(event->position().toPoint()) - m_nClickOffset));
}

void CSliderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Releasing another button leaves a page or a drag running.
    if (event->button() != Qt::LeftButton)
        return;
    EndPaging();
    EndDrag();
}

void CSliderCtrl::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QPoint angle = event->angleDelta();
    // The larger axis wins; a horizontal turn is negated so that it steps the other way from a
    // vertical one of the same sign.
    int delta = std::abs(angle.x()) > std::abs(angle.y()) ? -angle.x() : angle.y();
    if (event->inverted())
        delta = -delta;
    if (delta == 0)
        return;
    // Eighths of a degree in line steps; what is left of a step waits for the next turn the
    // same way.
    if ((delta > 0) != (m_nWheelRest > 0))
        m_nWheelRest = 0;
    m_nWheelRest += delta * QApplication::wheelScrollLines();
    // With 3 lines per notch, a full notch of 120 gives 360, which is 3 lines with nothing left
    // over. A half notch of 60 gives 180, which is 1 line with 60 kept for the next turn.
    const int lines = m_nWheelRest / WHEEL_LINE;
    m_nWheelRest -= lines * WHEEL_LINE;
    // Away from the user steps toward the minimum, as Up does; one line at a time, as keys do.
    for (int i = 0; i < std::abs(lines); ++i)
        triggerAction(lines > 0 ? SliderSingleStepSub : SliderSingleStepAdd);
}

void CSliderCtrl::PageTowardPointer()
{
    // Once the thumb reaches or passes the pointer, no page happens but the timer keeps running,
    // so moving the pointer past the thumb again resumes paging.
    if (SideOfThumb(m_ptPointer) != m_nPagingSide)
        return;
    // Before the thumb lies the minimum, unless the slider is drawn upside down.
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Pressing before the thumb (side -1) of an upside-down slider therefore pages toward the
    // maximum.
    const bool towardMinimum = (m_nPagingSide < 0) != option.upsideDown;
    triggerAction(towardMinimum ? SliderPageStepSub : SliderPageStepAdd);
}

void CSliderCtrl::OnPageTimer()
{
    // A box opened meanwhile takes the mouse, and may have taken the release.
    const QWidget* modal = QApplication::activeModalWidget();
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton) || (modal && modal != window())) {
        EndPaging();
        return;
    }
    // The interval changes once, after the first delay has run out.
    if (m_pPageTimer->interval() != PAGE_REPEAT)
        m_pPageTimer->setInterval(PAGE_REPEAT);
    PageTowardPointer();
}

void CSliderCtrl::EndPaging()
{
    m_pPageTimer->stop();
    m_nPagingSide = 0;
}

void CSliderCtrl::EndDrag()
{
    // Repeated calls do nothing, so a press and a release may both call this.
    if (!m_bDragging)
        return;
    m_bDragging = false;
    setSliderDown(false);
    update();
}

// ---- CSpinButtonCtrl ----

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent)
    : QWidget(parent), m_pUp(new QToolButton(this)), m_pDown(new QToolButton(this))
{
    // The arrow buttons never take the focus; the control itself takes it with Tab and handles the
    // Up and Down keys.
    setFocusPolicy(Qt::TabFocus);
    for (QToolButton* b : {m_pUp, m_pDown}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(false);
    }
    m_pUp->setArrowType(Qt::UpArrow);
    m_pDown->setArrowType(Qt::DownArrow);
    connect(m_pUp, &QToolButton::clicked, this, &CSpinButtonCtrl::StepUp);
    connect(m_pDown, &QToolButton::clicked, this, &CSpinButtonCtrl::StepDown);
}

void CSpinButtonCtrl::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
    // Setting the position again clamps it into the new range.
    SetPos(m_nPos);
}

void CSpinButtonCtrl::SetPos(int pos)
{
    // Either end may be the larger: with a range of 10..0, position 15 becomes 10.
    const int lo = std::min(m_nLower, m_nUpper);
    const int hi = std::max(m_nLower, m_nUpper);
    m_nPos = std::clamp(pos, lo, hi);
}

void CSpinButtonCtrl::StepUp() { Step(m_nUpper); }

void CSpinButtonCtrl::StepDown() { Step(m_nLower); }

void CSpinButtonCtrl::Step(int toward)
{
    // A position already at `toward` stays put, but scrolled() is still emitted.
    if (m_nPos < toward)
        ++m_nPos;
    else if (m_nPos > toward)
        --m_nPos;
    emit scrolled();
}

void CSpinButtonCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        StepUp();
    else if (event->key() == Qt::Key_Down)
        StepDown();
    else
        QWidget::keyPressEvent(event);
}

void CSpinButtonCtrl::resizeEvent(QResizeEvent*)
{
    // On an odd height, the down arrow gets the extra pixel.
    const int half = height() / 2;
    m_pUp->setGeometry(0, 0, width(), half);
    m_pDown->setGeometry(0, half, width(), height() - half);
}
