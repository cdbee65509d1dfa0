#pragma once
// The check the UI's file readers run on a file before reading it: the
// 44-byte file header must carry the expected kind and its lengths must add
// up to the file's size.
#include <cstdint>

namespace sui {
namespace file_header_util {

// Any kind passes; the kind found is reported back.
constexpr std::uint8_t any_kind = 30;

// full_path is a file path as the location search returns it. *kind is the
// expected kind (any_kind: accept any and write the header's kind back);
// *size, when size is given, receives the file size. A file that cannot be
// opened fails and is left alone. A short file, a wrong kind or wrong
// lengths fail; such a file is removed when it lies in the write path (a
// damaged download, replaced by the next one), and kept with a log line
// when it is part of the shipped data.
bool check_and_remove(const char* full_path, std::uint8_t* kind, std::uint32_t* size);
// The same with the kind by value (the kind found is dropped).
bool check_and_remove(const char* full_path, std::uint8_t kind, std::uint32_t* size = nullptr);

}  // namespace file_header_util
}  // namespace sui
