// A text box from its element record and from a library painter.
#include "sui/stextbox.h"

namespace sui {

int stextbox::init_from_data(sdata* data) { return slabel::init_from_data(data); }

int stextbox::init_from_lib(spainter* painter) { return slabel::init_from_lib(painter); }

}  // namespace sui
