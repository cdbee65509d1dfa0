#pragma once
// The root of every UI object: called once a frame while registered with
// the UI root's update list (a clib::process), and reference counted (a
// clib::refobject born with its creator's reference).
#include "clib/object/refobject.h"
#include "clib/process/process.h"

namespace sui {

class sui_object : public clib::process, public clib::refobject {
public:
    sui_object() = default;
    ~sui_object() override = default;
};

}  // namespace sui
