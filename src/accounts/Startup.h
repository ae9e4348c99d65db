#pragma once

#include <QString>

#include <functional>
#include <optional>

class TDataCon;

class QWidget;

// The show step of start-up, run on the main thread once the data module has connected: marks
// the connection ready and starts the start-up progress window, which checks for updates, then
// shows the login, and after a login loads the datasets. Before the login the progress window
// comes on screen only when the check takes long; the login is the first window shown. Returns
// at once; the windows are application-modal. `loginShown` runs once the login window has been
// painted for the first time (the program makes what only a logged-in user needs then).
// `updateChecked`: the outcome of the check for updates when it was made already, on the
// connecting worker (what went wrong, or empty); the login then shows without a second check.
void ShowStartup(TDataCon& data, QWidget* owner, std::function<void()> loginShown = {},
                 std::optional<QString> updateChecked = std::nullopt);

// Makes the start-up windows ahead, hidden (the progress window and the login window it hands
// over to), while the data module still connects: once connected, the login only has to show.
void PrepareStartup(TDataCon& data, QWidget* owner);
