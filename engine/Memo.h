#pragma once

// Remembers the result of a pure computation for the last exact input it was given.
template <typename Key, typename Result> struct Memo
{
    Key key{};
    Result result{};
    bool valid = false;

    void set(const Key& k, const Result& r)
    {
        key = k;
        result = r;
        valid = true;
    }
};
