#pragma once

// Design files (.kalvor): every input text of the program's windows as typed, so that a
// design can be kept and opened again. The format is JSON (UTF-8):
//
//   {
//     "format": "Kalvor design",
//     "version": 1,
//     "MainForm": { "kx11Edit": "0", ..., "b1Edit": "0,1", "ComboBox1": "" },
//     "CalcOptForm": { "y0Edit": "10", "y1Edit": "3", "t1Edit": "5", "NEdit": "50" },
//     "ModelForm": { "y0Edit": "10", "y1Edit": "3", "t1Edit": "5", "NEdit": "50" }
//   }
//
// A section per window with input boxes, named after the window; in it a key per box, named
// after the box, with its text exactly as typed (decimal separators included). Every section
// and every key must be there, and nothing else. A reader of version n reads the versions up
// to n and refuses a newer one. Only Qt Core is used here.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace kalvor {

inline constexpr int kDesignVersion = 1;
inline constexpr char kDesignFormatName[] = "Kalvor design";
inline constexpr char kDesignSuffix[] = "kalvor";

// A window of the design and its input boxes, in the order the file lists them.
struct DesignSection {
    QString window;
    QStringList boxes;
};
const std::vector<DesignSection> &designSections();

// Window name -> box name -> text.
using Design = std::map<QString, std::map<QString, QString>>;

// The outcome of reading a design: the design, or what is wrong with it (a Russian phrase
// that follows the file's name in a box).
struct DesignReading {
    std::optional<Design> design;
    QString problem;
};

// The largest design file that is read; anything longer is no design.
inline constexpr qint64 kDesignMaxBytes = 1 << 20;

// Reads a design from the bytes of a file. Any bytes give a design or a problem.
DesignReading parseDesign(const QByteArray &bytes);

// The file's text of a design that holds every section and box of designSections().
QByteArray designText(const Design &design);

// Reads the design file named by `nativePath`, the bytes of its name as the system takes them
// (a name from the command line need not be text). Only a regular file is read, and nothing
// waits: a FIFO, a pipe (/dev/stdin), a device, a socket or a folder is refused before it is
// opened for reading, with what it is; a name that cannot be opened or a file that cannot be
// read is refused with the system's reason (a loop of symbolic links, no permission); a
// missing file with "файл не найден".
DesignReading readDesignFile(const QByteArray &nativePath);

// readDesignFile() of the name that QFile gives the system for `path`.
DesignReading readDesignFile(const QString &path);

// The text of the box for a design that could not be opened: the file's name as
// visibleFileName() shows it, and the problem.
QString openFailureText(const QString &path, const QString &problem);
QString openFailureText(const QByteArray &nativePath, const QString &problem);

} // namespace kalvor
