# Turns a text file into a C++ source defining one std::string_view.
#   cmake -DIN=file -DOUT=out.cpp -DNAME=ns::name -P embed_text.cmake
file(READ "${IN}" content)
string(REGEX REPLACE "::[^:]+$" "" ns "${NAME}")
string(REGEX REPLACE "^.*::" "" var "${NAME}")
set(text "// Generated from ${IN}. Do not edit.\n#include <string_view>\nnamespace ${ns} {\nextern const std::string_view ${var};\nconst std::string_view ${var} = R\"__embed__(${content})__embed__\";\n}\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${text}")
