/*
 * Keeps at most one record in memory for a stored row, found by entity and key, and collects
 * unsaved inserts, changes and deletions in three lists until a save writes them in one
 * transaction. Fetches run in SQL and, where unsaved changes concern the entity, are corrected by
 * judging the records in memory under the same rules as SQLite. A save first settles conflicts
 * over unique values, then writes, and only after the commit moves the records to their saved
 * state. A record can stay in a list after its state has moved on, so code walking the lists
 * checks the state.
 */
#include "platform/ModelContext.h"

#include "platform/Logger.h"
#include "platform/ModelContainer.h"
#include "platform/ModelStoreLayout.h"
#include "platform/SqliteConnection.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace mirn::platform {

using detail::ModelBacking;
using State = ModelBacking::State;

namespace {

// The last page of a fetch: the records not in the file yet, listed after the stored ones.
void appendUnsaved(const std::vector<std::shared_ptr<ModelBacking>>& inserted, const EntityDescription& entity,
                   std::vector<std::shared_ptr<ModelBacking>>& found)
{
    // Entities are compared by address, here and in the maps keyed by them, so an entity must be
    // named by the same description object throughout.
    for (const auto& backing : inserted) {
        if (backing->entity == &entity && backing->state == State::inserted)
            found.push_back(backing);
    }
}

const Logger& modelContextLog()
{
    static const Logger logger(QStringLiteral("Store"));
    return logger;
}

// Text order by code point, which is SQLite's binary order of UTF-8.
int compareText(const QString& a, const QString& b)
{
    // Walks UTF-16 units and decides at the first that differs.
    const qsizetype length = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        // Surrogates stand for code points above U+FFFF but are numbered below 0xE000, so they are
        // moved to the top. U+FF5E gives 0xF75E, while U+1F600 begins with 0xD83D and gives
        // 0xF83D, so it sorts later, as in UTF-8.
        auto fix = [](char16_t c) -> int { return c >= 0xD800 ? (c >= 0xE000 ? c - 0x800 : c + 0x2000) : c; };
        return fix(x) < fix(y) ? -1 : 1;
    }
    // With a common beginning the shorter text comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The rank of a value's kind in SQLite's order: NULL, numbers, text.
int kindRank(const ModelValue& value)
{
    if (std::holds_alternative<std::monostate>(value))
        return 0;
    // A list of keys ranks as text because it is stored as JSON text.
    if (std::holds_alternative<QString>(value) || std::holds_alternative<std::vector<qint64>>(value))
        return 2;
    return 1;
}

// Negative, zero or positive as a sorts before, with or after b. It has to agree with SQLite's own
// order, since fetchBackings uses it to re-sort what SQL returned.
int orderValues(const ModelValue& a, const ModelValue& b)
{
    const int rankA = kindRank(a);
    const int rankB = kindRank(b);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    if (rankA == 0)
        return 0;
    // Two integers are compared as integers, because a double cannot tell 9007199254740993 from
    // 9007199254740992. Other pairs are compared as doubles, a Boolean counting as 0 or 1.
    if (rankA == 1) {
        const auto* integerA = std::get_if<qint64>(&a);
        const auto* integerB = std::get_if<qint64>(&b);
        if (integerA && integerB)
            return *integerA == *integerB ? 0 : (*integerA < *integerB ? -1 : 1);
        const double x = ModelValueTraits<double>::load(std::holds_alternative<bool>(a) ? ModelValue(qint64(std::get<bool>(a))) : a);
        const double y = ModelValueTraits<double>::load(std::holds_alternative<bool>(b) ? ModelValue(qint64(std::get<bool>(b))) : b);
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    // Lists are compared by their JSON text, as the file compares them, not by number: [10] sorts
    // before [9] because the character 1 precedes 9.
    auto text = [](const ModelValue& value) {
        if (const auto* keys = std::get_if<std::vector<qint64>>(&value))
            return detail::encodeJsonText(ModelCoding<std::vector<qint64>>::encode(*keys));
        return std::get<QString>(value);
    };
    return compareText(text(a), text(b));
}

// Three-valued, as SQL: none when a compared value is absent.
std::optional<bool> evaluate(const PredicateNode& node, const detail::ModelValues& values)
{
    using Op = PredicateNode::Op;
    // The null tests are answered first, since they give true or false even for an absent value.
    switch (node.op) {
    case Op::isNull:
        return std::holds_alternative<std::monostate>(values.at(static_cast<std::size_t>(node.property)));
    case Op::isNotNull:
        return !std::holds_alternative<std::monostate>(values.at(static_cast<std::size_t>(node.property)));
    case Op::all: {
        bool unknown = false;
        for (const PredicateNode& operand : node.operands) {
            const auto result = evaluate(operand, values);
            // Comparing an empty optional with false gives false, so an unknown operand does not
            // end the loop. One false operand settles the result even after an unknown one.
            if (result == false)
                return false;
            unknown = unknown || !result;
        }
        return unknown ? std::nullopt : std::optional<bool>(true);
    }
    // The mirror of the case above: one true operand settles it, otherwise an unknown one leaves
    // the result unknown. With no operands this gives false and the conjunction true, matching the
    // 0 and 1 that sqlFor writes.
    case Op::any: {
        bool unknown = false;
        for (const PredicateNode& operand : node.operands) {
            const auto result = evaluate(operand, values);
            if (result == true)
                return true;
            unknown = unknown || !result;
        }
        return unknown ? std::nullopt : std::optional<bool>(false);
    }
    // The negation of unknown stays unknown, so a record without a value matches neither a
    // comparison nor its negation.
    case Op::negate: {
        const auto result = evaluate(node.operands.at(0), values);
        return result ? std::optional<bool>(!*result) : std::nullopt;
    }
    default:
        break;
    }
    const ModelValue& value = values.at(static_cast<std::size_t>(node.property));
    if (std::holds_alternative<std::monostate>(value) || std::holds_alternative<std::monostate>(node.value))
        return std::nullopt;
    const int order = orderValues(value, node.value);
    switch (node.op) {
    case Op::equal:
        return order == 0;
    case Op::notEqual:
        return order != 0;
    case Op::less:
        return order < 0;
    case Op::lessOrEqual:
        return order <= 0;
    case Op::greater:
        return order > 0;
    case Op::greaterOrEqual:
        return order >= 0;
    default:
        return std::nullopt;
    }
}

// Builds the condition and appends its values to parameters in the order of the question marks, so
// the caller can bind them from left to right. For columns a and b, a = 5 together with b being
// absent gives (a = ? AND b IS NULL) and the one parameter 5.
QString sqlFor(const PredicateNode& node, const StoredEntity& stored, std::vector<ModelValue>& parameters)
{
    using Op = PredicateNode::Op;
    // Operands are visited in order, which keeps the parameters in step with the text. An empty
    // group becomes the given constant, as empty parentheses are not valid SQL.
    auto join = [&](const QString& separator, const QString& empty) {
        if (node.operands.empty())
            return empty;
        QStringList parts;
        for (const PredicateNode& operand : node.operands)
            parts.append(sqlFor(operand, stored, parameters));
        return QLatin1Char('(') + parts.join(separator) + QLatin1Char(')');
    };
    switch (node.op) {
    case Op::all:
        return join(QStringLiteral(" AND "), QStringLiteral("1"));
    case Op::any:
        return join(QStringLiteral(" OR "), QStringLiteral("0"));
    case Op::negate:
        return QStringLiteral("NOT (") + sqlFor(node.operands.at(0), stored, parameters) + QLatin1Char(')');
    default:
        break;
    }
    const QString& column = stored.columns.at(static_cast<std::size_t>(node.property));
    if (node.op == Op::isNull)
        return column + QStringLiteral(" IS NULL");
    if (node.op == Op::isNotNull)
        return column + QStringLiteral(" IS NOT NULL");
    // No parameter is appended here, as the text has no question mark for one.
    if (std::holds_alternative<std::monostate>(node.value))
        return QStringLiteral("NULL");  // a comparison with no value is never true
    // Indexed by the operation's enum value, so the six comparisons must be the first enumerators,
    // in this order. The other operations have all returned by now.
    static const char* const operators[] = {" = ?", " <> ?", " < ?", " <= ?", " > ?", " >= ?"};
    parameters.push_back(node.value);
    return column + QLatin1String(operators[static_cast<int>(node.op)]);
}

// Used for written columns and for predicate parameters alike, so a list or a Boolean in a
// condition has the same form as the stored one it is compared with.
void bindValue(SqliteStatement& statement, int index, const ModelValue& value)
{
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                statement.bindNull(index);
            else if constexpr (std::is_same_v<V, bool>)
                statement.bind(index, qint64(v ? 1 : 0));
            else if constexpr (std::is_same_v<V, std::vector<qint64>>)
                statement.bind(index, detail::encodeJsonText(ModelCoding<std::vector<qint64>>::encode(v)));
            else
                statement.bind(index, v);
        },
        value);
}

// The pages a bulk read or write went through stay in the connection's cache, though their records
// are all in memory by then: ten thousand records kept megabytes of them. The file is read again on demand.
void releasePagesAfterBulk(SqliteConnection& connection, std::size_t rows)
{
    // Below this many rows the cached pages are left alone, so small fetches and saves do not
    // empty the cache each time.
    constexpr std::size_t kBulkRows = 256;
    if (rows < kBulkRows)
        return;
    try {
        connection.execute(QStringLiteral("PRAGMA shrink_memory"));
    } catch (const StoreError&) {
        // The pages stay cached; nothing depends on it.
    }
}

void erase(std::vector<std::shared_ptr<ModelBacking>>& list, const std::shared_ptr<ModelBacking>& backing)
{
    std::erase(list, backing);
}

}  // namespace

// The index of the value's kind goes into the hash beside the value, since values of different
// kinds, such as an absent one and zero, can hash alike on their own.
std::size_t ModelContext::ClaimKeyHash::operator()(const ClaimKey& key) const noexcept
{
    const std::size_t value = std::visit(
        [](const auto& v) -> std::size_t {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return 0;
            else if constexpr (std::is_same_v<V, QString>)
                return qHash(v);
            else if constexpr (std::is_same_v<V, std::vector<qint64>>)
                return qHashRange(v.begin(), v.end());
            else
                return std::hash<V>()(v);
        },
        key.value);
    return qHashMulti(0, key.entity, key.property, value, key.value.index());
}

ModelContext::ModelContext(ModelContainer& container) : container_(container) {}

// Models held elsewhere can outlive the context; detaching clears their pointer to it.
ModelContext::~ModelContext()
{
    detachAll();
}

void ModelContext::ensureOpen() const
{
    if (container_.isClosed())
        throw StoreError(QStringLiteral("the store is closed"));
}

const StoredEntity& ModelContext::stored(const EntityDescription& entity) const
{
    return container_.stored(entity);
}

// Creates an empty entry on first use, so asking for an entity's rows does not mean that they were
// read.
ModelContext::Rows& ModelContext::rows(const EntityDescription& entity)
{
    return rows_[&entity];
}

// Answers from memory where a unique value decides the result, otherwise from SQL. When unsaved
// changes concern the entity, the result is then corrected: rows with unsaved changes or deletions
// are left out of what the file returned, and unsaved records are judged by their present values,
// sorted in and cut to the limit.
std::vector<std::shared_ptr<ModelBacking>> ModelContext::fetchBackings(const EntityDescription& entity,
                                                                       const PredicateNode* predicate,
                                                                       const std::vector<std::pair<int, bool>>& sort,
                                                                       std::optional<int> limit)
{
    ensureOpen();
    const StoredEntity& table = stored(entity);
    auto concerns = [&entity](const std::shared_ptr<ModelBacking>& backing) { return backing->entity == &entity; };
    // Only unsaved records of this entity matter; changes to others leave the file's answer for
    // this one valid.
    const bool pending = std::any_of(inserted_.begin(), inserted_.end(), concerns)
        || std::any_of(changed_.begin(), changed_.end(), concerns)
        || std::any_of(deleted_.begin(), deleted_.end(), concerns);

    // An equality on a unique attribute the file enforces, with nothing unsaved: a record in memory
    // that holds the value is the only one in the file.
    if (!pending && predicate && predicate->op == PredicateNode::Op::equal && (!limit || *limit > 0)
        && table.uniqueEnforced.at(static_cast<std::size_t>(predicate->property))) {
        // A hit answers without a read. A miss proves nothing, as the row may not have been loaded
        // yet, so the file is asked.
        auto known = savedUniques_.find(ClaimKey{&entity, predicate->property, predicate->value});
        if (known != savedUniques_.end())
            return {known->second};
    }

    std::vector<std::shared_ptr<ModelBacking>> found;
    std::size_t read = 0;
    // An entity can have no table in the file; then only unsaved records can be found.
    if (table.hasTable) {
        // The clauses after the column list; with the entity they identify the statement.
        QString clauses;
        std::vector<ModelValue> parameters;
        if (predicate)
            clauses += QStringLiteral(" WHERE ") + sqlFor(*predicate, table, parameters);
        // The key comes last as the tie-breaker, which makes the order complete and keeps the
        // clause valid when no sort is given.
        clauses += QStringLiteral(" ORDER BY ");
        for (const auto& [property, ascending] : sort)
            clauses += table.columns.at(static_cast<std::size_t>(property)) + (ascending ? QStringLiteral(" ASC, ") : QStringLiteral(" DESC, "));
        clauses += QStringLiteral("\"pk\"");
        // With unsaved changes the limit has to wait until they are merged: if one of the first
        // ten rows is deleted but unsaved, LIMIT 10 would yield nine records although an eleventh
        // row exists.
        const bool limitInSql = limit && !pending;
        if (limitInSql)
            clauses += QStringLiteral(" LIMIT ?");

        SqliteStatement statement = container_.connection_->prepare(
            entity.name() + clauses, [&] { return table.selectSql + clauses; });
        int bindIndex = 1;
        for (const ModelValue& parameter : parameters)
            bindValue(statement, bindIndex++, parameter);
        // SQLite takes a negative LIMIT as no limit, so it is raised to 0 here.
        if (limitInSql)
            statement.bind(bindIndex, qint64(std::max(0, *limit)));

        Rows& known = rows(entity);
        // Nothing read is left out: after this loop every row of the table is in memory.
        bool whole = !predicate && !limitInSql;
        // A whole table lets holderOf look up unique values in memory instead of in the file. That
        // needs equality in memory to mean what it means in SQL: SQLite finds 1 equal to 1.0,
        // while the lookup by kind and value does not, so the unique attributes have to be text.
        for (int index : entity.uniqueProperties()) {
            whole = whole && table.uniqueEnforced.at(static_cast<std::size_t>(index))
                && entity.property(index).type == AttributeType::text;
        }
        while (statement.step()) {
            ++read;
            const qint64 key = statement.columnInt64(0);
            // A row already in memory is not read again. Callers keep getting the same record, and
            // its unsaved values are not overwritten.
            auto existing = known.byKey.find(key);
            if (existing == known.byKey.end()) {
                found.push_back(adopt(table, statement, known));
                continue;
            }
            const auto& backing = existing->second;
            // Deleted rows are gone; changed ones are judged by their unsaved values below.
            if (backing->state != State::stored || backing->savedValues)
                continue;
            found.push_back(backing);
        }
        // Once set, this stays set through later partial fetches; forgetWholeTables takes it back.
        known.whole = known.whole || whole;
    }
    releasePagesAfterBulk(*container_.connection_, read);
    // With nothing pending, the order and limit of the SQL stand as they are.
    if (!pending)
        return found;

    // Adds an unsaved record if its present values match. A record changed from open to done is
    // skipped above in a fetch for open, though its row still matches, and is added here in a
    // fetch for done.
    auto consider = [&](const std::shared_ptr<ModelBacking>& backing) {
        if (backing->entity != &entity || (backing->state != State::inserted && backing->state != State::stored))
            return;
        // An unknown result counts as no match, as in a WHERE clause.
        if (predicate && evaluate(*predicate, backing->values) != true)
            return;
        found.push_back(backing);
    };
    for (const auto& backing : inserted_)
        consider(backing);
    for (const auto& backing : changed_)
        consider(backing);
    // The same order as the ORDER BY above, key included, so a fetch lists records alike with and
    // without unsaved changes.
    std::stable_sort(found.begin(), found.end(), [&sort](const auto& a, const auto& b) {
        for (const auto& [property, ascending] : sort) {
            const int order = orderValues(a->values.at(static_cast<std::size_t>(property)),
                                          b->values.at(static_cast<std::size_t>(property)));
            if (order != 0)
                return ascending ? order < 0 : order > 0;
        }
        return a->identifier.primaryKey < b->identifier.primaryKey;
    });
    if (limit && found.size() > static_cast<std::size_t>(std::max(0, *limit)))
        found.resize(static_cast<std::size_t>(std::max(0, *limit)));
    return found;
}

// Pages through the table by key: after is the key the previous page ended on, and next is set
// when the page was full. Callers must go by next and not by the number of records, since rows
// deleted but not saved take up room in a page without being listed. Unsaved inserts follow on the
// last page, which can therefore exceed the limit.
std::vector<std::shared_ptr<ModelBacking>> ModelContext::fetchPageBackings(const EntityDescription& entity,
                                                                           std::optional<qint64> after, int limit,
                                                                           std::optional<qint64>& next)
{
    ensureOpen();
    next.reset();
    const StoredEntity& table = stored(entity);
    // At least one row a page, or the paging would never move on.
    const int pageSize = std::max(1, limit);
    std::vector<std::shared_ptr<ModelBacking>> found;
    std::size_t read = 0;
    if (table.hasTable) {
        Rows& known = rows(entity);
        // Read before the rows, so that a commit by another connection during the read shows later.
        const qint64 version = dataVersion();
        // The table can be listed from memory as long as no other connection has committed since
        // the listing it rests on began.
        if (known.whole && known.listedAt == version) {
            found = listedPage(known, after, pageSize, next);
            if (next)
                return found;
            appendUnsaved(inserted_, entity, found);
            return found;
        }
        SqliteStatement statement = container_.connection_->prepare(entity.name() + QStringLiteral(" page"), [&] {
            return table.selectSql + QStringLiteral(" WHERE \"pk\" > ? ORDER BY \"pk\" LIMIT ?");
        });
        statement.bind(1, after.value_or(std::numeric_limits<qint64>::min()));
        statement.bind(2, qint64(pageSize));
        // Only a read that went page by page from the first row can leave the table read whole.
        const bool continuous = !after || known.pagedThrough == after;
        // A first page starts the bookkeeping anew. The version noted here is the one from before
        // the first row was read, so a commit by another connection between two pages makes the
        // finished listing count as outdated.
        if (!after) {
            known.pagedFrom = version;
            known.pagedRows = 0;
        }
        qint64 lastRow = 0;
        while (statement.step()) {
            ++read;
            const qint64 key = statement.columnInt64(0);
            // Taken from rows that are not listed too, so that the next page starts after them.
            lastRow = key;
            auto existing = known.byKey.find(key);
            if (existing == known.byKey.end()) {
                found.push_back(adopt(table, statement, known));
                continue;
            }
            // Without a predicate a changed record is listed as it stands; a deleted one is gone.
            if (existing->second->state == State::stored)
                found.push_back(existing->second);
        }
        // A page that does not continue the previous one breaks the count, which then cannot vouch
        // for the whole table.
        known.pagedRows = continuous ? known.pagedRows + read : 0;
        // A full page may have more behind it. A table of 100 rows read by 50 gives two full pages
        // and then an empty one, which carries the unsaved inserts.
        if (read == static_cast<std::size_t>(pageSize)) {
            next = lastRow;
            // The next page continues the run only if it asks for rows after exactly this key.
            // After a page ending at 50, a request after 70 would leave rows unread.
            known.pagedThrough = continuous ? std::optional<qint64>(lastRow) : std::nullopt;
        } else {
            // A short page is the end of the table. It is read whole if the run began at the first
            // row and the unique attributes can be compared in memory, as in fetchBackings.
            bool whole = continuous;
            for (int index : entity.uniqueProperties()) {
                whole = whole && table.uniqueEnforced.at(static_cast<std::size_t>(index))
                    && entity.property(index).type == AttributeType::text;
            }
            known.whole = known.whole || whole;
            // Every row read is in `byKey` now; with as many rows there as were read, `byKey` holds no
            // row the file lost meanwhile either.
            const auto inFile = static_cast<std::size_t>(std::count_if(
                known.byKey.begin(), known.byKey.end(), [](const auto& entry) { return entry.second->hasRow; }));
            // If 120 rows were read while 121 records in memory have a row, one of them is no
            // longer in the file; listing from memory would still show it, so listedAt stays empty
            // and the next listing reads the file.
            known.listedAt = continuous && known.whole && inFile == known.pagedRows ? known.pagedFrom : std::nullopt;
            // The run is over; a later one has to begin at the first row again.
            known.pagedThrough.reset();
            known.pagedFrom.reset();
        }
    }
    releasePagesAfterBulk(*container_.connection_, read);
    if (next)
        return found;
    appendUnsaved(inserted_, entity, found);
    return found;
}

// SQLite changes this number when another connection commits, not for commits of this one. The
// context's own saves therefore leave a listing valid, which holds because save keeps byKey and
// hasRow in step with the file. Without a result row it gives -1.
qint64 ModelContext::dataVersion() const
{
    SqliteStatement statement =
        container_.connection_->prepare(QStringLiteral("data version"), [] { return QStringLiteral("PRAGMA data_version"); });
    return statement.step() ? statement.columnInt64(0) : -1;
}

// Does from memory what the page statement does in the file, relying on byKey being ordered by
// key. The caller must have made sure that byKey holds all the rows.
std::vector<std::shared_ptr<ModelBacking>> ModelContext::listedPage(const Rows& known, std::optional<qint64> after, int pageSize,
                                                                    std::optional<qint64>& next) const
{
    // The file's rows are the ones with a row, deleted but unsaved ones too: the pages end where the
    // file's own would, and list the records the file's pages would list. Records not in the file yet
    // (inserted, unsaved) are passed over.
    const auto size = static_cast<std::size_t>(pageSize);
    std::vector<std::shared_ptr<ModelBacking>> found;
    std::size_t rowsTaken = 0;
    qint64 lastRow = 0;
    for (auto entry = after ? known.byKey.upper_bound(*after) : known.byKey.begin(); entry != known.byKey.end() && rowsTaken < size;
         ++entry) {
        if (!entry->second->hasRow)
            continue;
        // A row deleted but not saved is counted without being listed. With rows 1 to 4, row 2
        // deleted and a page size of 3, the page lists 1 and 3, and next is 3.
        ++rowsTaken;
        lastRow = entry->first;
        if (entry->second->state == State::stored)
            found.push_back(entry->second);
    }
    if (rowsTaken == size)
        next = lastRow;
    return found;
}

// Builds a record from the current row of a select that yields the key in column 0 and property i
// in column i + 1. The record is not registered here; adopt does that.
std::shared_ptr<ModelBacking> ModelContext::materialize(const StoredEntity& table, SqliteStatement& row)
{
    const EntityDescription& entity = *table.entity;
    auto backing = std::make_shared<ModelBacking>();
    backing->entity = &entity;
    backing->identifier = PersistentIdentifier{container_.storeIdentifier(), entity.name(), row.columnInt64(0)};
    backing->context = this;
    backing->state = State::stored;
    backing->hasRow = true;
    const auto& properties = entity.properties();
    backing->values.reserve(properties.size());
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const PropertyDescription& property = properties[i];
        const int column = static_cast<int>(i) + 1;
        // Only a property that must have a value takes its default. For an optional one, NULL is a
        // value of its own and stays absent.
        if (row.isNull(column)) {
            // Nothing stored: the declared default, or no value.
            backing->values.push_back(property.hasDefaultValue() && !property.isOptional
                                          ? coerce(property.defaultValue(), property.type)
                                          : emptyValue(property.type, property.isOptional));
            continue;
        }
        switch (property.type) {
        case AttributeType::text:
        case AttributeType::uuid:
        case AttributeType::coded:
            backing->values.emplace_back(row.columnText(column));
            break;
        case AttributeType::integer:
        case AttributeType::toOne:
            backing->values.emplace_back(row.columnInt64(column));
            break;
        case AttributeType::real:
        case AttributeType::date:
            backing->values.emplace_back(row.columnDouble(column));
            break;
        case AttributeType::boolean:
            backing->values.emplace_back(row.columnInt64(column) != 0);
            break;
        // Text that does not decode to a list of keys reads as an empty list, so one bad column
        // does not fail the whole fetch.
        case AttributeType::toMany: {
            const QString text = row.columnText(column);
            const auto json = detail::decodeJsonText(text);
            auto keys = json ? ModelCoding<std::vector<qint64>>::decode(*json) : std::nullopt;
            if (json && !keys)
                detail::logUndecodable(text);
            backing->values.emplace_back(keys.value_or(std::vector<qint64>()));
            break;
        }
        }
    }
    backing->values.squeeze();
    return backing;
}

// Finds the record for a key in memory or loads it. The result is null for a missing row and also
// for a deleted record, even while its row is still in the file, so a relationship does not lead
// to it.
std::shared_ptr<ModelBacking> ModelContext::backingFor(const EntityDescription& entity, qint64 key)
{
    Rows& known = rows(entity);
    auto existing = known.byKey.find(key);
    if (existing != known.byKey.end()) {
        const State state = existing->second->state;
        return state == State::deleted || state == State::removed ? nullptr : existing->second;
    }
    // Keys given out by allocateKey start at 1, so no row is looked for at 0 or below. A closed
    // store gives null here instead of throwing.
    if (key <= 0 || container_.isClosed())
        return nullptr;
    const StoredEntity& table = stored(entity);
    if (!table.hasTable)
        return nullptr;
    SqliteStatement statement = container_.connection_->prepare(table.byKeySql);
    statement.bind(1, key);
    if (!statement.step())
        return nullptr;
    return adopt(table, statement, known);
}

// Loads a row as a record and registers it. The caller must have found the key missing from byKey:
// emplace keeps an existing entry, and the row would then have two records.
std::shared_ptr<ModelBacking> ModelContext::adopt(const StoredEntity& table, SqliteStatement& row, Rows& known)
{
    auto backing = materialize(table, row);
    known.byKey.emplace(backing->identifier.primaryKey, backing);
    rememberSavedUniques(backing, backing->values);
    return backing;
}

// The values passed must be the ones in the file, not unsaved ones, as fetchBackings and holderOf
// take this map for the file's state. Absent values are left out, since several records may lack
// one.
void ModelContext::rememberSavedUniques(const std::shared_ptr<ModelBacking>& backing, const detail::ModelValues& values)
{
    for (int index : backing->entity->uniqueProperties()) {
        const ModelValue& value = values[static_cast<std::size_t>(index)];
        if (!std::holds_alternative<std::monostate>(value))
            savedUniques_[ClaimKey{backing->entity, index, value}] = backing;
    }
}

// Takes the saved values the record was entered under. An entry that another record has taken over
// by now is left in place.
void ModelContext::forgetSavedUniques(const ModelBacking& backing, const detail::ModelValues& values)
{
    for (int index : backing.entity->uniqueProperties()) {
        auto known = savedUniques_.find(ClaimKey{backing.entity, index, values[static_cast<std::size_t>(index)]});
        if (known != savedUniques_.end() && known->second.get() == &backing)
            savedUniques_.erase(known);
    }
}

// The highest key is read from the file once and counted on in memory from there; a negative
// lastKey means that it has not been read. With 12 the highest key in the table and 15 in
// sqlite_sequence, the next key is 16.
qint64 ModelContext::allocateKey(const EntityDescription& entity)
{
    Rows& known = rows(entity);
    if (known.lastKey < 0) {
        qint64 last = 0;
        const StoredEntity& table = stored(entity);
        if (table.hasTable) {
            last = container_.connection_->queryInteger(QStringLiteral("SELECT max(\"pk\") FROM %1").arg(table.table));
            // Keys of deleted rows are never handed out again, so a stale reference cannot come back to life.
            SqliteStatement statement =
                container_.connection_->prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
            statement.bind(1, entity.name());
            if (statement.step())
                last = std::max(last, statement.columnInt64(0));
        }
        known.lastKey = last;
    }
    return ++known.lastKey;
}

// Brings a new model into the context together with the new models reachable from it, and gives
// them their lasting keys. Inserting a model that is already here does nothing; nothing reaches
// the file before a save.
void ModelContext::insertBacking(const std::shared_ptr<ModelBacking>& backing)
{
    ensureOpen();
    if (backing->context == this)
        return;
    if (backing->context)
        throw StoreError(QStringLiteral("the model belongs to another store"));
    stored(*backing->entity);

    // The new model and every new model related to it.
    std::vector<std::shared_ptr<ModelBacking>> group{backing};
    // Goes by index because the group grows during the loop, which would invalidate iterators.
    // Models that already have a context are not taken in.
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (!group[i]->ties)
            continue;
        for (const auto& other : group[i]->ties->retained) {
            stored(*other->entity);
            if (!other->context && std::find(group.begin(), group.end(), other) == group.end())
                group.push_back(other);
        }
    }
    // From temporary to lasting key. One map serves all entities of the group, so a temporary key
    // must not occur twice, not even in different entities.
    std::unordered_map<qint64, qint64> keys;
    for (const auto& member : group) {
        const qint64 key = allocateKey(*member->entity);
        keys.emplace(member->identifier.primaryKey, key);
        member->identifier = PersistentIdentifier{container_.storeIdentifier(), member->entity->name(), key};
        member->context = this;
        member->state = State::inserted;
        member->hasRow = false;
        member->savedValues.reset();
        rows(*member->entity).byKey[key] = member;
        inserted_.push_back(member);
    }
    // Relationships among the group named each other by temporary keys.
    auto renamed = [&keys](qint64 key) {
        auto found = keys.find(key);
        // A key outside the group already belongs to a record in the store and stays as it is.
        return found == keys.end() ? key : found->second;
    };
    // A second pass, because a member can refer to one that stands later in the group and had no
    // lasting key yet in the first.
    for (const auto& member : group) {
        for (int index : member->entity->relationships()) {
            ModelValue& value = member->values.mutableAt(static_cast<std::size_t>(index));
            if (auto* key = std::get_if<qint64>(&value))
                *key = renamed(*key);
            else if (auto* list = std::get_if<std::vector<qint64>>(&value))
                std::transform(list->begin(), list->end(), list->begin(), renamed);
        }
        // The references kept related new models alive until now; from here on byKey and inserted_
        // hold them.
        if (member->ties)
            member->ties->retained.clear();
    }
}

void ModelContext::remove(const PersistentModel& model)
{
    ensureOpen();
    const auto& backing = PersistentModel::backingOf(model);
    if (backing->context != this)
        throw StoreError(QStringLiteral("the model to delete is not in this store"));
    removeBacking(backing);
}

// Marks the record deleted and follows its relationships: a cascade deletes the related records
// too, otherwise their references back to this one are taken out. The row goes with the next save.
void ModelContext::removeBacking(const std::shared_ptr<ModelBacking>& backing)
{
    // This also ends the recursion when cascades lead back to a record already being deleted,
    // which is why the state is set before the relationships are followed.
    if (backing->state == State::deleted || backing->state == State::removed || backing->context != this)
        return;
    // A record that was never saved moves to deleted_ as well. Having no row, it is skipped when
    // writing, but a rollback still finds it there.
    if (backing->state == State::inserted)
        erase(inserted_, backing);
    backing->state = State::deleted;
    deleted_.push_back(backing);

    const EntityDescription& entity = *backing->entity;
    for (int index : entity.relationships()) {
        const PropertyDescription& property = entity.property(index);
        const auto destinations = detail::related(backing, index);
        if (property.deleteRule == DeleteRule::cascade) {
            for (const auto& destination : destinations)
                removeBacking(destination);
            continue;
        }
        const int inverse = entity.inverseIndex(index);
        if (inverse < 0)
            continue;
        const qint64 key = backing->identifier.primaryKey;
        for (const auto& destination : destinations) {
            // Edits a copy and hands it to writeValue. For key 7, an inverse list of 3, 7, 9
            // becomes 3, 9; a single reference is cleared only if it names this record.
            ModelValue value = destination->values.at(static_cast<std::size_t>(inverse));
            if (auto* single = std::get_if<qint64>(&value)) {
                if (*single == key)
                    value = ModelValue();
            } else if (auto* list = std::get_if<std::vector<qint64>>(&value)) {
                std::erase(*list, key);
            }
            detail::writeValue(destination, inverse, std::move(value));
        }
    }
}

// The flag keeps a record from being listed twice without a search. It stays set when the record
// is deleted afterwards, so changed_ can contain deleted records until the save or rollback.
void ModelContext::noteChanged(const std::shared_ptr<ModelBacking>& backing)
{
    if (backing->listedAsChanged)
        return;
    backing->listedAsChanged = true;
    changed_.push_back(backing);
}

bool ModelContext::hasChanges() const
{
    return !inserted_.empty() || !changed_.empty() || !deleted_.empty();
}

// Finds the record that will hold this unique value once the save is done, leaving out the one
// that asks. Unsaved claims are looked at first, then the saved rows, where a record that is
// deleted or is giving the value up no longer counts. It relies on claimed_ as resolveUniqueClaims
// fills it.
std::shared_ptr<ModelBacking> ModelContext::holderOf(const EntityDescription& entity, int property,
                                                     const ModelValue& value, const ModelBacking* except)
{
    const auto index = static_cast<std::size_t>(property);
    auto claim = claimed_.find(ClaimKey{&entity, property, value});
    if (claim != claimed_.end() && claim->second.get() != except)
        return claim->second;
    const StoredEntity& table = stored(entity);
    if (!table.hasTable)
        return nullptr;
    Rows& known = rows(entity);
    if (known.whole) {
        // Every stored row is in memory under its saved values; a large import asked the file once per
        // record otherwise.
        const auto saved = savedUniques_.find(ClaimKey{&entity, property, value});
        // With the table whole in memory, a missing entry means that no row holds the value, so no
        // query is needed.
        if (saved == savedUniques_.end())
            return nullptr;
        const auto& backing = saved->second;
        // The map holds saved values. A record saved with a but since changed to b no longer holds
        // a.
        if (backing.get() == except || backing->state != State::stored
            || (backing->savedValues && !(backing->values[index] == value)))
            return nullptr;
        return backing;
    }
    SqliteStatement statement = container_.connection_->prepare(
        QStringLiteral("unique %1.%2").arg(entity.name()).arg(property),
        [&] { return QStringLiteral("SELECT \"pk\" FROM %1 WHERE %2 = ?").arg(table.table, table.columns.at(index)); });
    bindValue(statement, 1, value);
    // The keys are read out first, so the statement has finished before backingFor runs another
    // one.
    std::vector<qint64> keys;
    while (statement.step())
        keys.push_back(statement.columnInt64(0));
    for (qint64 key : keys) {
        auto existing = known.byKey.find(key);
        if (existing != known.byKey.end()) {
            const auto& backing = existing->second;
            if (backing.get() == except || backing->state != State::stored)
                continue;
            if (backing->savedValues && !(backing->values[index] == value))
                continue;  // its value changes in this save
            return backing;
        }
        // The row is not in memory yet. It is loaded because the caller needs the record itself to
        // merge into.
        if (auto backing = backingFor(entity, key))
            return backing;
    }
    return nullptr;
}

void ModelContext::mergeInto(const std::shared_ptr<ModelBacking>& inserted, const std::shared_ptr<ModelBacking>& existing)
{
    // The record already holding the value keeps every value and relationship it has: a second insert
    // of the same key must never overwrite what was learned on the first. The conflict is reported and
    // the inserted model stands for the kept record from here on.
    const EntityDescription& entity = *inserted->entity;
    // Done while the inserted record still has its key and context, so that its relationships are
    // let go before the key disappears.
    for (int index : entity.relationships())
        detail::relate(inserted, index, {});
    for (int index : entity.uniqueProperties()) {
        const ModelValue& value = inserted->values[static_cast<std::size_t>(index)];
        // One conflict is reported for a merge, on the first unique property that has the same
        // value in both records, even if others match too.
        if (!std::holds_alternative<std::monostate>(value) && value == existing->values[static_cast<std::size_t>(index)]) {
            uniqueConflicts_.push_back(UniqueConflict{entity.name(), entity.property(index).name});
            modelContextLog().error("insert of %{public}s refused: another record already holds this %{public}s; the stored one is kept",
                                    entity.name(), entity.property(index).name);
            break;
        }
    }
    erase(inserted_, inserted);
    rows(entity).byKey.erase(inserted->identifier.primaryKey);
    // Observers of the inserted model move to the kept record and hear of its changes from now on.
    if (inserted->ties && !inserted->ties->observers.empty()) {
        for (auto& observer : inserted->ties->observers)
            existing->tied().observers.push_back(std::move(observer));
        inserted->ties->observers.clear();
    }
    // The object the caller holds now shows the kept record. If that record already has a live
    // object, it stays the registered one, and two objects share the record.
    if (auto instance = inserted->instance.lock()) {
        instance->backing_ = existing;
        if (existing->instance.expired())
            existing->instance = instance;
    }
    inserted->context = nullptr;
    inserted->state = State::detached;
}

// Settles who holds each unique value before anything is written. Inserts are taken in order: of
// two new records with the same value, the first claims it and the second is merged into the
// first. Changes to stored records are checked last, when the claims are complete, and a conflict
// there throws.
void ModelContext::resolveUniqueClaims()
{
    // Unsaved values of unique attributes, as records in memory hold them now.
    claimed_.clear();
    for (const auto& backing : changed_) {
        if (backing->state != State::stored)
            continue;
        // Absent values are entered too, which does no harm: the callers of holderOf do not ask
        // for them.
        for (int index : backing->entity->uniqueProperties())
            claimed_.emplace(ClaimKey{backing->entity, index, backing->values[static_cast<std::size_t>(index)]}, backing);
    }
    // A copy, because mergeInto takes records out of inserted_ during the loop.
    const auto claims = inserted_;
    for (const auto& backing : claims) {
        if (backing->state != State::inserted)
            continue;
        const EntityDescription& entity = *backing->entity;
        std::shared_ptr<ModelBacking> holder;
        for (int index : entity.uniqueProperties()) {
            const ModelValue& value = backing->values[static_cast<std::size_t>(index)];
            // The first unique property with a holder decides which record is merged into.
            if (!std::holds_alternative<std::monostate>(value) && (holder = holderOf(entity, index, value, backing.get())))
                break;
        }
        if (holder) {
            mergeInto(backing, holder);
            // Claims the holder's values, so that a third insert of the same value finds it
            // without asking the file.
            for (int index : entity.uniqueProperties())
                claimed_[ClaimKey{&entity, index, holder->values[static_cast<std::size_t>(index)]}] = holder;
            continue;
        }
        for (int index : entity.uniqueProperties())
            claimed_.emplace(ClaimKey{&entity, index, backing->values[static_cast<std::size_t>(index)]}, backing);
    }
    // A stored record whose unique value was changed to one another record holds cannot be merged
    // without losing one of them; refuse the save instead.
    for (const auto& backing : changed_) {
        // Without saved values there is nothing the record could have been changed from. Below, a
        // unique value equal to the saved one is skipped as well.
        if (backing->state != State::stored || !backing->savedValues)
            continue;
        for (int index : backing->entity->uniqueProperties()) {
            const ModelValue& value = backing->values[static_cast<std::size_t>(index)];
            if (std::holds_alternative<std::monostate>(value)
                || value == (*backing->savedValues)[static_cast<std::size_t>(index)])
                continue;
            if (holderOf(*backing->entity, index, value, backing.get()))
                throw StoreError(QStringLiteral("another %1 already holds this %2")
                                     .arg(backing->entity->name(), backing->entity->property(index).name));
        }
    }
    claimed_.clear();
}

// Deletions go first, then updates, then inserts, so that a unique value freed by one record can
// be taken by a new one in the same save. Has to run inside a transaction, as a failure halfway
// leaves the earlier statements done.
void ModelContext::writeChanges()
{
    SqliteConnection& connection = *container_.connection_;
    for (const auto& backing : deleted_) {
        if (backing->state != State::deleted || !backing->hasRow)
            continue;
        SqliteStatement statement = connection.prepare(stored(*backing->entity).deleteSql);
        statement.bind(1, backing->identifier.primaryKey);
        statement.run();
    }
    // Binds the columns the table has, in property order, which has to be the order in the
    // prepared SQL. Returns the next free index.
    auto bindColumns = [](SqliteStatement& statement, const StoredEntity& table, const ModelBacking& backing, int first) {
        int index = first;
        for (std::size_t i = 0; i < backing.values.size(); ++i) {
            if (table.columnPresent[i])
                bindValue(statement, index++, backing.values[i]);
        }
        return index;
    };
    for (const auto& backing : changed_) {
        if (backing->state != State::stored)
            continue;
        const StoredEntity& table = stored(*backing->entity);
        SqliteStatement statement = connection.prepare(table.updateSql);
        // The key follows the columns: with three columns present they take 1 to 3 and the key
        // takes 4.
        const int next = bindColumns(statement, table, *backing, 1);
        statement.bind(next, backing->identifier.primaryKey);
        statement.run();
    }
    for (const auto& backing : inserted_) {
        if (backing->state != State::inserted)
            continue;
        const StoredEntity& table = stored(*backing->entity);
        SqliteStatement statement = connection.prepare(table.insertSql);
        // Here the key comes first, so the columns begin at 2.
        statement.bind(1, backing->identifier.primaryKey);
        bindColumns(statement, table, *backing, 2);
        statement.run();
    }
}

void ModelContext::writeTransaction()
{
    SqliteConnection& connection = *container_.connection_;
    // IMMEDIATE takes the write lock at once, so no other connection can write between the check
    // of the unique values and the statements that rely on it.
    connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        resolveUniqueClaims();
        writeChanges();
        connection.execute(QStringLiteral("COMMIT"));
    } catch (const std::exception& error) {
        try {
            connection.execute(QStringLiteral("ROLLBACK"));
        } catch (const StoreError&) {
            // A failed COMMIT may already have ended the transaction.
        }
        // Other exceptions are turned into StoreError, the only type that save and trySave catch.
        // Without this they would pass by the handling of a failed save.
        if (dynamic_cast<const StoreError*>(&error))
            throw;
        throw StoreError(QString::fromUtf8(error.what()));
    }
}

// Makes the next unique check ask the file again. Returns whether a table counted as whole, since
// otherwise a second attempt would go by the same information as the first.
bool ModelContext::forgetWholeTables()
{
    bool forgot = false;
    for (auto& [entity, known] : rows_) {
        // The exchange stands before the || so that it runs for every table; the other way round,
        // the first hit would leave the later ones marked.
        forgot = std::exchange(known.whole, false) || forgot;
        known.listedAt.reset();
    }
    return forgot;
}

// For callers that can go on without the save. Unsaved changes are still there after false.
bool ModelContext::trySave()
{
    try {
        save();
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

// Writes the unsaved changes and then brings the records into line with the file. If writing
// fails, the three lists are kept, the changes are handed to the container to be held aside, and
// the error goes on to the caller, so a later save can try again.
void ModelContext::save()
{
    ensureOpen();
    if (!hasChanges())
        return;
    if (!container_.configuration().allowsSave)
        throw StoreError(QStringLiteral("the store was opened read-only; changes cannot be saved"));
    uniqueConflicts_.clear();
    // Counted now, as the lists are empty by the time the number is used.
    const std::size_t written = inserted_.size() + changed_.size() + deleted_.size();
    try {
        try {
            writeTransaction();
        } catch (const StoreError&) {
            // Another connection may have added rows since the tables were read whole: the file is
            // asked again. The records already folded into their holders stay folded.
            if (!forgetWholeTables())
                throw;
            writeTransaction();
        }
    } catch (const StoreError& error) {
        modelContextLog().error("save: failed, changes kept unsaved: %{public}s", error.description());
        container_.holdUnsavedAside(error.refusal().value_or(FileRefusal::other));
        throw;
    }

    // From here on the transaction is committed. The records take on their saved state, deletions
    // first.
    for (const auto& backing : deleted_) {
        if (backing->state != State::deleted)
            continue;
        // The map knows the record by the values its row had, which are the saved ones if it was
        // changed before it was deleted.
        if (backing->hasRow)
            forgetSavedUniques(*backing, backing->savedValues ? *backing->savedValues : backing->values);
        rows(*backing->entity).byKey.erase(backing->identifier.primaryKey);
        backing->state = State::removed;
        backing->context = nullptr;
        backing->hasRow = false;
        backing->savedValues.reset();
    }
    for (const auto& backing : changed_) {
        // Cleared before the state is checked, so that records deleted after a change lose the
        // flag too.
        backing->listedAsChanged = false;
        if (backing->state != State::stored)
            continue;
        // The entry under the old value has to go before the saved values are dropped, or a fetch
        // by that value would still find this record.
        if (backing->savedValues)
            forgetSavedUniques(*backing, *backing->savedValues);
        backing->savedValues.reset();
        rememberSavedUniques(backing, backing->values);
    }
    // From now on these are ordinary stored records, and a later deletion will remove their rows.
    for (const auto& backing : inserted_) {
        if (backing->state == State::inserted) {
            backing->state = State::stored;
            backing->hasRow = true;
            rememberSavedUniques(backing, backing->values);
        }
    }
    inserted_.clear();
    changed_.clear();
    deleted_.clear();
    // Comes after the lists are cleared, since what is held aside is let go only when nothing is
    // unsaved.
    container_.releaseHeldAside();

    releasePagesAfterBulk(*container_.connection_, written);
}

// Returns to the saved state without reading the file: new records leave the context, while
// deleted and changed ones get their saved values back. On a closed store it does nothing.
void ModelContext::rollback()
{
    if (container_.isClosed())
        return;
    // The record lives on for whoever holds it, as a new model outside the store. It gets a fresh
    // temporary key, so it can be inserted again, and its old key no longer leads to it.
    auto leave = [this](const std::shared_ptr<ModelBacking>& backing) {
        rows(*backing->entity).byKey.erase(backing->identifier.primaryKey);
        backing->context = nullptr;
        backing->state = State::detached;
        backing->identifier =
            PersistentIdentifier{QString(), backing->entity->name(), detail::nextTemporaryKey()};
    };
    // Returns the properties whose values really differ, for the notices below. A property changed
    // and then set back is not among them.
    auto restore = [](const std::shared_ptr<ModelBacking>& backing) {
        backing->state = State::stored;
        backing->listedAsChanged = false;
        if (!backing->savedValues)
            return std::vector<int>();
        std::vector<int> restored;
        for (std::size_t i = 0; i < backing->values.size(); ++i) {
            if (!(backing->values[i] == (*backing->savedValues)[i]))
                restored.push_back(static_cast<int>(i));
        }
        backing->values = std::move(*backing->savedValues);
        backing->savedValues.reset();
        return restored;
    };

    std::vector<std::pair<std::shared_ptr<ModelBacking>, std::vector<int>>> notices;
    for (const auto& backing : inserted_) {
        if (backing->context == this && backing->state == State::inserted)
            leave(backing);
    }
    // A deleted record with a row comes back. One without a row had been inserted and deleted
    // since the last save, so it leaves like the other new ones.
    for (const auto& backing : deleted_) {
        if (backing->context != this)
            continue;
        if (backing->hasRow)
            notices.emplace_back(backing, restore(backing));
        else
            leave(backing);
    }
    // A record changed and then deleted was restored in the loop above and turns up here again.
    // Its saved values are used up by then, so the second restore finds nothing to report.
    for (const auto& backing : changed_) {
        if (backing->context == this && backing->state == State::stored)
            notices.emplace_back(backing, restore(backing));
        backing->listedAsChanged = false;
    }
    inserted_.clear();
    changed_.clear();
    deleted_.clear();
    container_.releaseHeldAside();
    // Observers are told last, when all records are restored and the lists are empty. They never
    // see a half-restored state, and a change they make counts as a new unsaved one.
    for (const auto& [backing, properties] : notices) {
        for (int property : properties)
            backing->notify(property);
    }
}

// Cuts the records loose from a context that is going away. Their values stay with whoever still
// holds them, but the pointer to the context is cleared; a removed record keeps that state.
void ModelContext::detachAll()
{
    for (auto& [entity, known] : rows_) {
        for (auto& [key, backing] : known.byKey) {
            backing->context = nullptr;
            if (backing->state != State::removed)
                backing->state = State::detached;
            backing->listedAsChanged = false;
        }
    }
    // The lists are gone through as well, so that a listed record is released even if byKey does
    // not have it.
    for (const auto& list : {inserted_, changed_, deleted_}) {
        for (const auto& backing : list) {
            backing->context = nullptr;
            if (backing->state != State::removed)
                backing->state = State::detached;
            backing->listedAsChanged = false;
        }
    }
    rows_.clear();
    savedUniques_.clear();
    inserted_.clear();
    changed_.clear();
    deleted_.clear();
}

}  // namespace mirn::platform
