#include "desktop/menu_binder.h"

#include <QSet>

#include "desktop/qt_text.h"

namespace tavero::desktop {

std::vector<QString> withMnemonics(const std::vector<std::string>& captions) {
    // Word starts first, then any letter or digit; a caption whose every letter is taken stays
    // without one. A '&' of the caption itself is doubled so that it shows as written.
    QSet<QChar> taken;
    std::vector<QString> marked;
    marked.reserve(captions.size());
    for (const std::string& caption : captions) {
        QString text = qs(caption);
        auto usable = [&](qsizetype i) {
            return text[i].isLetterOrNumber() && !taken.contains(text[i].toLower());
        };
        qsizetype chosen = -1;
        for (qsizetype i = 0; i < text.size() && chosen < 0; ++i) {
            if ((i == 0 || text[i - 1].isSpace()) && usable(i)) {
                chosen = i;
            }
        }
        for (qsizetype i = 0; i < text.size() && chosen < 0; ++i) {
            if (usable(i)) {
                chosen = i;
            }
        }
        QString result;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (i == chosen) {
                result += QLatin1Char('&');
                taken.insert(text[i].toLower());
            }
            result += text[i];
            if (text[i] == QLatin1Char('&')) {
                result += QLatin1Char('&');
            }
        }
        marked.push_back(result);
    }
    return marked;
}

namespace {

// The captions of `items` with their mnemonics, in their order; separators get an empty text.
std::vector<QString> markedCaptions(const std::vector<window::TMenuItem*>& items) {
    std::vector<std::string> captions;
    for (const window::TMenuItem* item : items) {
        captions.push_back(item->isSeparator() ? std::string() : item->caption());
    }
    return withMnemonics(captions);
}

}  // namespace

MenuBinder::~MenuBinder() {
    for (auto& [item, id] : subscriptions_) {
        item->unsubscribe(id);
    }
}

void MenuBinder::fillMenuBar(QMenuBar& bar, window::TMenu& menu) {
    const std::vector<QString> captions = markedCaptions(menu.items());
    for (std::size_t i = 0; i < menu.items().size(); ++i) {
        window::TMenuItem* item = menu.items()[i];
        if (item->isSeparator()) {
            bar.addSeparator();
            continue;
        }
        QMenu* sub = bar.addMenu(captions[i]);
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
    const std::vector<QString> captions = markedCaptions(items);
    for (std::size_t i = 0; i < items.size(); ++i) {
        window::TMenuItem* item = items[i];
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
            QMenu* sub = target.addMenu(captions[i]);
            sub->setFont(target.font());
            addItems(*sub, item->items());
            action = sub->menuAction();
        } else {
            action = target.addAction(captions[i]);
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
