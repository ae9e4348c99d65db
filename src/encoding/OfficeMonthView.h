#pragma once

class QString;

// A frame that can be turned to one office's month, as office 5 asks from its status grid. The
// status frame asks the main window for the collections frame through its ribbon button and
// turns whatever frame comes to the month through this, without knowing the frame's class.
class OfficeMonthView {
public:
    virtual ~OfficeMonthView() = default;
    // Chooses the office (by name), then the year and month where the year is one the frame
    // offers, as a user would. False when the office or the month could not be chosen.
    virtual bool showOfficeMonth(const QString& officeName, int year, int month) = 0;
};
