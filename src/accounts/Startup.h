#pragma once

class TDataCon;

class QWidget;

// The show step of start-up, run on the main thread once the data module has connected: marks
// the connection ready and shows the start-up progress window, which loads the datasets, checks
// for updates and then shows the login. Returns at once; the windows are application-modal.
void ShowStartup(TDataCon& data, QWidget* owner);
