// A message sink for the benchmarks: counts the boxes a click shows and keeps the last
// text, so that a measured click can be checked to have shown none.
#pragma once

#include "MessageBoxes.h"

#include <QString>

class CountedMessages final : public kalvor::MessageSink {
public:
    void show(kalvor::MessageKind, const QString &text) override {
        ++count;
        last = text;
    }
    int count = 0;
    QString last;
};
