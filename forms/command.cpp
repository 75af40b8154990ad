#include "command.h"

#include <algorithm>
#include <utility>

namespace forms {

void Command::Bind(MenuItem& item) {
    items_.push_back(&item);
    item.OnClick = ItemClick{this};
    item.SetEnabled(enabled_);
    item.SetChecked(choice_ >= 0 && ChoiceOf(item) == choice_);
    if (caption_) item.SetCaption(*caption_);
}

void Command::Unbind(MenuItem& item) {
    items_.erase(std::remove(items_.begin(), items_.end(), &item), items_.end());
    if (Of(item) == this) item.OnClick = nullptr;
}

Command* Command::Of(const MenuItem& item) {
    const auto* click = item.OnClick.target<ItemClick>();
    return click ? click->Target : nullptr;
}

void Command::SetEnabled(bool enabled) {
    enabled_ = enabled;
    for (MenuItem* item : items_) item->SetEnabled(enabled);
}

void Command::SetCaption(std::wstring caption) {
    caption_ = std::move(caption);
    for (MenuItem* item : items_) item->SetCaption(*caption_);
}

void Command::CheckChoice(const MenuItem& picked) { CheckChoice(ChoiceOf(picked)); }

void Command::CheckChoice(int choice) {
    choice_ = choice < 0 ? -1 : choice;
    for (MenuItem* item : items_) item->SetChecked(choice_ >= 0 && ChoiceOf(*item) == choice_);
}

int Command::ChoiceOf(const MenuItem& picked) const {
    int place = 0;
    for (const MenuItem* item : items_) {
        if (item == &picked) return place;
        if (item->Parent() == picked.Parent()) ++place;
    }
    return -1;
}

void Command::Execute() {
    if (enabled_ && !items_.empty()) Run(*items_.front());
}

void Command::Run(MenuItem& sender) {
    if (OnExecute) OnExecute(sender);
}

}  // namespace forms
