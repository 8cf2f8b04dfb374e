#pragma once

// Every file the program writes is written whole or not at all: into a temporary file beside
// it, which replaces the old file only once everything was written and is on the disk.
//
// The temporary is anonymous (O_TMPFILE) where the file system has them: a save that is killed
// leaves nothing. Elsewhere it is named ".NAME.kalvor-tmp-XXXXXX" and locked (flock) while
// the save lives; each save removes the stale ones of that folder (unlocked for a minute, this
// user's, of this pattern only). The new file keeps the old one's permissions, and its owner
// and group where the process may give them (as root always). A symbolic link is written
// through: the link stays, the file it names is replaced. The replaced file is a new file, so a
// hard link to the old one keeps the old content. Every refusal is the system's own reason:
// a read-only file system, no permission, a loop of links, a full disk.

#include <QString>

#include <functional>

class QIODevice;

namespace kalvor {

// What a write left to say: empty when it succeeded, otherwise why not (the system's words
// where the system refused).
using WriteProblem = QString;

// Writes the file at `path` through `write`, which returns false (and may set `problem`)
// when it could not write all of it. On any failure the old file, if any, stays as it was,
// also when `write` throws (a save stopped by the user): the exception passes on, and no
// temporary is left.
// The device is unbuffered and may take less than it is given (a full disk, the largest file
// size of the process): `write` writes through writeAll().
WriteProblem saveAtomically(const QString &path,
                            const std::function<bool(QIODevice &device, QString &problem)> &write);

// Makes every save use a named temporary, as on a file system without anonymous ones (true),
// or anonymous ones where there are (false, the default). For the tests of those saves.
void useNamedTemporariesOnly(bool namedOnly);

// Writes all `size` bytes, going on after a short write until the device takes the rest or
// refuses with an error of its own. False when not all of them were written.
bool writeAll(QIODevice &device, const char *data, qint64 size);

// saveAtomically() of bytes made beforehand.
WriteProblem saveBytes(const QString &path, const QByteArray &bytes);

// Makes a write beyond the process's largest file size (ulimit -f) fail with EFBIG, reported
// as any other write error and the old file kept, instead of ending the process by SIGXFSZ.
// The program calls it at its start, before any thread is made; the disposition is
// process-wide and passes to programs it starts.
void takeFileSizeLimitAsWriteError();

// The text of the box for a file that could not be saved: the file and the reason.
QString saveFailureText(const QString &path, const WriteProblem &problem);

} // namespace kalvor
