#pragma once
// An ordered list of row ids (a cursor's view) that one insert or erase changes without
// moving the whole list: the ids lie in blocks of about kBlock, with each block's start
// position. An edit moves the ids of one block and bumps the starts after it, so a
// million rows cost some two thousand word moves per edit instead of a million.
// Reading by position searches the block starts; iterators walk on within a block.
#include "platform/data/DataTypes.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

class TRowOrder
{
public:
    using value_type = TRowId;
    // Blocks are split above twice this size and merged with a neighbour below a quarter.
    static constexpr size_t kBlock = 1024;

    TRowOrder() = default;
    explicit TRowOrder(std::vector<TRowId> rows) { assign(std::move(rows)); }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    TRowId operator[](size_t pos) const
    {
        const size_t b = BlockOf(pos);
        return m_blocks[b][pos - m_starts[b]];
    }
    TRowId back() const { return m_blocks.back().back(); }

    void clear()
    {
        m_blocks.clear();
        m_starts.clear();
        m_size = 0;
    }
    void assign(std::vector<TRowId> rows)
    {
        clear();
        m_size = rows.size();
        if (rows.size() <= 2 * kBlock) {
            if (!rows.empty()) {
                m_blocks.push_back(std::move(rows));
                m_starts.push_back(0);
            }
            return;
        }
        m_blocks.reserve(rows.size() / kBlock + 1);
        m_starts.reserve(rows.size() / kBlock + 1);
        for (size_t at = 0; at < rows.size(); at += kBlock) {
            const size_t end = std::min(rows.size(), at + kBlock);
            m_starts.push_back(at);
            m_blocks.emplace_back(rows.begin() + std::ptrdiff_t(at), rows.begin() + std::ptrdiff_t(end));
        }
    }
    // All ids in order, as one list.
    std::vector<TRowId> ToVector() const
    {
        std::vector<TRowId> rows;
        rows.reserve(m_size);
        for (const auto& block : m_blocks)
            rows.insert(rows.end(), block.begin(), block.end());
        return rows;
    }

    void push_back(TRowId row) { insert(m_size, row); }
    void insert(size_t pos, TRowId row)
    {
        if (m_blocks.empty()) {
            m_blocks.emplace_back(1, row);
            m_starts.push_back(0);
            m_size = 1;
            return;
        }
        const size_t b = pos >= m_size ? m_blocks.size() - 1 : BlockOf(pos);
        auto& block = m_blocks[b];
        block.insert(block.begin() + std::ptrdiff_t(std::min(pos - m_starts[b], block.size())), row);
        for (size_t i = b + 1; i < m_starts.size(); ++i)
            ++m_starts[i];
        ++m_size;
        if (block.size() > 2 * kBlock)
            Split(b);
    }
    void erase(size_t pos)
    {
        const size_t b = BlockOf(pos);
        auto& block = m_blocks[b];
        block.erase(block.begin() + std::ptrdiff_t(pos - m_starts[b]));
        for (size_t i = b + 1; i < m_starts.size(); ++i)
            --m_starts[i];
        --m_size;
        if (block.size() < kBlock / 4)
            Merge(b);
    }
    // The id at `from` moves to stand at `to`, counted once it has left.
    void move(size_t from, size_t to)
    {
        if (from == to)
            return;
        const TRowId row = (*this)[from];
        erase(from);
        insert(to, row);
    }

    // The first position of [lo, hi) where pred turns false (pred holds, then no longer).
    template <class Pred>
    size_t PartitionPoint(size_t lo, size_t hi, Pred pred) const
    {
        hi = std::min(hi, m_size);
        if (lo >= hi)
            return lo;
        // First the block, by its first id; then within it.
        size_t bLo = BlockOf(lo), bHi = BlockOf(hi - 1);
        while (bLo < bHi) {
            const size_t mid = bLo + (bHi - bLo + 1) / 2; // a block whose first id may still hold
            if (pred(m_blocks[mid].front()))
                bLo = mid;
            else
                bHi = mid - 1;
        }
        const auto& block = m_blocks[bLo];
        const size_t start = m_starts[bLo];
        const size_t from = std::max(lo, start) - start;
        const size_t to = std::min(hi, start + block.size()) - start;
        const auto it = std::partition_point(block.begin() + std::ptrdiff_t(from), block.begin() + std::ptrdiff_t(to), pred);
        return start + size_t(it - block.begin());
    }
    template <class Pred>
    size_t PartitionPoint(Pred pred) const
    {
        return PartitionPoint(0, m_size, pred);
    }
    // The position of a row id, searched from the front (-1 when absent).
    std::ptrdiff_t Find(TRowId row) const
    {
        for (size_t b = 0; b < m_blocks.size(); ++b) {
            const auto it = std::find(m_blocks[b].begin(), m_blocks[b].end(), row);
            if (it != m_blocks[b].end())
                return std::ptrdiff_t(m_starts[b]) + (it - m_blocks[b].begin());
        }
        return -1;
    }

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TRowId;
        using difference_type = std::ptrdiff_t;
        using pointer = const TRowId*;
        using reference = const TRowId&;

        const_iterator() = default;
        const_iterator(const TRowOrder* order, size_t pos) : m_order(order) { Seek(pos); }

        reference operator*() const { return m_order->m_blocks[m_block][m_offset]; }
        TRowId operator[](difference_type n) const { return (*m_order)[size_t(difference_type(m_pos) + n)]; }
        const_iterator& operator++()
        {
            ++m_pos;
            if (++m_offset == m_order->m_blocks[m_block].size() && m_block + 1 < m_order->m_blocks.size()) {
                ++m_block;
                m_offset = 0;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        const_iterator& operator--()
        {
            --m_pos;
            if (m_offset == 0) {
                --m_block;
                m_offset = m_order->m_blocks[m_block].size() - 1;
            } else {
                --m_offset;
            }
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator old = *this;
            --*this;
            return old;
        }
        const_iterator& operator+=(difference_type n)
        {
            Seek(size_t(difference_type(m_pos) + n));
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return difference_type(a.m_pos) - difference_type(b.m_pos);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_pos == b.m_pos; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.m_pos <=> b.m_pos; }
        size_t Position() const { return m_pos; }

    private:
        void Seek(size_t pos)
        {
            m_pos = pos;
            if (m_order->m_blocks.empty()) {
                m_block = m_offset = 0;
            } else if (pos >= m_order->m_size) { // the end: past the last block's last id
                m_block = m_order->m_blocks.size() - 1;
                m_offset = m_order->m_blocks[m_block].size() + (pos - m_order->m_size);
            } else {
                m_block = m_order->BlockOf(pos);
                m_offset = pos - m_order->m_starts[m_block];
            }
        }

        const TRowOrder* m_order = nullptr;
        size_t m_pos = 0;
        size_t m_block = 0;
        size_t m_offset = 0;
    };
    using iterator = const_iterator;

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

private:
    // The block holding a position (pos < size).
    size_t BlockOf(size_t pos) const
    {
        if (m_starts.size() <= 1)
            return 0;
        return size_t(std::upper_bound(m_starts.begin(), m_starts.end(), pos) - m_starts.begin()) - 1;
    }
    void Split(size_t b)
    {
        auto& block = m_blocks[b];
        const size_t half = block.size() / 2;
        std::vector<TRowId> tail(block.begin() + std::ptrdiff_t(half), block.end());
        block.resize(half);
        m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(b + 1), std::move(tail));
        m_starts.insert(m_starts.begin() + std::ptrdiff_t(b + 1), m_starts[b] + half);
    }
    // A small (or empty) block joins a neighbour when both fit in one; an empty one goes.
    void Merge(size_t b)
    {
        if (m_blocks[b].empty()) {
            m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(b));
            m_starts.erase(m_starts.begin() + std::ptrdiff_t(b));
            return;
        }
        size_t into;
        if (b + 1 < m_blocks.size() && m_blocks[b].size() + m_blocks[b + 1].size() <= 2 * kBlock)
            into = b;
        else if (b > 0 && m_blocks[b - 1].size() + m_blocks[b].size() <= 2 * kBlock)
            into = b - 1;
        else
            return;
        auto& first = m_blocks[into];
        auto& second = m_blocks[into + 1];
        first.insert(first.end(), second.begin(), second.end());
        m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(into + 1));
        m_starts.erase(m_starts.begin() + std::ptrdiff_t(into + 1));
    }

    std::vector<std::vector<TRowId>> m_blocks; // none empty
    std::vector<size_t> m_starts;              // position of each block's first id
    size_t m_size = 0;
};
