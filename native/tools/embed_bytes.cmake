# Turns a binary file into a C++ source defining one std::span<const unsigned char>.
#   cmake -DIN=file -DOUT=out.cpp -DNAME=ns::name -P embed_bytes.cmake
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "::[^:]+$" "" ns "${NAME}")
string(REGEX REPLACE "^.*::" "" var "${NAME}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
set(text "// Generated from ${IN}. Do not edit.\n#include <span>\nnamespace ${ns} {\nnamespace { const unsigned char data[] = {${bytes}}; }\nextern const std::span<const unsigned char> ${var};\nconst std::span<const unsigned char> ${var}(data, sizeof data);\n}\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${text}")
