#pragma once

#include <QFrame>

#include <functional>

class TDataCon;

// Base of the frames shown one at a time in the main window's content area. The host calls
// AfterCreation once the frame is parented and before it is shown, BeforeDestruct just before a
// frame replaced by one of another class is destroyed, and the skin hooks around a skin change
// while the frame is current. SkinActiveChanged is never called by the host. All do nothing here.
class TCustomInfoFrame : public QFrame {
    Q_OBJECT
public:
    explicit TCustomInfoFrame(QWidget* owner = nullptr);

    virtual void AfterCreation();
    virtual void BeforeDestruct();
    virtual void AfterSkinChange();
    virtual void BeforeSkinChange();
    virtual void SkinActiveChanged();
};

// What the frame host needs of a frame class: how to make one, and whether a frame is of that
// class or a class derived from it.
struct FrameType {
    std::function<TCustomInfoFrame*(QWidget* owner)> create;
    std::function<bool(const TCustomInfoFrame* frame)> isInstance;
};

template <class T> FrameType frameType() {
    return FrameType{
        [](QWidget* owner) -> TCustomInfoFrame* { return new T(owner); },
        [](const TCustomInfoFrame* frame) { return dynamic_cast<const T*>(frame) != nullptr; }};
}

// The same for a frame that works on a data module: it gets `data` when it is made.
template <class T> FrameType frameType(TDataCon& data) {
    return FrameType{
        [&data](QWidget* owner) -> TCustomInfoFrame* { return new T(data, owner); },
        [](const TCustomInfoFrame* frame) { return dynamic_cast<const T*>(frame) != nullptr; }};
}
