#pragma once

#include <cstring>
#include <type_traits>

// A value computed from a key, kept with the exact bits of the key it came from: it is
// recomputed whenever the key's bits change, so no reset is ever needed to keep it right.
template <typename Key, typename Value> class KeyedValue
{
    // Keys are compared by their bytes: a key type must hold no padding.
    static_assert(std::is_trivially_copyable_v<Key>, "keys are compared by their bytes");

public:
    template <typename Compute> const Value& get(const Key& key, Compute compute)
    {
        if (!valid || std::memcmp(&key, &storedKey, sizeof(Key)) != 0)
        {
            value = compute(key);
            storedKey = key;
            valid = true;
        }
        return value;
    }

    // Whether the value kept, if any, is exactly what its key computes to now.
    template <typename Compute> bool holds(Compute compute) const
    {
        if (!valid)
            return true;
        const Value fresh = compute(storedKey);
        return std::memcmp(&fresh, &value, sizeof(Value)) == 0;
    }

private:
    Key storedKey{};
    Value value{};
    bool valid = false;
};
