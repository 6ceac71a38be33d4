#pragma once

#include "platform/ModelSchema.h"

#include <QString>
#include <vector>

namespace mirn::platform {

// How one entity lies in the file: the table, and for each property the expression that reads it
// (its quoted column, the column of its earlier name, or a constant when a read-only store lacks it).
struct StoredEntity {
    const EntityDescription* entity = nullptr;
    bool hasTable = false;
    QString table;                      // quoted
    std::vector<QString> columns;       // per property
    std::vector<bool> columnPresent;    // per property
    std::vector<bool> uniqueEnforced;   // per property: the file has a unique index on it
    QString selectSql;                  // SELECT "pk", <columns> FROM <table>
    QString byKeySql;
    QString insertSql;
    QString updateSql;
    QString deleteSql;
};

QString quoteIdentifier(const QString& name);

}  // namespace mirn::platform
