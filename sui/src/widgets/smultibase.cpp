/*
 * Keeps an ordered list of widgets that each hold one reference while listed, and lets an
 * indicator build its single widget from a painter record and keep it in a held slot.
 */
#include "sui/widgets/smultibase.h"

#include <algorithm>

#include "core/held.h"

#include "sui/core/sbase.h"
#include "sui/widgets/sui_indicate.h"
#include "sui/core/widget_factory.h"

namespace sui {

smultibase::~smultibase() {
    for (sbase* w : widgets_) w->del_ref();
}

int smultibase::add(sbase* w) {
    if (!w) return -1;
    auto it = std::find(widgets_.begin(), widgets_.end(), w);
    // A widget already listed is not added twice; its existing index comes back instead.
    if (it != widgets_.end()) return static_cast<int>(it - widgets_.begin());
    return append_new(w);
}

int smultibase::append_new(sbase* w) {
    if (!w) return -1;
    w->add_ref();
    widgets_.push_back(w);
    return static_cast<int>(widgets_.size() - 1);
}

sui_indicate::~sui_indicate() { set_widget(nullptr); }

bool sui_indicate::init_from(const spainter_indicate& record) {
    copy_settings(record);
    sbase* w = record.painter ? create_from_lib(record.painter) : nullptr;
    set_widget(w);
    // The slot took its own reference, so the factory's is dropped here and the slot alone keeps
    // the widget alive.
    if (w) w->del_ref();
    return w != nullptr;
}

void sui_indicate::set_widget(sbase* w) { hold_slot(widget_, w); }

}  // namespace sui
