#pragma once
#include <QPen>

#include "dialogs/DialogWidgets.h"

class QImage;

// A trackbar that draws its own channel and thumb, shows them in colour while it has the
// focus, and moves the focus to its neighbours with Left, Right, Home and End instead of
// moving its thumb. The tick marks stay the style's own.
// Colours are QRgb values; the system colours come from the widget's palette.
class CCustomSliderCtrl : public CSliderCtrl {
    Q_OBJECT
public:
    explicit CCustomSliderCtrl(QWidget* parent = nullptr);
    ~CCustomSliderCtrl() override;

    // Focus targets of the keys; not owned, null until the owner sets them.
    QWidget* m_pRightSlider = nullptr;
    QWidget* m_pLeftSlider = nullptr;
    QWidget* m_pHomeSlider = nullptr;
    QWidget* m_pEndSlider = nullptr;

    void SetChannelColour(QRgb colour);
    void SetThumbColour(QRgb colour);
    void SetSelectionColour(QRgb colour);
    QRgb GetChannelColour() const { return m_crChannel; }
    QRgb GetThumbColour() const { return m_crThumb; }
    QRgb GetSelectionColour() const { return m_crSelection; }

    // Selection range drawn in the channel (none unless start < end).
    void SetSelection(int start, int end);

    static QRgb LighterColour(QRgb c, int n);
    static QRgb DarkerColour(QRgb c, int n);

    // Trackbar style bits that choose the thumb shape.
    enum : unsigned { TBS_TOP_OR_LEFT = 0x0004, TBS_BOTH = 0x0008 };
    void SetThumbStyle(unsigned style) { m_nThumbStyle = style; }

    // The channel rectangle as drawn (widget coordinates).
    QRect ChannelRect() const;

    // Draws channel and thumb into `image` (the widget's size); tests and paintEvent.
    void DrawItems(QImage& image) const;
    // The drawing figures, into an image in widget coordinates.
    void DrawChannel(QImage& image, QRect rc, bool horizontal) const;
    void DrawThumbBox(QImage& image, QRect rc) const;
    void DrawHorizontalThumb(QImage& image, QRect rc) const;
    void DrawVerticalThumb(QImage& image, QRect rc) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool MoveFocusToNeighbour(int key);
    void ComputeColours();
    void CreatePens();
    void DeletePens();
    QRgb SystemColour(int index) const;

    QRgb m_crSelection;
    QRgb m_crChannel;
    QRgb m_crThumb;
    QRgb m_crThumbLight = 0;
    QRgb m_crThumbLighter = 0;
    QRgb m_crThumbDark = 0;
    QRgb m_crThumbDarker = 0;
    QRgb m_crShadowMid = 0;
    QRgb m_crFaceMid = 0;
    QRgb m_crHighlight = 0;
    QPen m_penThumbLight, m_penThumbLighter, m_penThumbDark, m_penThumbDarker, m_penShadowMid,
        m_penFaceMid, m_penHighlight;
    unsigned m_nThumbStyle = 0;
    int m_nSelStart = 0;
    int m_nSelEnd = 0;
};
