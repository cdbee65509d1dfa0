// A text box from its element record: the label's properties, then the
// password flag, the limit and the multi-line flag it was given.
#include "sui/data/sdata.h"
#include "sui/widgets/stextbox.h"

namespace sui {

int stextbox::init_from_data(sdata* data) {
    if (!slabel::init_from_data(data)) return 0;
    auto* record = dynamic_cast<sdata_textbox*>(data);
    if (!record) return 1;
    if (record->is_set(29)) set_is_password(record->password, "*");
    if (record->is_set(28)) set_max_length(record->max_length);
    if (record->is_set(30)) set_is_multiline(record->multi_line_input);
    return 1;
}

int stextbox::init_from_lib(spainter* painter) { return slabel::init_from_lib(painter); }

}  // namespace sui
