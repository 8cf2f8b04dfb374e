// The reader of design files on arbitrary bytes. Properties:
//   - no crash, no hang, no sanitizer report;
//   - every input gives exactly one of a design or a problem to report (a non-empty text);
//   - a design holds every section and box of the format and nothing else, and written out
//     again it reads back to the same design.
#include "FuzzSupport.h"

#include "DesignFile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using kalvor::fuzz::require;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const kalvor::DesignReading reading = kalvor::parseDesign(bytes);
    require(reading.design.has_value() != !reading.problem.isEmpty(),
            "a design or a problem, never both or neither");
    if (!reading.design)
        return 0;

    const kalvor::Design &design = *reading.design;
    const auto &sections = kalvor::designSections();
    require(design.size() == sections.size(), "one entry per section");
    for (const kalvor::DesignSection &section : sections) {
        const auto found = design.find(section.window);
        require(found != design.end(), "every section");
        require(found->second.size() == static_cast<std::size_t>(section.boxes.size()),
                "every box and no other");
        for (const QString &box : section.boxes)
            require(found->second.contains(box), "every box");
    }

    const kalvor::DesignReading again = kalvor::parseDesign(kalvor::designText(design));
    require(again.design.has_value() && *again.design == design, "written and read back");
    return 0;
}
