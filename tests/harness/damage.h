// Damage made on purpose: noise over whole pages of a database file, chosen among the leaf
// pages of a table's b-tree.
#pragma once

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/harness/sql_file.h"

namespace kav::test {

inline long page_size_of(const std::string& path) {
  return std::stol(SqlFile(path).value("PRAGMA page_size"));
}

// Writes noise over one whole page of the file (pages counted from 1).
inline void damage_page(const std::string& path, long page) {
  const long size = page_size_of(path);
  std::string noise(static_cast<std::size_t>(size), '\0');
  std::mt19937 random(static_cast<unsigned>(page));
  for (char& c : noise) c = static_cast<char>(random());
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp((page - 1) * size);
  file.write(noise.data(), size);
}

// The leaf pages of the table's (or index's) b-tree, in page order.
inline std::vector<long> leaf_pages(const std::string& path, const std::string& name) {
  std::vector<long> pages;
  for (const auto& row : SqlFile(path).rows(
           "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY pageno",
           {name}))
    pages.push_back(std::stol(row.at(0)));
  return pages;
}

// Every row of the table that a lookup by its row id still finds, row ids from 1 to `last`,
// each as "rowid|column|...".
inline std::vector<std::string> rows_by_row_id(const std::string& path, const std::string& table,
                                               long last) {
  SqlFile db(path);
  std::vector<std::string> rows;
  for (long id = 1; id <= last; ++id) {
    for (const auto& row : db.readable_rows(
             "SELECT rowid, * FROM \"" + table + "\" WHERE rowid = ?1", {std::to_string(id)}))
      rows.push_back(joined_row(row));
  }
  return rows;
}

// The rows that a lookup by their keys still finds in the file, in the order of `keys`, each
// as "column|column|...": `lookup` selects a row by the key columns bound as ?1, ?2, ...
inline std::vector<std::string> rows_found(const std::string& path, const std::string& lookup,
                                           const SqlRows& keys) {
  SqlFile db(path);
  std::vector<std::string> rows;
  for (const auto& key : keys)
    for (const auto& row : db.readable_rows(lookup, key)) rows.push_back(joined_row(row));
  return rows;
}

}  // namespace kav::test
