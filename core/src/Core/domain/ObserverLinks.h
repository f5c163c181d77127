#pragma once

#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

// The links between a dependent value and its sources, shared by dependent
// parameters and dependent blocks.
namespace observer_links {

// Appends p unless the list already holds the same object.
template <typename T>
void add_once(std::vector<std::shared_ptr<T>>& list, std::shared_ptr<T> p) {
    for (const std::shared_ptr<T>& present : list) {
        if (present == p) {
            return;
        }
    }
    list.push_back(std::move(p));
}

// Erases the first element holding the same object as p, keeping the order.
template <typename T>
void remove_first(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& p) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == p) {
            list.erase(it);
            return;
        }
    }
}

// Calls notify on every non-empty observer, then drops the empty ones. A
// notice may add or remove observers of this very list: walk by position
// and re-read the length after every call.
template <typename T, typename Notify>
void notify_each(std::vector<std::shared_ptr<T>>& list, Notify notify) {
    if (list.empty()) {
        return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (const std::shared_ptr<T> observer = list[i]) {
            notify(*observer);
        }
    }
    std::erase(list, nullptr);
}

// Calls source->addObserver(self) on every non-empty source of the map.
template <typename Map, typename Self>
void register_with(const Map& sources, const std::shared_ptr<Self>& self) {
    if (!self) {
        return;
    }
    for (const auto& source : sources) {
        if (source.second) {
            source.second->addObserver(self);
        }
    }
}

// Calls source->removeObserver(self) on every non-empty source of the map.
template <typename Map, typename Self>
void unregister_from(const Map& sources, const std::shared_ptr<Self>& self) {
    if (!self) {
        return;
    }
    for (const auto& source : sources) {
        if (source.second) {
            source.second->removeObserver(self);
        }
    }
}

// Whether `target` is among the sources of the map or, transitively, among
// theirs; next(node) gives the source map of a node. Linking a dependent to
// such sources would make its reads recurse without end.
template <typename Node, typename Map, typename Next>
bool reaches(const Node* target, const Map& sources, Next next) {
    std::unordered_set<const Node*> visited;
    std::vector<std::shared_ptr<Node>> pending;
    for (const auto& source : sources) {
        pending.push_back(source.second);
    }
    while (!pending.empty()) {
        const std::shared_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        if (!node || !visited.insert(node.get()).second) {
            continue;
        }
        if (node.get() == target) {
            return true;
        }
        for (const auto& further : next(*node)) {
            pending.push_back(further.second);
        }
    }
    return false;
}

}  // namespace observer_links
