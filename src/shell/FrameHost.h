#pragma once

#include "widgets/CustomInfoFrames.h"

#include <QObject>

#include <functional>

// The main window's content area: one frame at a time. A new frame replaces the current one; a
// current frame of the same class (or a class derived from it) is destroyed first, without
// BeforeDestruct; one of another class stays until the new frame is shown, then gets
// BeforeDestruct and goes. When making the new frame fails, the exception goes on to the caller;
// the area is then as before the change, or empty when the old frame was already destroyed.
class FrameHost : public QObject {
    Q_OBJECT
public:
    // Frames are made with `owner` as their parent and placed in the one cell of `container`'s
    // grid layout.
    FrameHost(QWidget* owner, QWidget* container);
    ~FrameHost() override;

    void create(const FrameType& type, QObject* sender);
    // Places the current frame and runs its AfterCreation; a frame whose AfterCreation fails is
    // discarded and the old one comes back.
    void update(QObject* sender);
    void updateControls();
    // Destroys the current frame (the owner goes first while it is still whole).
    void clear();

    TCustomInfoFrame* current() const { return current_; }

    // Told once a new frame shows, before the old one goes (a fade-in), and once it is in place.
    std::function<void(TCustomInfoFrame* frame)> shown;
    std::function<void()> placed;

private:
    void discardNew();

    QWidget* owner_;
    QWidget* container_;
    TCustomInfoFrame* old_ = nullptr;
    TCustomInfoFrame* current_ = nullptr;
};
