// Initialisation of widgets from element and painter records.
#include "sui/sbase.h"

namespace sui {

int sbase::init_from_data(sdata* data) { return 0; }

int sbase::init_from_lib(spainter* painter) { return 0; }

}  // namespace sui
