#include "player/ActionView.h"

#include <algorithm>

namespace Player {

void ActionView::notify(int32_t action, const fennet::EString& text) {
    fennet::ELock guard(lock_);
    for (size_t i = 0; i < observers_.size(); ++i) observers_[i]->onAction(ActionEvent{action, text});
}

void ActionView::addObserver(ActionObserver* observer) {
    fennet::ELock guard(lock_);
    observers_.push_back(observer);
}

void ActionView::removeObserver(ActionObserver* observer) {
    fennet::ELock guard(lock_);
    std::erase(observers_, observer);
}

} // namespace Player
