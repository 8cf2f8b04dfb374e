// The reader of design files on arbitrary bytes, in a locale with a decimal comma (Russian) and
// one with a full stop (English). Properties:
//   - no crash, no hang, no sanitizer report;
//   - every input gives exactly one of a design or a problem to report (a non-empty text);
//   - a design holds every section and box of the format and nothing else, no text longer than
//     a box takes, and written out again it reads back to the same design in the same locale;
//   - a design written in one locale and read in the other has the same texts but for the
//     number texts, which keep their form with the other separator: a box's text is a number
//     in the writer's locale exactly when it is one in the reader's (or was typed as no number
//     and stays as typed), and apart from the separator it is the same text.
#include "FuzzSupport.h"

#include "DesignFile.h"
#include "NumberText.h"

#include <QByteArray>
#include <QLocale>

#include <cstddef>
#include <cstdint>

namespace {

using kalvor::fuzz::require;

void checkDesign(const kalvor::Design &design) {
    const auto &sections = kalvor::designSections();
    require(design.size() == sections.size(), "one entry per section");
    for (const kalvor::DesignSection &section : sections) {
        const auto found = design.find(section.window);
        require(found != design.end(), "every section");
        require(found->second.size() == static_cast<std::size_t>(section.boxes.size()),
                "every box and no other");
        for (const QString &box : section.boxes) {
            require(found->second.contains(box), "every box");
            require(found->second.at(box).size() <= kalvor::kDesignMaxTextLength,
                    "no text longer than a box takes");
        }
    }
}

// The text of a number box written in `from` and read in `to`.
void checkCarried(const QString &written, const QString &read, const QLocale &from,
                  const QLocale &to) {
    const std::optional<QString> plainWritten = kalvor::plainNumberText(written, from);
    if (plainWritten) {
        require(kalvor::plainNumberText(read, to) == plainWritten,
                "a number text keeps its form in the other locale");
    } else {
        require(read == written, "a text that is no number stays as typed");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const QLocale *locale : {&russian, &english}) {
        const QLocale &other = locale == &russian ? english : russian;
        const kalvor::DesignReading reading = kalvor::parseDesign(bytes, *locale);
        require(reading.design.has_value() != !reading.problem.isEmpty(),
                "a design or a problem, never both or neither");
        if (!reading.design)
            continue;
        const kalvor::Design &design = *reading.design;
        checkDesign(design);

        const QByteArray text = kalvor::designText(design, *locale);
        const kalvor::DesignReading again = kalvor::parseDesign(text, *locale);
        require(again.design.has_value() && *again.design == design, "written and read back");

        const kalvor::DesignReading elsewhere = kalvor::parseDesign(text, other);
        require(elsewhere.design.has_value(), "read in the other locale");
        for (const auto &[window, texts] : design)
            for (const auto &[box, written] : texts) {
                const QString &read = elsewhere.design->at(window).at(box);
                if (kalvor::isNumberBox(box))
                    checkCarried(written, read, *locale, other);
                else
                    require(read == written, "the combo box's text as typed");
            }
    }
    return 0;
}
