/*
 * Derives screen-reader names from visible text. PlainAccessibleText turns label or tool-tip text
 * into plain words. ApplyAccessibleNames walks a widget tree and names label buddies and textless
 * buttons with that text. An application-wide event filter repeats the walk whenever a window or
 * info frame is shown. Names already set are never overwritten, so a repeated walk changes nothing
 * already named.
 */
#include "widgets/AccessibleNames.h"

#include "widgets/CustomInfoFrames.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QWidget>

QString PlainAccessibleText(const QString& text) {
    QString plain =
        Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    // "&&" is a real ampersand, a single "&" marks the accelerator
    plain.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    plain.remove(QLatin1Char('&'));
    plain.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    // "Name:" and "Name :" name their edit "Name"
    qsizetype end = plain.size();
    // Only one colon is cut, and only after trailing spaces; e.g. "Type : " loses its colon here
    // and simplified() then gives "Type".
    while (end > 0 && plain.at(end - 1).isSpace())
        --end;
    if (end > 0 && plain.at(end - 1) == QLatin1Char(':'))
        plain.truncate(end - 1);
    return plain.simplified();
}

void ApplyAccessibleNames(QWidget* root) {
    if (root == nullptr)
        return;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        QWidget* buddy = label->buddy();
        if (buddy != nullptr && buddy->accessibleName().isEmpty()) {
            const QString name = PlainAccessibleText(label->text());
            if (!name.isEmpty())
                buddy->setAccessibleName(name);
        }
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        // A button with visible text is read by that text, so only textless buttons get a name
        // here.
        if (!button->accessibleName().isEmpty() || !button->text().trimmed().isEmpty())
            continue;
        QString name = PlainAccessibleText(button->toolTip());
        if (name.isEmpty()) {
            // A tool button showing only its default action's icon falls back to that action's
            // text.
            if (const auto* tool = qobject_cast<QToolButton*>(button);
                tool != nullptr && tool->defaultAction() != nullptr)
                name = PlainAccessibleText(tool->defaultAction()->text());
        }
        if (!name.isEmpty())
            button->setAccessibleName(name);
    }
}

bool AccessibleNamesOnShow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Only windows and info frames start a walk, which then covers all their children; Show
        // events of other widgets are ignored.
        if (widget->isWindow() || qobject_cast<TCustomInfoFrame*>(widget) != nullptr)
            ApplyAccessibleNames(widget);
    }
    // The event is never consumed; it always passes on.
    return QObject::eventFilter(watched, event);
}

void InstallAccessibleNames() {
    QCoreApplication* app = QCoreApplication::instance();
    // The filter is parented to the application, so findChild finds it and a second call installs
    // nothing.
    if (app == nullptr || app->findChild<AccessibleNamesOnShow*>() != nullptr)
        return;
    app->installEventFilter(new AccessibleNamesOnShow(app));
}
