#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <vector>

enum class MessageIcon { Warning, Information, Error, Question };

struct NotifierMessage {
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::Information;

    bool operator==(const NotifierMessage&) const = default;
};

// Every message box of the program goes through here: a text, a caption, an icon and one OK
// button, or a Yes/No question. The call returns once the box has been closed. Tests replace the
// handlers (see NotifierCapture) to read what would have been shown.
class Notifier {
public:
    using Handler = std::function<void(const NotifierMessage&)>;
    using QuestionHandler = std::function<bool(const NotifierMessage&)>;

    static void show(const QString& text, const QString& caption, MessageIcon icon);
    static void warning(const QString& text, const QString& caption = QString());
    static void information(const QString& text, const QString& caption = QString());
    static void error(const QString& text, const QString& caption = QString());
    // A Yes/No question with a question icon; true for Yes. No is the default button, so a
    // hurried Enter changes nothing.
    static bool ask(const QString& text, const QString& caption = QString());

    // Installs a handler in place of the message box; an empty one restores the message box.
    // Returns the handler that was installed before.
    static Handler setHandler(Handler handler);
    static QuestionHandler setQuestionHandler(QuestionHandler handler);

    // The message box itself, modal over the active window. On the offscreen platform, where
    // nobody could answer it, the text goes to the error stream instead (and a question is
    // answered No).
    static void showMessageBox(const NotifierMessage& message);
    static bool askMessageBox(const NotifierMessage& message);
    // The real box on any platform; tests that need its effect on focus and activation install
    // a handler that calls this and close the box from a timer. Returns true for Yes.
    static bool execMessageBox(const NotifierMessage& message);
};

// While it lives, messages are recorded here instead of being shown; the handler that was in
// place before comes back when it goes.
class NotifierCapture {
public:
    NotifierCapture();
    ~NotifierCapture();
    NotifierCapture(const NotifierCapture&) = delete;
    NotifierCapture& operator=(const NotifierCapture&) = delete;

    const std::vector<NotifierMessage>& messages() const { return messages_; }
    void clear() { messages_.clear(); }
    // The answer given to every question (recorded among the messages); Yes unless set.
    void setAnswer(bool yes) { answer_ = yes; }
    // Runs for each message after it has been recorded, e.g. to close a window in response.
    void onMessage(std::function<void(const NotifierMessage&)> callback) {
        callback_ = std::move(callback);
    }

private:
    Notifier::Handler previous_;
    Notifier::QuestionHandler previousQuestion_;
    bool answer_ = true;
    std::vector<NotifierMessage> messages_;
    std::function<void(const NotifierMessage&)> callback_;
};

// The application's default error report: the error's text in a message box with an error icon
// and an empty caption.
// Shown when a save names a category that another workstation has deleted (SQLSTATE VD002).
inline const QString CategoryGoneText =
    QStringLiteral("This category is no longer in the office's list: it was deleted on another "
                   "workstation. Nothing was saved; please choose the category again.");

// Shown when a statement waited too long for a lock or ran past its time limit.
inline const QString TimedOutText = QStringLiteral(
    "The database waited too long for another workstation, so nothing was saved. Please try "
    "again in a moment.");
// Shown when the database refuses a change this account may not make.
inline const QString NotAllowedText =
    QStringLiteral("Your account may not make this change; nothing was saved.");

void ApplicationErrorReport(const std::exception& error);
void ApplicationErrorReport(const QString& text);
// What the error report does after it has told the clerk that a save may not have been saved
// (the program reads its open lists again); set where the program is put together.
void SetAfterUnknownCommit(std::function<void()> reload);

// Runs one delivery of an event and reports any exception that escapes it, instead of letting it
// leave the event loop; the delivery then counts as not handled.
bool NotifyGuarded(const std::function<bool()>& deliver);
