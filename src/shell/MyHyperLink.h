#pragma once
#include <QColor>
#include <QLabel>
#include <QString>

// A static text that acts as a link: underlined, coloured, hover colour while the mouse is
// over it (the mouse is captured meanwhile), hand cursor, and on a click opens its URL (or
// tells its parent) and turns to the visited colour.
class CMyHyperLink : public QLabel {
    Q_OBJECT
public:
    explicit CMyHyperLink(QWidget* parent = nullptr);

    void SetUrl(const QString& url) { m_strUrl = url; }
    QString GetUrl() const { return m_strUrl; }
    void SetLinkText(const QString& text);
    QString GetLinkText() const { return m_strLinkText; }
    void SetLinkColour(QColor c) { m_crLink = c; update(); }
    void SetHoverColour(QColor c) { m_crHover = c; update(); }
    void SetVisitedColour(QColor c) { m_crVisited = c; update(); }
    void SetNotifyParent(bool notify) { m_bNotifyParent = notify; }
    void EnableToolTip(bool enable) { m_bTipEnabled = enable; }
    void SetToolTipText(const QString& text);
    // Attaches the control: the link text when its own is empty, the underlined font.
    void PreSubclassWindow();

    bool IsMouseOver() const { return m_bMouseOver; }
    bool IsVisited() const { return m_bVisited; }
    // The colour the text is drawn in now.
    QColor CurrentColour() const;

signals:
    // Sent instead of opening the URL when notify-parent is set (the control's id).
    void linkClicked(int id);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnClicked();
    static void OpenUrl(const QString& url);

    bool m_bNotifyParent = false;
    bool m_bTipEnabled = false;
    bool m_bMouseOver = false;
    bool m_bVisited = false;
    QString m_strLinkText;
    QString m_strUrl;
    QColor m_crHover{255, 0, 0};
    QColor m_crLink{0, 0, 255};
    QColor m_crVisited{5, 34, 143};
};
