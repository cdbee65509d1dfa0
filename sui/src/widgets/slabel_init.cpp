// A label from its element record and from a library painter. Only the
// properties the record was given are applied; the rest keep the label's
// defaults.
#include "clib/base/saturate.h"
#include "sui/data/sdata.h"
#include "sui/data/spainter.h"
#include "sui/widgets/slabel.h"

namespace sui {

int slabel::init_from_data(sdata* data) {
    auto* record = dynamic_cast<sdata_label*>(data);
    if (!record || !sbase::init_from_data(data)) return 0;
    if (record->is_set(18)) set_font_name(record->font_name.c_str());
    if (record->is_set(19)) set_font_size(clib::saturate_int(record->font_size));
    if (record->is_set(21)) set_font_color(record->font_color);
    if (record->is_set(22)) set_layout(record->layout);
    if (record->is_set(24)) set_is_multiline(record->multi_line);
    if (record->is_set(25)) {
        border_color_ = record->border_color;
        update_border_color();
    }
    if (record->is_set(26)) border_weight_ = record->border_weight;
    dirty_ = true;
    return 1;
}

int slabel::init_from_lib(spainter* painter) {
    auto* record = dynamic_cast<spainter_label*>(painter);
    if (!record || !sbase::init_from_lib(painter)) return 0;
    set_text_utf8(record->text.c_str());
    // A label from a library has a fixed size.
    set_width_height(record->width, record->height);
    return 1;
}

}  // namespace sui
