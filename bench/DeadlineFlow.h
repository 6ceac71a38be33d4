#pragma once

// A small maximum flow (Dinic's, whole seconds) for the plan-quality benchmark's best plan under the
// daily limit: which deadlines the open hours can carry at once. Edges can be opened one at a time on
// top of the flow found so far, and the flow rolled back when an opening does not go through whole.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <queue>
#include <vector>

namespace mirn::bench {

class DeadlineFlow {
public:
    static constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max() / 4;

    explicit DeadlineFlow(int nodes) : adjacent_(static_cast<std::size_t>(nodes)) {}

    int addNode()
    {
        adjacent_.emplace_back();
        return static_cast<int>(adjacent_.size()) - 1;
    }

    // Answers the edge's index, for `setCapacity`.
    int addEdge(int from, int to, std::int64_t capacity)
    {
        const int index = static_cast<int>(edges_.size());
        edges_.push_back({to, capacity, 0});
        edges_.push_back({from, 0, 0});
        adjacent_[static_cast<std::size_t>(from)].push_back(index);
        adjacent_[static_cast<std::size_t>(to)].push_back(index + 1);
        return index;
    }

    void setCapacity(int edge, std::int64_t capacity) { edges_[static_cast<std::size_t>(edge)].capacity = capacity; }
    std::int64_t flowOn(int edge) const { return edges_[static_cast<std::size_t>(edge)].flow; }

    // Pushes as much more as fits from `source` to `sink`; answers the amount pushed.
    std::int64_t augment(int source, int sink)
    {
        std::int64_t pushed = 0;
        while (levelGraph(source, sink)) {
            next_.assign(adjacent_.size(), 0);
            while (const std::int64_t more = push(source, sink, kUnbounded))
                pushed += more;
        }
        return pushed;
    }

    // The flows as they are, to roll back to.
    std::vector<std::int64_t> flows() const
    {
        std::vector<std::int64_t> saved;
        saved.reserve(edges_.size());
        for (const Edge& edge : edges_)
            saved.push_back(edge.flow);
        return saved;
    }
    void restore(const std::vector<std::int64_t>& saved)
    {
        for (std::size_t i = 0; i < edges_.size(); ++i)
            edges_[i].flow = saved[i];
    }

private:
    struct Edge {
        int to;
        std::int64_t capacity;
        std::int64_t flow;
    };

    std::int64_t residual(int edge) const
    {
        const Edge& e = edges_[static_cast<std::size_t>(edge)];
        // A reverse edge (odd index) may give back what its forward edge carries.
        return (edge % 2 == 0) ? e.capacity - e.flow : edges_[static_cast<std::size_t>(edge - 1)].flow;
    }
    void carry(int edge, std::int64_t amount)
    {
        if (edge % 2 == 0)
            edges_[static_cast<std::size_t>(edge)].flow += amount;
        else
            edges_[static_cast<std::size_t>(edge - 1)].flow -= amount;
    }

    bool levelGraph(int source, int sink)
    {
        level_.assign(adjacent_.size(), -1);
        level_[static_cast<std::size_t>(source)] = 0;
        std::queue<int> queue;
        queue.push(source);
        while (!queue.empty()) {
            const int node = queue.front();
            queue.pop();
            for (const int edge : adjacent_[static_cast<std::size_t>(node)]) {
                const int to = edges_[static_cast<std::size_t>(edge)].to;
                if (residual(edge) > 0 && level_[static_cast<std::size_t>(to)] < 0) {
                    level_[static_cast<std::size_t>(to)] = level_[static_cast<std::size_t>(node)] + 1;
                    queue.push(to);
                }
            }
        }
        return level_[static_cast<std::size_t>(sink)] >= 0;
    }

    std::int64_t push(int node, int sink, std::int64_t limit)
    {
        if (node == sink)
            return limit;
        const auto& out = adjacent_[static_cast<std::size_t>(node)];
        for (std::size_t& i = next_[static_cast<std::size_t>(node)]; i < out.size(); ++i) {
            const int edge = out[i];
            const int to = edges_[static_cast<std::size_t>(edge)].to;
            if (level_[static_cast<std::size_t>(to)] != level_[static_cast<std::size_t>(node)] + 1 || residual(edge) <= 0)
                continue;
            if (const std::int64_t got = push(to, sink, std::min(limit, residual(edge)))) {
                carry(edge, got);
                return got;
            }
        }
        return 0;
    }

    std::vector<Edge> edges_;
    std::vector<std::vector<int>> adjacent_;
    std::vector<int> level_;
    std::vector<std::size_t> next_;
};

}  // namespace mirn::bench
