#pragma once

// Design files (.kalvor): every input text of the program's windows, so that a design can be
// kept and opened again, also in another locale. The format is JSON (UTF-8):
//
//   {
//     "format": "Kalvor design",
//     "version": 2,
//     "MainForm": { "kx11Edit": "0", ..., "qEdit": "0.15", "b1Edit": {"text": "0,1x"},
//                   "ComboBox1": "" },
//     "CalcOptForm": { "y0Edit": "10", "y1Edit": "3", "t1Edit": "5", "NEdit": "50" },
//     "ModelForm": { "y0Edit": "10", "y1Edit": "3", "t1Edit": "5", "NEdit": "50" }
//   }
//
// A section per window with input boxes, named after the window; in it a key per box, named
// after the box. A number box's text that has the form of a number in the writer's locale is
// kept as a string with a full stop for its decimal separator, whatever the locale, and is
// read back with the reader's separator; any other text is kept as typed, as {"text": "…"}.
// The combo box's text is no number: a string as typed. Every section and every key must be
// there, once, and nothing else. A reader of version n reads the versions up to n and refuses a
// newer one. Version 1 kept every text as typed, in the writer's separator: a reader takes a
// version 1 file's number texts as written with the one separator, comma or full stop, that
// they show, and leaves them as typed when they show both. Only Qt Core is used here.

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace kalvor {

inline constexpr int kDesignVersion = 2;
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

// The longest text of a box that a design holds (in UTF-16 code units, as an edit box counts):
// the input boxes take texts up to this length, and a file with a longer one is refused.
inline constexpr int kDesignMaxTextLength = 50000;
// The largest design file that is read; anything longer is no design. It holds the longest
// texts in every box even when each code unit is written as a six-byte escape.
inline constexpr qint64 kDesignMaxBytes = 8 << 20;
inline constexpr int kDesignBoxCount = 22;
static_assert(qint64{kDesignBoxCount} * kDesignMaxTextLength * 6 + 4096 < kDesignMaxBytes);

// Whether the box holds a number text, which the file keeps in the form of every locale.
bool isNumberBox(const QString &box);

// Reads a design from the bytes of a file, the number texts written with the decimal
// separator of `locale`. Any bytes give a design or a problem.
DesignReading parseDesign(const QByteArray &bytes, const QLocale &locale = QLocale());

// The file's text of a design that holds every section and box of designSections(), its
// number texts typed in `locale`.
QByteArray designText(const Design &design, const QLocale &locale = QLocale());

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
