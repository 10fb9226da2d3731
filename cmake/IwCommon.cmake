# Settings shared by every target of the project.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# ccache, with paths made relative to the source folder so that a fresh clone
# in another folder hits the cache that an earlier build filled.
find_program(IW_CCACHE ccache)
if(IW_CCACHE)
  set(IW_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${IW_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${IW_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${IW_LAUNCHER})
endif()

if(IW_SANITIZE)
  set(IW_SANITIZER_FLAGS -fsanitize=address,undefined
      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${IW_SANITIZER_FLAGS} -O1)
  add_link_options(${IW_SANITIZER_FLAGS})
endif()

# Warnings are errors in our own code; third-party headers come in as system
# headers and are not checked.
function(iw_own_code target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
