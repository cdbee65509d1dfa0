// A label from its element record and from a library painter.
#include "sui/slabel.h"

namespace sui {

int slabel::init_from_data(sdata* data) { return sbase::init_from_data(data); }

int slabel::init_from_lib(spainter* painter) { return sbase::init_from_lib(painter); }

}  // namespace sui
