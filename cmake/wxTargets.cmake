# Debian ships no wxWidgets CMake package, so the FindwxWidgets module is used.
# It returns variables rather than targets and every call resets them, hence one
# call per component set, each wrapped in an INTERFACE library.

function(tavrin_wrap_wx target)
  add_library(${target} INTERFACE)
  # SYSTEM keeps the toolkit's own headers out of our warning output.
  target_include_directories(${target} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${target} INTERFACE ${wxWidgets_DEFINITIONS})
  separate_arguments(_wx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
  target_compile_options(${target} INTERFACE ${_wx_flags})
  target_link_libraries(${target} INTERFACE ${wxWidgets_LIBRARIES})
endfunction()

find_package(wxWidgets 3.2 REQUIRED COMPONENTS base)
tavrin_wrap_wx(tavrin_wx_base)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
tavrin_wrap_wx(tavrin_wx_gui)
