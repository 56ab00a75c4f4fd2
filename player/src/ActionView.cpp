#include "player/ActionView.h"

namespace Player {

void ActionView::notify(int32_t action, const fennet::EString& text) {
    observers_.notify([&](ActionObserver& observer) { observer.onAction(ActionEvent{action, text}); });
}

void ActionView::addObserver(ActionObserver* observer) { observers_.add(observer); }

void ActionView::removeObserver(ActionObserver* observer) { observers_.remove(observer); }

} // namespace Player
