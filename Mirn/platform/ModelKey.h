#pragma once

#include "platform/ModelValue.h"

#include <optional>
#include <vector>

namespace mirn::platform {

template <class T>
struct UnwrapOptional {
    using type = T;
};
template <class T>
struct UnwrapOptional<std::optional<T>> {
    using type = T;
};

// A filter over the stored properties of one model class, evaluated by the store in SQL (with every
// value bound as a parameter) and in memory for changes not saved yet. A comparison with an absent
// value is false, as in SQL; test absence with isNull().
struct PredicateNode {
    enum class Op { equal, notEqual, less, lessOrEqual, greater, greaterOrEqual, isNull, isNotNull, all, any, negate };
    Op op = Op::all;
    int property = -1;
    ModelValue value;
    std::vector<PredicateNode> operands;
};

template <class M>
class Predicate {
public:
    explicit Predicate(PredicateNode node) : node_(std::move(node)) {}
    const PredicateNode& node() const { return node_; }

    friend Predicate operator&&(const Predicate& a, const Predicate& b)
    {
        return Predicate(PredicateNode{PredicateNode::Op::all, -1, {}, {a.node_, b.node_}});
    }
    friend Predicate operator||(const Predicate& a, const Predicate& b)
    {
        return Predicate(PredicateNode{PredicateNode::Op::any, -1, {}, {a.node_, b.node_}});
    }
    friend Predicate operator!(const Predicate& a)
    {
        return Predicate(PredicateNode{PredicateNode::Op::negate, -1, {}, {a.node_}});
    }

private:
    PredicateNode node_;
};

// A stored attribute of model class M whose accessor type is T; `index` is the property's position
// in the class's schema entries. Comparisons build predicates for fetches.
template <class M, class T>
struct Key {
    using Value = typename UnwrapOptional<T>::type;
    int index;

    Predicate<M> operator==(const Value& value) const { return compare(PredicateNode::Op::equal, value); }
    Predicate<M> operator!=(const Value& value) const { return compare(PredicateNode::Op::notEqual, value); }
    Predicate<M> operator<(const Value& value) const { return compare(PredicateNode::Op::less, value); }
    Predicate<M> operator<=(const Value& value) const { return compare(PredicateNode::Op::lessOrEqual, value); }
    Predicate<M> operator>(const Value& value) const { return compare(PredicateNode::Op::greater, value); }
    Predicate<M> operator>=(const Value& value) const { return compare(PredicateNode::Op::greaterOrEqual, value); }
    Predicate<M> isNull() const { return Predicate<M>(PredicateNode{PredicateNode::Op::isNull, index, {}, {}}); }
    Predicate<M> isNotNull() const { return Predicate<M>(PredicateNode{PredicateNode::Op::isNotNull, index, {}, {}}); }

private:
    Predicate<M> compare(PredicateNode::Op op, const Value& value) const
    {
        return Predicate<M>(PredicateNode{op, index, ModelValueTraits<Value>::store(value), {}});
    }
};

// A relationship of model class M to one or many records of class D.
template <class M, class D>
struct ToOneKey {
    int index;
};
template <class M, class D>
struct ToManyKey {
    int index;
};

enum class SortOrder { forward, reverse };

template <class M>
struct SortDescriptor {
    template <class T>
    SortDescriptor(Key<M, T> key, SortOrder order = SortOrder::forward) : property(key.index), order(order)
    {
    }
    int property;
    SortOrder order;
};

// What to fetch: an optional filter, a sort order (ties keep the order in which records were
// inserted) and an optional limit.
template <class M>
struct FetchDescriptor {
    FetchDescriptor() = default;
    FetchDescriptor(Predicate<M> filter, std::vector<SortDescriptor<M>> sort = {})
        : predicate(std::move(filter)), sortBy(std::move(sort))
    {
    }

    std::optional<Predicate<M>> predicate;
    std::vector<SortDescriptor<M>> sortBy;
    std::optional<int> fetchLimit;
};

}  // namespace mirn::platform
