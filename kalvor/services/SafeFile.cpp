#include "SafeFile.h"

#include "OutsideText.h"

#include <QDir>
#include <QSaveFile>

#include <csignal>

namespace kalvor {

WriteProblem saveAtomically(const QString &path,
                            const std::function<bool(QIODevice &device, QString &problem)> &write) {
    QSaveFile file(path);
    // Unbuffered, so that a short write shows where it happens: a buffered QFileDevice takes
    // a short write of the system for a whole one and leaves a cut file behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    QString problem;
    if (!write(file, problem)) {
        // A write error of the system says more than the writer's own words.
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : problem;
        file.cancelWriting();
        return reason.isEmpty() ? QStringLiteral("ошибка записи") : reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

bool writeAll(QIODevice &device, const char *data, qint64 size) {
    while (size > 0) {
        const qint64 written = device.write(data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

WriteProblem saveBytes(const QString &path, const QByteArray &bytes) {
    return saveAtomically(path, [&](QIODevice &device, QString &) {
        return writeAll(device, bytes.constData(), bytes.size());
    });
}

void takeFileSizeLimitAsWriteError() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

QString saveFailureText(const QString &path, const WriteProblem &problem) {
    return QStringLiteral("Не удалось сохранить файл «%1»: %2.")
        .arg(visibleFileName(path), problem);
}

} // namespace kalvor
