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
// button. The call returns once the box has been closed. Tests replace the handler (see
// NotifierCapture) to read what would have been shown.
class Notifier {
public:
    using Handler = std::function<void(const NotifierMessage&)>;

    static void show(const QString& text, const QString& caption, MessageIcon icon);
    static void warning(const QString& text, const QString& caption = QString());
    static void information(const QString& text, const QString& caption = QString());
    static void error(const QString& text, const QString& caption = QString());

    // Installs a handler in place of the message box; an empty one restores the message box.
    // Returns the handler that was installed before.
    static Handler setHandler(Handler handler);

    // The message box itself, modal over the active window.
    static void showMessageBox(const NotifierMessage& message);

    // A Yes/No question with the question icon; true when the user answers Yes. Tests answer
    // through a question handler of their own. With no handler on the offscreen platform, where
    // nobody can answer, the answer is No.
    using QuestionHandler = std::function<bool(const NotifierMessage&)>;
    static bool ask(const QString& text, const QString& caption = QString());
    static QuestionHandler setQuestionHandler(QuestionHandler handler);
    // The question box itself, modal over the active window; No is its default button.
    static bool showQuestionBox(const NotifierMessage& message);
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
    // Runs for each message after it has been recorded, e.g. to close a window in response.
    void onMessage(std::function<void(const NotifierMessage&)> callback) {
        callback_ = std::move(callback);
    }

private:
    Notifier::Handler previous_;
    std::vector<NotifierMessage> messages_;
    std::function<void(const NotifierMessage&)> callback_;
};

// The application's default error report: the error's text in a message box with an error icon
// and an empty caption.
void ApplicationErrorReport(const std::exception& error);
void ApplicationErrorReport(const QString& text);

// Runs one delivery of an event and reports any exception that escapes it, instead of letting it
// leave the event loop; the delivery then counts as not handled.
bool NotifyGuarded(const std::function<bool()>& deliver);
