#include "widgets/Notifier.h"

#include "data/DbError.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <utility>

namespace {

Notifier::Handler& handler() {
    static Notifier::Handler current;
    return current;
}

Notifier::QuestionHandler& questionHandler() {
    static Notifier::QuestionHandler current;
    return current;
}

bool offscreen() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

} // namespace

void Notifier::show(const QString& text, const QString& caption, MessageIcon icon) {
    const NotifierMessage message{text, caption, icon};
    // a copy, so that a handler that replaces itself while it runs stays alive to the end
    const Handler current = handler();
    if (current)
        current(message);
    else
        showMessageBox(message);
}

void Notifier::warning(const QString& text, const QString& caption) {
    show(text, caption, MessageIcon::Warning);
}

void Notifier::information(const QString& text, const QString& caption) {
    show(text, caption, MessageIcon::Information);
}

void Notifier::error(const QString& text, const QString& caption) {
    show(text, caption, MessageIcon::Error);
}

bool Notifier::ask(const QString& text, const QString& caption) {
    const NotifierMessage message{text, caption, MessageIcon::Question};
    const QuestionHandler current = questionHandler();
    return current ? current(message) : askMessageBox(message);
}

Notifier::Handler Notifier::setHandler(Handler newHandler) {
    return std::exchange(handler(), std::move(newHandler));
}

Notifier::QuestionHandler Notifier::setQuestionHandler(QuestionHandler newHandler) {
    return std::exchange(questionHandler(), std::move(newHandler));
}

void Notifier::showMessageBox(const NotifierMessage& message) {
    // Nobody can answer a modal box on the offscreen platform; waiting for it would hang a
    // test run, so the message goes to the error stream instead.
    if (offscreen()) {
        std::fprintf(stderr, "[message box] %s%s%s\n", qPrintable(message.caption),
                     message.caption.isEmpty() ? "" : ": ", qPrintable(message.text));
        return;
    }
    execMessageBox(message);
}

bool Notifier::askMessageBox(const NotifierMessage& message) {
    if (offscreen()) {
        std::fprintf(stderr, "[question, answered No] %s\n", qPrintable(message.text));
        return false;
    }
    return execMessageBox(message);
}

bool Notifier::execMessageBox(const NotifierMessage& message) {
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (message.icon) {
    case MessageIcon::Warning:
        icon = QMessageBox::Warning;
        break;
    case MessageIcon::Information:
        icon = QMessageBox::Information;
        break;
    case MessageIcon::Error:
        icon = QMessageBox::Critical;
        break;
    case MessageIcon::Question:
        icon = QMessageBox::Question;
        break;
    }
    const bool question = message.icon == MessageIcon::Question;
    QMessageBox box(icon, message.caption, message.text,
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    QApplication::activeWindow());
    if (question)
        box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

NotifierCapture::NotifierCapture() {
    previous_ = Notifier::setHandler([this](const NotifierMessage& message) {
        messages_.push_back(message);
        if (callback_)
            callback_(message);
    });
    previousQuestion_ = Notifier::setQuestionHandler([this](const NotifierMessage& message) {
        messages_.push_back(message);
        if (callback_)
            callback_(message);
        return answer_;
    });
}

NotifierCapture::~NotifierCapture() {
    Notifier::setHandler(std::move(previous_));
    Notifier::setQuestionHandler(std::move(previousQuestion_));
}

namespace {
std::function<void()>& afterUnknownCommit() {
    static std::function<void()> reload;
    return reload;
}
} // namespace

void SetAfterUnknownCommit(std::function<void()> reload) {
    afterUnknownCommit() = std::move(reload);
}

void ApplicationErrorReport(const std::exception& error) {
    // The database's refusal of a change to a closed month is refused input, not a fault: its
    // own sentence, without the server's detail lines.
    if (const auto* db = dynamic_cast<const DbError*>(&error); db && db->sqlState() == "VD001") {
        Notifier::warning(QStringLiteral("This month is closed for changes."));
        return;
    }
    // A save of a category deleted on another workstation since the list was read.
    if (const auto* db = dynamic_cast<const DbError*>(&error); db && db->sqlState() == "VD002") {
        Notifier::warning(CategoryGoneText);
        return;
    }
    // A save that waited past the lock or statement time-out: another workstation (or someone
    // with a database tool) held what it needed. Nothing of it was saved.
    if (const auto* db = dynamic_cast<const DbError*>(&error);
        db && (db->sqlState() == "55P03" || db->sqlState() == "57014")) {
        Notifier::warning(TimedOutText);
        return;
    }
    // A save whose COMMIT got no answer (the server went, or it did not hear from its standby):
    // the clerk is told to check it, and the open lists are read again, so what the window shows
    // is what the database holds now (on the promoted server after a failover).
    if (const auto* db = dynamic_cast<const DbError*>(&error);
        db && db->kind() == DbError::Kind::CommitUnknown) {
        Notifier::warning(QString::fromUtf8(db->what()));
        if (afterUnknownCommit())
            NotifyGuarded([] {
                afterUnknownCommit()();
                return true;
            });
        return;
    }
    // Row-level security and the rights of the account's role: not this account's to change.
    if (const auto* db = dynamic_cast<const DbError*>(&error); db && (db->sqlState() == "42501")) {
        Notifier::warning(NotAllowedText);
        return;
    }
    ApplicationErrorReport(QString::fromUtf8(error.what()));
}

void ApplicationErrorReport(const QString& text) {
    Notifier::error(text, QString());
}

bool NotifyGuarded(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (const std::exception& e) {
        ApplicationErrorReport(e);
    } catch (...) {
        ApplicationErrorReport(QStringLiteral("An unexpected error occurred."));
    }
    return false;
}
