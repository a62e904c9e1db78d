#include "dialogs/DialogWidgets.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <cmath>

QRect DluRect(int x, int y, int w, int h)
{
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
    if (!dialog->focusWidget() || dialog->focusWidget() == dialog)
        dialog->setFocus(Qt::OtherFocusReason);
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
    if (isDown())
        face.translate(1, 1);
    p.setClipRect(face);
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
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        click();
    else
        QAbstractButton::keyPressEvent(event);
}

// ---- CSliderCtrl ----

CSliderCtrl::CSliderCtrl(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
}

QRect CSliderCtrl::ThumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

int CSliderCtrl::SideOfThumb(QPoint at) const
{
    const QRect thumb = ThumbRect();
    const bool vertical = orientation() == Qt::Vertical;
    const int p = vertical ? at.y() : at.x();
    if (p < (vertical ? thumb.top() : thumb.left()))
        return -1;
    return p > (vertical ? thumb.bottom() : thumb.right()) ? 1 : 0;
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
    default: QSlider::keyPressEvent(event); return;
    }
    triggerAction(action);
}

void CSliderCtrl::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (m_nPagingButton != Qt::NoButton)
        return;
    const QPoint at = event->position().toPoint();
    const int side = SideOfThumb(at);
    if (side == 0) {
        if (event->button() == Qt::LeftButton)
            QSlider::mousePressEvent(event);
        return;
    }
    // Before the thumb lies the minimum, unless the slider is drawn upside down.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const bool towardMinimum = (side < 0) != option.upsideDown;
    const SliderAction action = towardMinimum ? SliderPageStepSub : SliderPageStepAdd;
    m_nPagingButton = event->button();
    m_ptPaging = at;
    m_nPagingSide = side;
    triggerAction(action);
    setRepeatAction(action);
}

void CSliderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_nPagingButton == Qt::NoButton) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (event->button() == m_nPagingButton) {
        setRepeatAction(SliderNoAction);
        m_nPagingButton = Qt::NoButton;
    }
}

void CSliderCtrl::timerEvent(QTimerEvent* event)
{
    // A click pages on while its button is held (a box opened meanwhile may take the
    // release) and the thumb has not reached it.
    if (m_nPagingButton != Qt::NoButton &&
        (!(QGuiApplication::mouseButtons() & m_nPagingButton) ||
         SideOfThumb(m_ptPaging) != m_nPagingSide)) {
        setRepeatAction(SliderNoAction);
        m_nPagingButton = Qt::NoButton;
        return;
    }
    QSlider::timerEvent(event);
}

// ---- CSpinButtonCtrl ----

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent)
    : QWidget(parent), m_pUp(new QToolButton(this)), m_pDown(new QToolButton(this))
{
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
    SetPos(m_nPos);
}

void CSpinButtonCtrl::SetPos(int pos)
{
    const int lo = std::min(m_nLower, m_nUpper);
    const int hi = std::max(m_nLower, m_nUpper);
    m_nPos = std::clamp(pos, lo, hi);
}

void CSpinButtonCtrl::StepUp() { Step(m_nUpper); }

void CSpinButtonCtrl::StepDown() { Step(m_nLower); }

void CSpinButtonCtrl::Step(int toward)
{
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
    const int half = height() / 2;
    m_pUp->setGeometry(0, 0, width(), half);
    m_pDown->setGeometry(0, half, width(), height() - half);
}
