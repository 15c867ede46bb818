#pragma once
// Values in insertion order plus an index from key to position. Not thread-safe.
#include <cstddef>
#include <map>
#include <stdexcept>
#include <vector>

namespace pictavo {

template <typename KEY, typename VALUE>
class JNVector {
public:
    // Appends under `key`; false (nothing changes) when the key is present.
    bool Add(const KEY& key, VALUE value) {
        if (index_.count(key) != 0)
            return false;
        index_.emplace(key, values_.size());
        values_.push_back(std::move(value));
        return true;
    }

    bool Contains(const KEY& key) const { return index_.count(key) != 0; }

    // The value under `key`; throws std::out_of_range when it is absent.
    const VALUE& Get(const KEY& key) const {
        const auto it = index_.find(key);
        if (it == index_.end())
            throw std::out_of_range("call JNVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key");
        return values_[it->second];
    }

    const VALUE& GetAt(std::size_t position) const { return values_.at(position); }
    std::size_t Size() const { return values_.size(); }

    // Removes the value at `position`, every key that pointed at it, and closes the gap.
    void RemoveAt(std::size_t position) {
        if (position >= values_.size())
            return;
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(position));
        for (auto it = index_.begin(); it != index_.end();) {
            if (it->second == position) {
                it = index_.erase(it);
                continue;
            }
            if (it->second > position)
                --it->second;
            ++it;
        }
    }

    // Keys in key order.
    std::vector<KEY> Keys() const {
        std::vector<KEY> keys;
        keys.reserve(index_.size());
        for (const auto& entry : index_)
            keys.push_back(entry.first);
        return keys;
    }

    void Clear() {
        values_.clear();
        index_.clear();
    }

private:
    std::vector<VALUE> values_;
    std::map<KEY, std::size_t> index_;
};

} // namespace pictavo
