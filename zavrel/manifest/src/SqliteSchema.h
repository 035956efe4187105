// SqliteSchema.h — table definitions and rows of the manifest's table layer.
#pragma once

#include <string>
#include <vector>

/// SQL type of a column; the text written by CreateTable is SqliteTable::ColumnTypeName.
enum class SqliteColumnType : int { Integer = 0, Varchar64 = 1, Varchar256 = 2, Varchar1024 = 3 };

/// A column is the table's autoincrement key, a member of the table's one unique group, or plain.
enum class SqliteColumnConstraint : int { PrimaryKeyAutoIncrement = 0, Unique = 1, NoConstraint = 2 };

/// One column definition. `defaultValue` is the column's wildcard text ("-1" for an integer
/// column, empty for text): a row value equal to it never constrains a filter.
struct SqliteColumn {
    SqliteColumn(std::string name, SqliteColumnType type, SqliteColumnConstraint constraint);

    std::string name;
    SqliteColumnType type;
    SqliteColumnConstraint constraint;
    std::string defaultValue;
};

/// One table definition: its name and its columns in column order.
struct SqliteTableSchema {
    std::string name;
    std::vector<SqliteColumn> columns;
};

/// One row handed to or returned by a table: UTF-8 values in column order, tagged with the
/// definition of the table they belong to (not owned; definitions outlive every row).
struct SqliteRow {
    const SqliteTableSchema* schema = nullptr;
    std::vector<std::string> fieldValues;
};
