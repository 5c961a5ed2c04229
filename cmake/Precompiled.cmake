# Precompiled headers (TAVRIN_PCH, on in the test script): the toolkit's and
# the test framework's headers are most of what each file compiles, so one
# precompiled copy per group of targets with the same flags roughly halves a
# full build. Off by default, so that an ordinary build still checks that
# each file includes what it uses.
option(TAVRIN_PCH "Precompile the toolkit's and the test framework's headers" OFF)

set(tavrin_pch_std <algorithm> <cstdint> <functional> <memory> <string> <vector>)
set(tavrin_pch_base ${tavrin_pch_std} <wx/string.h> <wx/log.h> <wx/filename.h> <wx/file.h>)
set(tavrin_pch_gui ${tavrin_pch_base} <wx/wx.h>)
set(tavrin_pch_base_tests ${tavrin_pch_base} <gtest/gtest.h>)
set(tavrin_pch_gui_tests ${tavrin_pch_gui} <gtest/gtest.h>)

# tavrin_precompile(GROUP TARGET...): GROUP is base, gui, base_tests or
# gui_tests (the toolkit's GUI headers only where its GUI library is linked). The first
# target named in a group builds its headers; the others reuse them, which
# needs the same compiler flags, so a group holds only targets that share
# them.
function(tavrin_precompile group)
  if(NOT TAVRIN_PCH)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY tavrin_pch_owner_${group})
  foreach(target ${ARGN})
    if(NOT TARGET ${target})
      continue()
    endif()
    if(owner)
      target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
      target_precompile_headers(${target} PRIVATE ${tavrin_pch_${group}})
      set(owner ${target})
      set_property(GLOBAL PROPERTY tavrin_pch_owner_${group} ${target})
    endif()
  endforeach()
endfunction()
