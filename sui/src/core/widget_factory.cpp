/*
 * Builds widgets from a numeric type code. A maker registered for a code from 1 to
 * sui_type_conveyor comes first; otherwise a fixed switch constructs the class, and codes it does
 * not list give nullptr. create_from_data and create_from_lib add initialisation from an sdata
 * element or a spainter, and drop the widget's reference when that fails. Both run under a guard
 * that keeps a stack of the elements being built, refusing an element already on it and any build
 * past max_build_depth.
 */
#include "sui/core/widget_factory.h"

#include <algorithm>
#include <vector>

#include "clib/base/log.h"
#include "sui/animated/sanimation.h"
#include "sui/data/sdata.h"
#include "sui/data/spainter.h"
#include "sui/widgets/sbutton.h"
#include "sui/widgets/scomponent.h"
#include "sui/widgets/sconveyor.h"
#include "sui/widgets/sflop.h"
#include "sui/widgets/simage.h"
#include "sui/widgets/sline.h"
#include "sui/widgets/srichbox.h"
#include "sui/widgets/sprogress.h"
#include "sui/widgets/slist.h"
#include "sui/widgets/sshape.h"
#include "sui/widgets/slabel.h"
#include "sui/widgets/stextbox.h"

namespace sui {

namespace {

// One slot per type code, indexed directly; zero-initialised, so an unregistered code falls
// through to the switch.
widget_maker g_makers[sui_type_end] = {};

}  // namespace

void set_widget_maker(int type, widget_maker maker) {
    // Codes outside 1 to sui_type_conveyor are ignored; registering a null maker empties the slot
    // and brings back the built-in class.
    if (type >= 1 && type <= static_cast<int>(sui_type_conveyor)) g_makers[type] = maker;
}

sbase* create_widget(int type) {
    // A registered maker wins even for kinds the switch also builds.
    if (type >= 1 && type <= static_cast<int>(sui_type_conveyor) && g_makers[type]) return g_makers[type](type);
    switch (type) {
    case sui_type_image:
        return new simage(sui_type_image);
    case sui_type_circle:
        return new scircle(sui_type_circle);
    case sui_type_rectangle:
        return new srectangle(sui_type_rectangle);
    case sui_type_label:
        return new slabel(sui_type_label);
    case sui_type_animation:
        return new sanimation();
    case sui_type_component:
        return new scomponent(sui_type_component, true);
    case sui_type_progress:
        return new sprogress(sui_type_progress);
    case sui_type_trackbar:
        return new strackbar(sui_type_trackbar);
    case sui_type_button:
        return new sbutton();
    case sui_type_checkbox:
        return new scheckbox(sui_type_checkbox);
    case sui_type_textbox:
        return new stextbox(sui_type_textbox);
    case sui_type_richbox:
        return new srichbox(sui_type_richbox);
    case sui_type_line:
        return new sline(sui_type_line);
    case sui_type_flop:
        return new sflop(sui_type_flop);
    case sui_type_conveyor:
        return new sconveyor(sui_type_conveyor);
    case sui_type_list:
        return new slist(sui_type_list);
    case sui_type_listview:
        return new slistview();
    default:
        // Kinds join this table as they are built; 16 has no widget class
        // and 19 (the placeholder) is never made here.
        return nullptr;
    }
}

namespace {

// The elements being built, innermost last.
std::vector<const sdata*>& building() {
    static std::vector<const sdata*> stack;
    return stack;
}

// Marks an element as being built while it lives; refused (ok() false) when
// the element is already being built or the build is too deep.
class build_guard {
public:
    explicit build_guard(const sdata* element) {
        std::vector<const sdata*>& stack = building();
        // Refused once the stack holds max_build_depth elements, or when this element is already
        // open, meaning some build started inside it has reached it again.
        if (static_cast<int>(stack.size()) >= max_build_depth ||
            (element && std::find(stack.begin(), stack.end(), element) != stack.end())) {
            clib::debug_log("[UI ERROR] recursive element: %s\n", element ? element->get_name().c_str() : "");
            // pushed_ stays false, so ok() reports the refusal and the destructor pops nothing.
            return;
        }
        stack.push_back(element);
        pushed_ = true;
    }
    ~build_guard() {
        // Guards live inside nested build calls, so the top of the stack is always the element
        // this guard pushed.
        if (pushed_) building().pop_back();
    }
    build_guard(const build_guard&) = delete;
    build_guard& operator=(const build_guard&) = delete;
    bool ok() const { return pushed_; }

private:
    bool pushed_ = false;
};

}  // namespace

sbase* create_from_data(sdata* data) {
    if (!data) return nullptr;
    build_guard guard(data);
    if (!guard.ok()) return nullptr;
    // The guard lives until return, so any build started from within init_from_data finds this
    // element on the stack.
    sbase* w = create_widget(static_cast<int>(data->get_type()));
    if (!w) return nullptr;
    if (!w->init_from_data(data)) {
        // A failed init releases the widget through its own reference count, and the caller gets
        // only nullptr.
        w->del_ref();
        return nullptr;
    }
    return w;
}

sbase* create_from_lib(spainter* painter) {
    if (!painter) return nullptr;
    // The guard is keyed on the painter's element, so a build from data and a build from a painter
    // of the same element count as the same build.
    build_guard guard(painter->get_element());
    if (!guard.ok()) return nullptr;
    sbase* w = create_widget(static_cast<int>(painter->get_type()));
    if (!w) return nullptr;
    if (!w->init_from_lib(painter)) {
        w->del_ref();
        return nullptr;
    }
    return w;
}

}  // namespace sui
