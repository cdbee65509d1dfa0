# Warnings and sanitizers shared by every target of the project.
add_library(client_options INTERFACE)
target_compile_options(client_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter>
  $<$<COMPILE_LANGUAGE:C>:-Wall>)

if(CLIENT_SANITIZE AND CLIENT_TSAN)
  message(FATAL_ERROR "CLIENT_SANITIZE and CLIENT_TSAN cannot be combined")
endif()
if(CLIENT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(CLIENT_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
