#include "shell/TitleBar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPointer>
#include <QStyle>
#include <QWindow>

#include "shell/Desktop.h"

namespace {

// The Motif hints' bits.
constexpr uint32_t HINTS_FUNCTIONS = 1u << 0;
constexpr uint32_t HINTS_DECORATIONS = 1u << 1;
constexpr uint32_t FUNC_RESIZE = 1u << 1;
constexpr uint32_t FUNC_MOVE = 1u << 2;
constexpr uint32_t FUNC_MINIMIZE = 1u << 3;
constexpr uint32_t FUNC_MAXIMIZE = 1u << 4;
constexpr uint32_t FUNC_CLOSE = 1u << 5;
constexpr uint32_t DECOR_BORDER = 1u << 1;
constexpr uint32_t DECOR_RESIZEH = 1u << 2;
constexpr uint32_t DECOR_TITLE = 1u << 3;
constexpr uint32_t DECOR_MINIMIZE = 1u << 5;
constexpr uint32_t DECOR_MAXIMIZE = 1u << 6;

bool FixedSize(const QWidget* window)
{
    return window->minimumSize() == window->maximumSize();
}

// Applies the title bar each time the window is shown, before the window manager sees it.
class CTitleBarKeeper : public QObject {
public:
    static constexpr const char* NAME = "TitleBarKeeper";

    explicit CTitleBarKeeper(QWidget* window) : QObject(window), m_pWidget(window)
    {
        setObjectName(NAME);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !m_pWidget->isWindow())
            return QObject::eventFilter(watched, event);
        if (watched == m_pWidget) {
            // Before a dialog centres itself on its parent, and before its native window
            // shows (which a new native window, made since, must tell this keeper too).
            if (m_pWidget->windowType() == Qt::Dialog && FixedSize(m_pWidget))
                FitToCaption(m_pWidget);
            if (QWindow* window = m_pWidget->windowHandle(); window && window != m_pWindow) {
                m_pWindow = window;
                window->installEventFilter(this);
            }
        } else if (watched == m_pWindow) {
            // The native window is about to be mapped: the widget has taken its final size
            // (a message box takes it in its own show event), and Qt has set its own hints
            // for the last time.
            const TitleBarHints hints =
                TitleBarHintsOf(m_pWidget->windowFlags(), FixedSize(m_pWidget));
            AskForMotifHints(m_pWindow, hints.flags, hints.functions, hints.decorations);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_pWidget;
    QPointer<QWindow> m_pWindow;
};

} // namespace

Qt::WindowFlags DialogFlags(bool closeButton)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeButton)
        flags |= Qt::WindowCloseButtonHint;
    return flags;
}

TitleBarHints TitleBarHintsOf(Qt::WindowFlags flags, bool fixedSize)
{
    TitleBarHints h;
    h.flags = HINTS_FUNCTIONS | HINTS_DECORATIONS;
    h.functions = FUNC_MOVE;
    h.decorations = DECOR_BORDER | DECOR_TITLE;
    if (flags & Qt::WindowCloseButtonHint)
        h.functions |= FUNC_CLOSE;
    if (flags & Qt::WindowMinimizeButtonHint) {
        h.functions |= FUNC_MINIMIZE;
        h.decorations |= DECOR_MINIMIZE;
    }
    if ((flags & Qt::WindowMaximizeButtonHint) && !fixedSize) {
        h.functions |= FUNC_MAXIMIZE;
        h.decorations |= DECOR_MAXIMIZE;
    }
    if (!fixedSize) {
        h.functions |= FUNC_RESIZE;
        h.decorations |= DECOR_RESIZEH;
    }
    return h;
}

void KeepTitleBar(QWidget* window)
{
    if (!window->findChild<QObject*>(CTitleBarKeeper::NAME, Qt::FindDirectChildrenOnly))
        new CTitleBarKeeper(window);
}

void SetDialogTitleBar(QWidget* dialog, bool closeButton)
{
    dialog->setWindowFlags(DialogFlags(closeButton));
    KeepTitleBar(dialog);
}

int CaptionWidth(const QWidget* window)
{
    // A window manager cuts a caption wider than its window; it draws it in a bold face.
    QFont bold = window->font();
    bold.setBold(true);
    const int buttons = 5 * window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + buttons;
}

void FitToCaption(QWidget* window)
{
    const int extra = CaptionWidth(window) - window->width();
    if (extra <= 0)
        return;
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!control->isWindow())
            control->move(control->pos() + QPoint(extra / 2, 0));
    window->setFixedSize(window->width() + extra, window->height());
}
