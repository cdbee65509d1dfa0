#pragma once
// Expected bytes from python3's struct module, packed in one run.
#include <string>
#include <vector>

namespace test_support {

struct struct_item {
    std::string format;  // a struct format such as "<i"
    std::string args;    // python expressions for its values, such as "-2"
};

// The bytes of struct.pack(format, args) for every item, in order. Fails
// the calling test (and returns an empty list) when python3 cannot run.
std::vector<std::string> struct_pack_all(const std::vector<struct_item>& items);

// One item.
std::string struct_pack(const std::string& format, const std::string& args);

}  // namespace test_support
