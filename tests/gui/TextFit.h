#pragma once
// Finds texts that do not fit: every label, button, radio button, group box title, edit and
// list text of a window, measured with its font's metrics against the room the style gives
// it, and against the texts and controls around it.
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <string>
#include <vector>

namespace textfit {

struct Text {
    QWidget* control;
    QString text;
    QRect room;    // where the style lets the text go (window coordinates)
    QRect painted; // where it goes
};

inline QString Describe(const Text& t)
{
    return QString("%1 '%2' (%3x%4 in %5x%6)")
        .arg(t.control->objectName().isEmpty() ? t.control->metaObject()->className()
                                               : t.control->objectName())
        .arg(t.text)
        .arg(t.painted.width())
        .arg(t.painted.height())
        .arg(t.room.width())
        .arg(t.room.height());
}

// Texts side by side keep the width of a blank between them.
constexpr int GAP = 3;

inline QRect GroupBoxPart(QGroupBox* box, QStyle::SubControl part)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, part, box);
}

inline Text Place(QWidget* control, QWidget* window, const QString& text, QRect room,
                  Qt::Alignment align, int flags = 0, int extraWidth = 0)
{
    const QSize size = QFontMetrics(control->font()).size(flags, text) + QSize(extraWidth, 0);
    const QPoint origin = control->mapTo(window, QPoint(0, 0));
    room.translate(origin);
    return {control, text, room,
            QStyle::alignedRect(control->layoutDirection(), align, size, room)};
}

// The texts of one control; a list offers each of its entries.
inline std::vector<Text> TextsOf(QWidget* w, QWidget* window)
{
    QStyle* style = w->style();
    std::vector<Text> out;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (!label->text().isEmpty())
            out.push_back(
                Place(w, window, label->text(), label->contentsRect(), label->alignment()));
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        if (button->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (button->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        out.push_back(
            Place(w, window, button->text(), room, Qt::AlignCenter, Qt::TextShowMnemonic));
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        if (!radio->text().isEmpty()) {
            QStyleOptionButton option;
            option.initFrom(radio);
            option.text = radio->text();
            const QRect room =
                style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
            out.push_back(Place(w, window, radio->text(), room, Qt::AlignLeft | Qt::AlignVCenter,
                                Qt::TextShowMnemonic));
        }
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        Text t = Place(w, window, box->title(), box->rect(), Qt::AlignLeft | Qt::AlignTop,
                       Qt::TextShowMnemonic);
        t.painted.moveTopLeft(
            box->mapTo(window, GroupBoxPart(box, QStyle::SC_GroupBoxLabel).topLeft()));
        out.push_back(t);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth =
            edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        const QMargins m = edit->textMargins();
        // The edit keeps 2 pixels beside and 1 above and below its text, and 1 for the cursor.
        const QRect room = style->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(m)
                               .adjusted(2, 1, -2, -1);
        if (!edit->text().isEmpty())
            out.push_back(Place(w, window, edit->text(), room, edit->alignment(), 0, 1));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        option.subControls = QStyle::SC_All;
        const QRect room = style->subControlRect(QStyle::CC_ComboBox, &option,
                                                 QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i)
            out.push_back(
                Place(w, window, combo->itemText(i), room, Qt::AlignLeft | Qt::AlignVCenter));
    }
    return out;
}

// Every fault of `window`'s texts: a text larger than its room, two texts that run into each
// other, a text over another control or across a group box's frame.
inline std::vector<std::string> Faults(QWidget* window)
{
    window->show(); // the controls take their final geometry
    QApplication::processEvents();
    std::vector<QWidget*> controls;
    std::vector<Text> texts;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->window() != window)
            continue;
        controls.push_back(w);
        for (const Text& t : TextsOf(w, window))
            texts.push_back(t);
    }
    std::vector<std::string> faults;
    auto fault = [&](const QString& what) { faults.push_back(what.toStdString()); };
    for (const Text& t : texts) {
        if (t.painted.width() > t.room.width() || t.painted.height() > t.room.height())
            fault("does not fit: " + Describe(t));
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        const Text& a = texts[i];
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const Text& b = texts[j];
            // The entries of one list take turns in one place.
            if (a.control != b.control && a.painted.adjusted(-GAP, 0, GAP, 0).intersects(b.painted))
                fault("runs into " + Describe(b) + ": " + Describe(a));
        }
        for (QWidget* other : controls) {
            if (other == a.control || other->isAncestorOf(a.control) ||
                a.control->isAncestorOf(other))
                continue;
            const QRect geometry(other->mapTo(window, QPoint(0, 0)), other->size());
            if (auto* box = qobject_cast<QGroupBox*>(other)) {
                // Inside a box's frame or outside it; never across its line.
                const QRect frame =
                    GroupBoxPart(box, QStyle::SC_GroupBoxFrame).translated(geometry.topLeft());
                if (frame.intersects(a.painted) &&
                    !frame.adjusted(2, 2, -2, -2).contains(a.painted))
                    fault("across the frame of '" + box->title() + "': " + Describe(a));
            } else if (!qobject_cast<QLabel*>(other) && geometry.intersects(a.painted)) {
                fault(QString("over %1 %2: ")
                          .arg(other->metaObject()->className(), other->objectName()) +
                      Describe(a));
            }
        }
    }
    return faults;
}

} // namespace textfit
