#pragma once
// A list widget's live indicator: the thirteen settings of an indicator
// record and the widget built from the record's painter (one reference).
#include "sui/data/spainter.h"

namespace sui {

class sbase;

class sui_indicate : public sindicate {
public:
    sui_indicate() = default;
    ~sui_indicate() override;

    // Copies the record's settings and builds the widget from its painter;
    // false (settings copied, no widget) when nothing could be built.
    bool init_from(const spainter_indicate& record);
    // Releases the held widget and holds the new one (null clears).
    void set_widget(sbase* w);
    sbase* get_widget() const { return widget_; }

private:
    sbase* widget_ = nullptr;
};

}  // namespace sui
