// Which arithmetic a computation of the library runs in, selectable so that a test can run
// the same arguments both ways and compare the outcomes bit for bit (the differential fuzz
// target does).
//   Arithmetic::Exported  the arithmetic the export chooses (plain extended where it may);
//   Arithmetic::Checked   kalvor::Ext throughout, every operation checked.
#pragma once

namespace kalvorlib::detail {

enum class Arithmetic { Exported, Checked };

} // namespace kalvorlib::detail
