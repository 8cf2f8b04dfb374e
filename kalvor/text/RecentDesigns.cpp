/*
 * Keeps this program's entries in the desktop's shared XBEL list of recent files. Both reading and
 * adding load the whole list and check it from start to end before using it, so a damaged list
 * yields no designs and is never rewritten. Reading picks the bookmarks that carry this program's
 * application entry, orders them by that entry's time and drops files that are gone. Adding
 * streams the old list token by token into a new one, moves the design's bookmark to the end and
 * replaces the file through saveBytes().
 */
#include "RecentDesigns.h"

#include "DesignFile.h"
#include "SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace kalvor {

namespace {

const QString bookmarkNamespace =
    QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString mimeNamespace =
    QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString applicationName = QStringLiteral("Kalvor");
// 16 MiB; a larger file is refused before it is opened, as the whole list is held in memory.
constexpr qint64 kLargestList = 16 << 20;

// UTC with a fixed number of digits, so that comparing two times as text compares them in time:
// 09:59:59.999Z sorts before 10:00:00.000Z of the same day.
QString now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// The list's bytes: empty for a missing file, nullopt for one that cannot be read or is too
// large to be a list.
std::optional<QByteArray> listBytes() {
    QFile file(recentlyUsedFile());
    if (!file.exists())
        return QByteArray();
    if (file.size() > kLargestList || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Reads to the very end, since an error may come after any number of good elements. Empty input
// has no root and fails, which is why the callers test for an empty list first.
bool wellFormed(const QByteArray &bytes) {
    QXmlStreamReader reader(bytes);
    bool root = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && !root) {
            if (reader.name() != QLatin1String("xbel"))
                return false;
            root = true;
        }
    }
    return root && !reader.hasError();
}

// Writes this program's bookmark for `href`.
void writeBookmark(QXmlStreamWriter &writer, const QString &href) {
    // Taken once, so that all the times in the bookmark agree.
    const QString time = now();
    writer.writeStartElement(QStringLiteral("bookmark"));
    writer.writeAttribute(QStringLiteral("href"), href);
    writer.writeAttribute(QStringLiteral("added"), time);
    writer.writeAttribute(QStringLiteral("modified"), time);
    writer.writeAttribute(QStringLiteral("visited"), time);
    writer.writeStartElement(QStringLiteral("info"));
    writer.writeStartElement(QStringLiteral("metadata"));
    writer.writeAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
    // Attributes written after an empty element still belong to it, until the next element is
    // begun.
    writer.writeEmptyElement(mimeNamespace, QStringLiteral("mime-type"));
    writer.writeAttribute(QStringLiteral("type"), QStringLiteral("application/x-kalvor-design"));
    writer.writeStartElement(bookmarkNamespace, QStringLiteral("applications"));
    writer.writeEmptyElement(bookmarkNamespace, QStringLiteral("application"));
    writer.writeAttribute(QStringLiteral("name"), applicationName);
    writer.writeAttribute(QStringLiteral("exec"), QStringLiteral("'kalvor %u'"));
    writer.writeAttribute(QStringLiteral("modified"), time);
    writer.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
    writer.writeEndElement(); // applications
    writer.writeEndElement(); // metadata
    writer.writeEndElement(); // info
    writer.writeEndElement(); // bookmark
}

} // namespace

QString recentlyUsedFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/recently-used.xbel");
}

QStringList recentDesigns(int count) {
    const std::optional<QByteArray> bytes = listBytes();
    if (!bytes || bytes->isEmpty() || !wellFormed(*bytes))
        return {};
    std::vector<std::pair<QString, QString>> used; // time, path
    QXmlStreamReader reader(*bytes);
    // Carries the address from a bookmark's start to the application elements nested in it, which
    // come later in the stream.
    QString href;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("bookmark"))
            href = reader.attributes().value(QLatin1String("href")).toString();
        else if (reader.name() == QLatin1String("application") &&
                 reader.namespaceUri() == bookmarkNamespace &&
                 reader.attributes().value(QLatin1String("name")) == applicationName) {
            const QUrl url(href);
            // Addresses of other schemes are passed over, as the result holds paths only.
            if (url.isLocalFile())
                used.emplace_back(reader.attributes().value(QLatin1String("modified")).toString(),
                                  url.toLocalFile());
        }
    }
    // ISO times of one form sort as texts do.
    std::stable_sort(used.begin(), used.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    // The list runs from the latest to the oldest, so a path met twice keeps its latest place. The
    // count is tested first, which spares the file system further lookups once enough designs are
    // found.
    QStringList designs;
    for (const auto &[time, path] : used)
        if (designs.size() < count && !designs.contains(path) && QFileInfo(path).isFile())
            designs << path;
    return designs;
}

bool addRecentDesign(const QString &path) {
    const std::optional<QByteArray> bytes = listBytes();
    if (!bytes || (!bytes->isEmpty() && !wellFormed(*bytes)))
        return false;
    // Absolute and fully encoded, because old bookmarks are matched by comparing this text
    // exactly: a space in the path must be %20 on both sides.
    const QString href =
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    if (bytes->isEmpty()) {
        writer.writeStartDocument();
        // Declared before the root is begun, so that the declarations land on the root and the
        // bookmark's elements use these prefixes.
        writer.writeNamespace(bookmarkNamespace, QStringLiteral("bookmark"));
        writer.writeNamespace(mimeNamespace, QStringLiteral("mime"));
        writer.writeStartElement(QStringLiteral("xbel"));
        writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        writeBookmark(writer, href);
        writer.writeEndElement();
        writer.writeEndDocument();
    } else {
        // Every other bookmark as it was; this file's bookmark anew, at the end. The writer
        // declares the namespaces of the new bookmark where the list has not.
        QXmlStreamReader reader(*bytes);
        // The number of open elements: 1 directly inside the root, where bookmarks are compared;
        // deeper ones are copied unchanged.
        int depth = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement()) {
                if (depth == 1 && reader.name() == QLatin1String("bookmark") &&
                    reader.attributes().value(QLatin1String("href")) == href) {
                    // Reads through the matching end element, so neither its start nor its end is
                    // counted and the depth stays 1.
                    reader.skipCurrentElement();
                    continue;
                }
                ++depth;
            } else if (reader.isEndElement()) {
                // Zero means the root's end tag has been read but not yet copied, so the new
                // bookmark still falls inside the root.
                if (--depth == 0)
                    writeBookmark(writer, href);
            } else if (reader.isWhitespace() || reader.isStartDocument()) {
                if (reader.isStartDocument())
                    writer.writeStartDocument();
                continue; // the writer lays the text out itself
            }
            writer.writeCurrentToken(reader);
        }
        // An error ends the loop too; returning here discards the partial output before the file
        // is touched.
        if (reader.hasError())
            return false;
    }
    // The data folder may not exist yet for a new user, and the save needs it for its temporary
    // file.
    QDir().mkpath(QFileInfo(recentlyUsedFile()).absolutePath());
    // An empty problem text means that the save succeeded.
    return saveBytes(recentlyUsedFile(), out).isEmpty();
}

} // namespace kalvor
