// A design opened as the program opens one: the input's bytes written to a file, the file
// opened by the main window (the file reading, the filling of the four windows' boxes) on the
// offscreen platform, and a refusal's text shown in the production box. The first byte of
// the input picks the file's name from names with markup, line breaks and direction marks.
// Properties:
//   - no crash, no hang, no sanitizer report;
//   - the file opens exactly when its bytes parse as a design;
//   - an opened design fills every box with its text (at most the box's maximum length) and
//     shows no box;
//   - a refused one shows exactly one file box, whose text names the file and the parser's
//     problem, and changes no box;
//   - a refusal whose text could be taken for markup is shown by the production box in plain
//     text only: no label takes markup, none opens links, the details hold no link or
//     picture, and the whole text is the box's text or its details.
#include "FuzzSupport.h"

#include "CalcOpt.h"
#include "DCurve.h"
#include "DesignFile.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "Model.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using kalvor::fuzz::require;

// The program's windows, made once: every input opens its design in the same windows, as a
// user opens one design after another.
struct Program {
    kalvor::RecordedMessages messages;
    TMainForm main{messages};
    TCalcOptForm calcOpt{main.regulatorData(), messages};
    TDCurveForm dCurve{main.regulatorData(), messages};
    TModelForm model{main.regulatorData(), messages};
    QTemporaryDir folder;
    Program() { main.setTaskWindows(&calcOpt, &dCurve, &model); }
};

Program *program = nullptr;

// The design as the edit boxes hold it once opened: a box keeps at most its maximum length.
kalvor::Design asShown(kalvor::Design design) {
    const int most = kalvor::kDesignMaxTextLength;
    for (auto &[window, texts] : design)
        for (auto &[box, text] : texts)
            text.truncate(most);
    return design;
}

bool hasLinkOrPicture(const QTextDocument &document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() || format.isImageFormat())
                return true;
        }
    return false;
}

// Shows `text` in the production box and reads the box from its own event loop.
void requirePlainBox(const QString &text) {
    bool inspected = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        require(box != nullptr, "the production box opens");
        inspected = true;
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            require(label->textFormat() == Qt::PlainText || (label->textFormat() == Qt::AutoText &&
                                                             !Qt::mightBeRichText(label->text())),
                    "no label of the box takes its text for markup");
            require(!label->openExternalLinks(), "no label of the box opens links");
        }
        if (const auto *details = box->findChild<QTextEdit *>())
            require(!hasLinkOrPicture(*details->document()), "the details show no link or picture");
        require(box->text() == text || box->detailedText() == text,
                "the whole text is the box's text or its details");
        box->done(QMessageBox::Ok);
    });
    kalvor::QtMessageBoxes().show(kalvor::MessageKind::File, text);
    require(inspected, "the box was read");
}

// File names as a user may meet them; a slash in markup makes a folder.
const char *const kNames[] = {
    "design.kalvor",
    "<b>bad <font color=red size=7>имя</font></b>.kalvor",
    "<a href='https://example.org/x'>ссылка</a><img src='/etc/hosts'>.kalvor",
    "line\nbreak\r\n.kalvor",
    "\u202eroflavk.txt",
    "проект без суффикса",
};

// The offscreen platform's notes on what it does not do, one per box shown: not printed.
void dropPlatformNotes(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support ")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

// What fontconfig keeps for the process's life (the patterns of the fonts that the boxes drew
// with) is still held at the end, and LeakSanitizer cannot tell it from a leak: the library's
// frames cannot be unwound, so no suppression names them. No check at the end, then; libFuzzer
// still finds what a single input leaks.
extern "C" const char *__lsan_default_options() {
    return "leak_check_at_exit=0";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // Widgets without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(dropPlatformNotes);
    static QApplication app(*argc, *argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    program = new Program;
    if (!program->folder.isValid())
        kalvor::fuzz::fail("no temporary folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::size_t nameIndex = size > 0 ? data[0] % std::size(kNames) : 0;
    const QByteArray bytes = size > 0 ? QByteArray(reinterpret_cast<const char *>(data) + 1,
                                                   static_cast<qsizetype>(size - 1))
                                      : QByteArray();
    const QString path =
        QDir(program->folder.path()).filePath(QString::fromUtf8(kNames[nameIndex]));
    QDir().mkpath(QFileInfo(path).path());
    {
        QFile file(path);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    file.write(bytes) == bytes.size(),
                "the input written to its file");
    }

    const kalvor::Design before = program->main.design();
    program->messages.clear();
    const bool opened = program->main.openDesign(path);
    const kalvor::DesignReading parsed = kalvor::parseDesign(bytes);
    require(opened == parsed.design.has_value(), "opened exactly when the bytes parse");
    const auto &boxes = program->messages.boxes;
    if (opened) {
        require(boxes.isEmpty(), "an opened design shows no box");
        require(program->main.design() == asShown(*parsed.design),
                "every box holds the design's text");
        return 0;
    }
    require(boxes.size() == 1, "a refusal shows exactly one box");
    require(boxes[0].kind == kalvor::MessageKind::File, "a refusal is a file box");
    require(boxes[0].text == kalvor::openFailureText(path, parsed.problem),
            "the box names the file and the parser's problem");
    require(program->main.design() == before, "a refusal changes no box");
    if (Qt::mightBeRichText(boxes[0].text))
        requirePlainBox(boxes[0].text);
    return 0;
}
