#include "shell/FrameHost.h"

#include "appearance/Scaling.h"

#include <QGridLayout>
#include <QToolButton>

#include <memory>
#include <utility>

FrameHost::FrameHost(QWidget* owner, QWidget* container)
    : QObject(owner), owner_(owner), container_(container) {}

FrameHost::~FrameHost() {
    clear();
}

void FrameHost::clear() {
    delete std::exchange(current_, nullptr);
}

void FrameHost::create(const FrameType& type, QObject* sender) {
    if (current_ != nullptr)
        old_ = current_;
    if (old_ != nullptr && type.isInstance(old_)) {
        // the same kind of frame is made afresh, so its data are loaded anew
        current_ = nullptr;
        delete std::exchange(old_, nullptr);
    }
    TCustomInfoFrame* frame = nullptr;
    try {
        frame = type.create(owner_);
    } catch (...) {
        // a frame of another class stays where it was; otherwise the area is left empty
        current_ = std::exchange(old_, nullptr);
        throw;
    }
    current_ = frame;
    Scaling::scaleTree(frame);
    update(sender);
}

void FrameHost::update(QObject* sender) {
    if (current_ == nullptr)
        return;
    // A ribbon button's frame stays hidden until it is ready; any other is shown as soon as it
    // is placed.
    const auto* button = qobject_cast<QToolButton*>(sender);
    const bool hideUntilReady = button != nullptr && !button->icon().isNull();
    if (hideUntilReady)
        current_->hide();
    if (current_->parentWidget() != container_) {
        current_->setParent(container_);
        static_cast<QGridLayout*>(container_->layout())->addWidget(current_, 0, 0);
    }
    if (!hideUntilReady)
        current_->show();
    try {
        updateControls();
    } catch (...) {
        discardNew();
        throw;
    }
    current_->show();
    if (shown)
        shown(current_);
    if (old_ != nullptr) {
        const std::unique_ptr<TCustomInfoFrame> old(std::exchange(old_, nullptr));
        old->BeforeDestruct();
    }
    if (placed)
        placed();
}

void FrameHost::updateControls() {
    if (current_ != nullptr)
        current_->AfterCreation();
}

void FrameHost::discardNew() {
    delete std::exchange(current_, nullptr);
    current_ = std::exchange(old_, nullptr);
}
