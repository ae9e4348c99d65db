/*
 * Builds the parts of the ribbon: large icon-over-text buttons, pages that line them up behind a
 * grip, small text-beside-icon panel buttons, and a fade-in. Icons are IconFont glyphs rendered at
 * the size the button shows them, 32 or 14 pixels. Buttons and grips carry object names and
 * dynamic properties ("ribbonButton", "ribbonGrip") that styles or lookups can select.
 */
#include "shell/RibbonParts.h"

#include "appearance/IconFont.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QToolButton>

namespace RibbonParts {

QToolButton* speedButton(const QString& name, const QString& caption, char32_t glyph,
                         const QColor& color) {
    // The button is made without a parent; page() adds it to its layout, which reparents it to the
    // page.
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setProperty("ribbonButton", true);
    button->setText(caption);
    button->setIcon(IconFont::icon(glyph, 32, color));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFixedSize(106, 70);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // With NoFocus, clicking the button does not take keyboard focus away from the widget that has
    // it.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QWidget* page(const QString& name, std::initializer_list<QToolButton*> buttons) {
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 3, 4, 3);
    row->setSpacing(2);
    auto* grip = new QFrame(page);
    grip->setObjectName(name + QStringLiteral("Grip"));
    grip->setProperty("ribbonGrip", true);
    // The grip is a 7-pixel-wide frame at the row's left, ahead of the buttons.
    grip->setFixedWidth(7);
    row->addWidget(grip);
    for (QToolButton* button : buttons)
        row->addWidget(button, 0, Qt::AlignVCenter);
    // The trailing stretch keeps the buttons packed to the left when the page is wider than they
    // are.
    row->addStretch(1);
    return page;
}

QToolButton* panelButton(const QString& name, const QString& text, char32_t glyph,
                         const QColor& color, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setIcon(IconFont::icon(glyph, 14, color));
    button->setIconSize(QSize(14, 14));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(23);
    return button;
}

void fadeIn(QWidget* widget, int milliseconds) {
    if (widget == nullptr)
        return;
    auto* effect = new QGraphicsOpacityEffect(widget);
    // Opacity is set to 0 before the effect is installed, so the widget does not flash fully
    // visible before the animation starts.
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);
    // The animation is a child of the widget, so it goes with it.
    auto* fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setDuration(milliseconds);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // the effect goes once the fade is over, so the widget draws as usual again
    QObject::connect(fade, &QPropertyAnimation::finished, widget,
                     [widget] { widget->setGraphicsEffect(nullptr); });
    // DeleteWhenStopped frees the animation once it ends. Replacing the effect with nullptr then
    // deletes the opacity effect too.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace RibbonParts
