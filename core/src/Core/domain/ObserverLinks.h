#pragma once

#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

// The links between a dependent value and its sources, shared by dependent
// parameters and dependent blocks.
namespace observer_links {

// Observer lists hold their dependents weakly: a dependent lives as long as
// the database that stores it, and one that nobody stores any more stops
// being notified instead of being kept alive by its sources. Each link also
// holds the dependent's address, so that a notice reaches a living dependent
// without taking a share of it: a change walks thousands of links, and the
// two atomic count changes of a share were most of a link's cost. Nothing a
// notice calls (marking values stale, passing the notice on) releases a
// dependent, and the lists themselves are never walked by two threads at
// once, so the one whose count is alive before its call stays alive through
// it.
template <typename T>
struct Link {
    Link(const std::shared_ptr<T>& p) : weak(p), object(p.get()) {}
    std::weak_ptr<T> weak;
    T* object;
};

template <typename T>
using Observers = std::vector<Link<T>>;

// Whether the link designates the object p (also once it has expired).
template <typename T>
bool same_object(const Link<T>& link, const std::shared_ptr<T>& p) {
    return !link.weak.owner_before(p) && !p.owner_before(link.weak);
}

// Adds p unless the list already holds the same object, in the slot of an
// observer that has gone when there is one: a dependent composed again at
// every rebuild would otherwise leave one more gone entry each time, and each
// keeps the memory of its object (allocated with its count) until the list
// lets it go. Slots keep their places, so a walk by position still works.
template <typename T>
void add_once(Observers<T>& list, const std::shared_ptr<T>& p) {
    Link<T>* vacant = nullptr;
    for (Link<T>& present : list) {
        if (same_object(present, p)) {
            return;
        }
        if (vacant == nullptr && present.weak.expired()) {
            vacant = &present;
        }
    }
    if (vacant != nullptr) {
        *vacant = Link<T>(p);
    } else {
        list.emplace_back(p);
    }
}

// Erases the first element holding the same object as p, keeping the order.
template <typename T>
void remove_first(Observers<T>& list, const std::shared_ptr<T>& p) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (same_object(*it, p)) {
            list.erase(it);
            return;
        }
    }
}

// Whether any observer of the list is still alive.
template <typename T>
bool any_alive(const Observers<T>& list) {
    for (const Link<T>& link : list) {
        if (!link.weak.expired()) {
            return true;
        }
    }
    return false;
}

// The observers that are still alive, empty pointers in place of the others.
template <typename T>
std::vector<std::shared_ptr<T>> lock_all(const Observers<T>& list) {
    std::vector<std::shared_ptr<T>> locked;
    locked.reserve(list.size());
    for (const Link<T>& link : list) {
        locked.push_back(link.weak.lock());
    }
    return locked;
}

// Calls f on every living observer; gone ones keep their slots. A call may
// add or remove observers of this very list: walk by position and re-read
// the length after every call. Whether the walk met an observer that had gone.
template <typename T, typename F>
bool for_each_living(const Observers<T>& list, F f) {
    bool met_gone = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].weak.expired()) {
            f(*list[i].object);
        } else {
            met_gone = true;
        }
    }
    return met_gone;
}

// Calls notify on every living observer, then drops the others. The list is
// scanned again only when the walk met one that had gone: a notice releases
// no dependent (see Link), so none goes during the walk itself.
template <typename T, typename Notify>
void notify_each(Observers<T>& list, Notify notify) {
    if (list.empty()) {
        return;
    }
    if (for_each_living(list, notify)) {
        std::erase_if(list, [](const Link<T>& link) { return link.weak.expired(); });
    }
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
