// kxArray: the engine's growable array of values (bytes, 32-bit values, wide characters,
// kxString and the like).
//
// The storage holds exactly Count() elements, no spare capacity, taken from the C heap; an
// empty array holds no storage at all (Data() is null). Every change of size allocates a new
// block, so pointers and references into the array are invalid after Assign, Resize, Append
// or RemoveAt. Elements are constructed, copied and destroyed properly, so owning element
// types such as kxString are safe. A value passed in may be an element of the same array.
// If the heap is exhausted the array ends up empty.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

template <class T>
class kxArray
{
public:
    kxArray() = default;
    kxArray(const kxArray& other) { CopyFrom(other); }
    kxArray(kxArray&& other) noexcept : m_data(other.m_data), m_count(other.m_count)
    {
        other.m_data = nullptr;
        other.m_count = 0;
    }
    ~kxArray() { Release(m_data, m_count); }

    kxArray& operator=(const kxArray& other)
    {
        if (this != &other)
        {
            kxArray copy(other);
            Swap(copy);
        }
        return *this;
    }
    kxArray& operator=(kxArray&& other) noexcept
    {
        if (this != &other)
        {
            Release(m_data, m_count);
            m_data = other.m_data;
            m_count = other.m_count;
            other.m_data = nullptr;
            other.m_count = 0;
        }
        return *this;
    }

    // Replaces the contents by exactly n copies of value (no storage when n is 0 or less).
    void Assign(int32_t n, const T& value)
    {
        const int32_t wanted = n > 0 ? n : 0;
        T* block = Allocate(wanted);
        const int32_t made = block ? wanted : 0;
        for (int32_t i = 0; i < made; ++i)
            new (&block[i]) T(value);
        Replace(block, made);
    }

    // Keeps the first min(Count(), n) elements and fills any further ones with value.
    void Resize(int32_t n, const T& value)
    {
        const int32_t wanted = n > 0 ? n : 0;
        if (wanted == m_count)
            return;
        T* block = Allocate(wanted);
        const int32_t made = block ? wanted : 0;
        const int32_t kept = made < m_count ? made : m_count;
        for (int32_t i = 0; i < kept; ++i)
            new (&block[i]) T(m_data[i]);
        for (int32_t i = kept; i < made; ++i)
            new (&block[i]) T(value);
        Replace(block, made);
    }

    // Adds one element at the end.
    void Append(const T& value) { Resize(m_count + 1, value); }

    // Removes the element at index (out-of-range indices are ignored); later ones move down.
    void RemoveAt(int32_t index)
    {
        if (index < 0 || index >= m_count)
            return;
        const int32_t wanted = m_count - 1;
        T* block = Allocate(wanted);
        const int32_t made = block ? wanted : 0;
        for (int32_t i = 0, j = 0; i < m_count && j < made; ++i)
            if (i != index)
                new (&block[j++]) T(m_data[i]);
        Replace(block, made);
    }

    void Clear() { Replace(nullptr, 0); }

    int32_t Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    T& operator[](int32_t i) { return m_data[i]; }
    const T& operator[](int32_t i) const { return m_data[i]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    void Swap(kxArray& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_count, other.m_count);
    }

private:
    static T* Allocate(int32_t n)
    {
        if (n <= 0)
            return nullptr;
        return static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(n)));
    }

    static void Release(T* data, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            data[i].~T();
        std::free(data);
    }

    // Installs a fully built block; the old one is destroyed only afterwards, so a value
    // that referred to an old element was still alive while the new block was filled.
    void Replace(T* block, int32_t count)
    {
        T* oldData = m_data;
        const int32_t oldCount = m_count;
        m_data = block;
        m_count = count;
        Release(oldData, oldCount);
    }

    void CopyFrom(const kxArray& other)
    {
        T* block = Allocate(other.m_count);
        if (!block)
            return;
        for (int32_t i = 0; i < other.m_count; ++i)
            new (&block[i]) T(other.m_data[i]);
        m_data = block;
        m_count = other.m_count;
    }

    T* m_data = nullptr;
    int32_t m_count = 0;
};
