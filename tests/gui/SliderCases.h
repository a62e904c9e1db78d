#pragma once
// One table of slider cases for every dialog with trackbars: keys, held buttons, a second
// button while the first is held, and the wheel, each tried under every slider style.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogTestFixture.h"
#include "dialogs/DialogWidgets.h"

// Where a row acts: a key; a press just above or below the thumb as it stands at slider
// position `at`; a press on the thumb (2 pixels into it) that is then dragged to where the
// thumb starts at `at`; or the wheel over the slider, `ticks` events of `at` eighths of a
// degree each (120 is one notch away from the user).
enum class SliderWhere { KEY, ABOVE, BELOW, THUMB, WHEEL };

struct SliderCase {
    int value;  // the value the dialog shows before (a level or a band, 0.5 dB steps)
    Qt::Key key;
    Qt::MouseButton button;
    SliderWhere where;
    int at;
    int ticks;  // turns of the page timer while the button is held (wheel: events)
    std::vector<std::string> sent;
    bool box = false;  // a box opens after the first turn
    // Pressed and released where the pointer is, after the first turn, while `button` is held.
    Qt::MouseButton second = Qt::NoButton;
};

inline std::ostream& operator<<(std::ostream& out, const SliderCase& r)
{
    static const char* const where[] = {"key", "above", "below", "thumb", "wheel"};
    return out << "value " << r.value << ", key " << r.key << ", button " << r.button
               << ", where " << where[int(r.where)] << " at " << r.at << ", " << r.ticks
               << " ticks, second button " << r.second << (r.box ? ", box" : "");
}

// The dialog of one row, shown and active, and its slider under test.
struct SliderUnderTest {
    std::unique_ptr<QWidget> dialog;
    CSliderCtrl* slider = nullptr;
};

// Runs every row under every slider style: `open` makes the dialog for the row with the
// style set on its slider, `sent` takes the messages written since the last call.
inline void RunSliderCases(const std::vector<SliderCase>& rows,
                           const std::function<SliderUnderTest(const SliderCase&, QStyle*)>& open,
                           const std::function<std::vector<std::string>()>& sent)
{
    const int wheelLines = QApplication::wheelScrollLines();
    QApplication::setWheelScrollLines(3);
    for (const QString& styleName : SliderStyles()) {
        std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
        ASSERT_TRUE(style) << styleName.toStdString();
        for (const SliderCase& r : rows) {
            SCOPED_TRACE(testing::Message() << styleName.toStdString() << ": " << r);
            SliderUnderTest t = open(r, style.get());
            CSliderCtrl* slider = t.slider;
            const int x = slider->ThumbRect().center().x();
            const QRect thumb = ThumbAt(slider, r.at);
            QMessageBox box(QMessageBox::Warning, "Fennick", "Box", QMessageBox::Ok,
                            t.dialog.get());
            box.setWindowModality(Qt::ApplicationModal);
            QPoint pressAt;  // where the held button went down; the pointer stays there
            auto afterFirstTick = [&] {
                if (r.box)
                    box.show();
                if (r.second != Qt::NoButton) {
                    QWindow* window = slider->window()->windowHandle();
                    const QPoint at = slider->mapTo(slider->window(), pressAt);
                    QTest::mousePress(window, r.second, Qt::NoModifier, at);
                    QTest::mouseRelease(window, r.second, Qt::NoModifier, at);
                }
            };
            switch (r.where) {
            case SliderWhere::KEY: KeyClick(slider, r.key); break;
            case SliderWhere::ABOVE:
                pressAt = {x, thumb.top() - 1};
                HoldButton(slider, r.button, pressAt, r.ticks, std::nullopt, afterFirstTick);
                break;
            case SliderWhere::BELOW:
                pressAt = {x, thumb.bottom() + 1};
                HoldButton(slider, r.button, pressAt, r.ticks, std::nullopt, afterFirstTick);
                break;
            case SliderWhere::THUMB:
                pressAt = {x, slider->ThumbRect().top() + 2};
                HoldButton(slider, r.button, pressAt, r.ticks, QPoint(x, thumb.top() + 2),
                           afterFirstTick);
                break;
            case SliderWhere::WHEEL:
                for (int i = 0; i < r.ticks; ++i) {
                    const QPointF at = slider->rect().center();
                    QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, r.at),
                                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(slider, &wheel);
                }
                break;
            }
            box.hide();
            EXPECT_EQ(sent(), r.sent);
            // Only a left press takes the focus (a box takes it from there).
            if (!r.box) {
                EXPECT_EQ(slider->hasFocus(), r.button == Qt::LeftButton);
            }
            t.dialog->hide();
        }
    }
    QApplication::setWheelScrollLines(wheelLines);
}
