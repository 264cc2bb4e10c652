#include "desktop/menu_binder.h"

#include "desktop/qt_text.h"

namespace tavero::desktop {

MenuBinder::~MenuBinder() {
    for (auto& [item, id] : subscriptions_) {
        item->unsubscribe(id);
    }
}

void MenuBinder::fillMenuBar(QMenuBar& bar, window::TMenu& menu) {
    for (window::TMenuItem* item : menu.items()) {
        if (item->isSeparator()) {
            bar.addSeparator();
            continue;
        }
        QMenu* sub = bar.addMenu(qs(item->caption()));
        sub->setObjectName(qs(item->name()));
        sub->setFont(bar.font());
        addItems(*sub, item->items());
        bind(*item, sub->menuAction());
    }
}

void MenuBinder::fillMenu(QMenu& target, window::TMenu& menu) {
    addItems(target, menu.items());
}

void MenuBinder::addItems(QMenu& target, const std::vector<window::TMenuItem*>& items) {
    for (window::TMenuItem* item : items) {
        if (item->isSeparator()) {
            // Bound as well: a separator that only goes with items shown at times is hidden
            // with them.
            QAction* separator = target.addSeparator();
            separator->setObjectName(qs(item->name()));
            bind(*item, separator);
            continue;
        }
        QAction* action = nullptr;
        if (!item->items().empty()) {
            QMenu* sub = target.addMenu(qs(item->caption()));
            sub->setFont(target.font());
            addItems(*sub, item->items());
            action = sub->menuAction();
        } else {
            action = target.addAction(qs(item->caption()));
            QObject::connect(action, &QAction::triggered, this, [item] { item->userClick(); });
        }
        action->setObjectName(qs(item->name()));
        bind(*item, action);
    }
}

void MenuBinder::bind(window::TMenuItem& item, QAction* action) {
    auto apply = [&item, action] {
        action->setEnabled(item.enabled());
        action->setVisible(item.visible());
    };
    apply();
    subscriptions_.emplace_back(&item, item.subscribe(apply));
}

}  // namespace tavero::desktop
