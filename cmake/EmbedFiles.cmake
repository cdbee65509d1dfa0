# Run as a script (cmake -P): writes OUT, a C++ source that holds the bytes
# of files for a program that must not depend on where the source tree is
# (the fuzz targets). FILES lists SYMBOL=PATH entries separated by "|";
# each file becomes
#   extern const unsigned char SYMBOL[];       its bytes, then a zero byte
#   extern const std::size_t SYMBOL_size;      the count of its bytes
set(text "// Made by cmake/EmbedFiles.cmake from the files it names.\n#include <cstddef>\n")
string(REPLACE "|" ";" entries "${FILES}")
foreach(entry ${entries})
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 symbol)
  list(GET parts 1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "extern const unsigned char ${symbol}[] = {${bytes}0};\n"
                     "extern const std::size_t ${symbol}_size = ${size};\n")
endforeach()
file(WRITE "${OUT}" "${text}")
