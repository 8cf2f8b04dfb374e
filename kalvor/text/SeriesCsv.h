#pragma once

// The numbers behind a picture as a CSV file (RFC 4180): UTF-8, a first line of column
// names, one line per sample, lines ended by CR LF, numbers with a full stop as the decimal
// separator, each as the shortest text that reads back to the same double.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

class QIODevice;

namespace kalvor {

// A column: a series of doubles (one per row), the row number 0, 1, 2, ..., or one value
// repeated in every row.
struct RowNumber {};
struct CsvColumn {
    QString name;
    std::variant<const double *, RowNumber, double> values;
};

// Writes rows 0, step, 2·step, ... below `rows` of the columns to `device` (a RowNumber column
// gives the row's own number). `progress`, when given, is told the share of the rows written
// (0 to 1) now and then, on the calling thread. False when a write failed.
bool writeCsv(QIODevice &device, const std::vector<CsvColumn> &columns, std::int64_t rows,
              const std::function<void(double share)> &progress = {}, std::int64_t step = 1);

// The shortest text of a double that reads back to it ("0.1", "-1.5e-07", "-0").
QByteArray shortestText(double value);

} // namespace kalvor
