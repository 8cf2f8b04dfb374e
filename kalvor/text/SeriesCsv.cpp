/*
 * Turns columns of numbers into CSV text and sends it to a QIODevice through writeAll. The header
 * line goes out first by itself; rows are then formatted into a block of memory, written once it
 * holds 1 MiB, and the rest follows at the end. Doubles go through std::to_chars, which knows no
 * locale. A failed write ends the work at once with false, and no later row is formatted.
 */
#include "SeriesCsv.h"

#include "SafeFile.h"

#include <QIODevice>

#include <algorithm>
#include <charconv>

namespace kalvor {

namespace {

// A header field, quoted when RFC 4180 asks for it.
QByteArray csvField(const QString &text) {
    QByteArray field = text.toUtf8();
    if (field.contains(',') || field.contains('"') || field.contains('\r') ||
        field.contains('\n')) {
        // Inner quotes are doubled before the outer ones are added, or those would be doubled too:
        // a"b becomes "a""b".
        field.replace("\"", "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

char *appendNumber(char *out, char *end, double value) {
    return std::to_chars(out, end, value).ptr;
}

} // namespace

QByteArray shortestText(double value) {
    char buffer[32];
    char *end = appendNumber(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, static_cast<qsizetype>(end - buffer));
}

bool writeCsv(QIODevice &device, const std::vector<CsvColumn> &columns, std::int64_t rows,
              const std::function<void(double share)> &progress, std::int64_t step) {
    // A step of 0 would divide by zero below, and a negative one would never reach the end of the
    // rows.
    step = std::max<std::int64_t>(step, 1);
    QByteArray header;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            header += ',';
        header += csvField(columns[c].name);
    }
    header += "\r\n";
    if (!writeAll(device, header.constData(), header.size()))
        return false;

    // Rows are gathered in a block and written together; a row takes at most 25 characters
    // per number (the longest shortest text of a double and its comma) and its line end.
    constexpr std::size_t blockBytes = 1 << 20;
    const std::size_t rowBytes = 26 * columns.size() + 2;
    // The fill is checked only between rows, so the block has room for one whole row beyond the
    // mark; four columns add 106 bytes.
    std::vector<char> block(blockBytes + rowBytes);
    char *const blockEnd = block.data() + block.size();
    char *out = block.data();
    // A multiple of step, or the rows visited would often miss the marks: 5000 rows by 1 report
    // every 50 rows, 1000 rows by 30 every 30.
    const std::int64_t reportEvery = std::max<std::int64_t>(rows / step / 100, 1) * step;
    for (std::int64_t row = 0; row < rows; row += step) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c > 0)
                *out++ = ',';
            const auto &values = columns[c].values;
            if (const auto *series = std::get_if<const double *>(&values))
                out = appendNumber(out, blockEnd, (*series)[row]);
            else if (std::holds_alternative<RowNumber>(values))
                out = std::to_chars(out, blockEnd, row).ptr;
            else
                out = appendNumber(out, blockEnd, std::get<double>(values));
        }
        *out++ = '\r';
        *out++ = '\n';
        if (static_cast<std::size_t>(out - block.data()) >= blockBytes) {
            const qint64 size = out - block.data();
            if (!writeAll(device, block.data(), size))
                return false;
            out = block.data();
        }
        if (progress && row % reportEvery == 0)
            progress(static_cast<double>(row) / static_cast<double>(rows));
    }
    const qint64 size = out - block.data();
    if (size > 0 && !writeAll(device, block.data(), size))
        return false;
    if (progress)
        progress(1.0);
    return true;
}

} // namespace kalvor
