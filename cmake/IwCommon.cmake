# Settings shared by every target of the project.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# ccache, with paths made relative to the source folder so that a fresh clone
# in another folder hits the cache that an earlier build filled.
find_program(IW_CCACHE ccache)
if(IW_CCACHE)
  # Precompiled headers are cached only when ccache may ignore their
  # time stamps and the macros they define.
  set(IW_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${IW_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${IW_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${IW_LAUNCHER})
endif()

# LLVM's linker (lld, installed by scripts/setup) instead of the GNU linker:
# it links the sanitized library and the test programs two to four times
# faster (cmake/README.md).
# A machine without it links with the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld IW_HAVE_LLD)
if(IW_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(IW_SANITIZE)
  set(IW_SANITIZER_FLAGS -fsanitize=address,undefined
      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  # Clang's UBSan also checks that a call through a function pointer meets a
  # function of the pointer's own type (GCC's has no such check). The plug-in
  # interfaces are C tables whose slots take their own interface as the first
  # argument and are called through the base interface's table, as in COM:
  # that calling pattern is the interface's definition, so the check is left
  # out (cmake/README.md). Every other check stays.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND IW_SANITIZER_FLAGS -fno-sanitize=function)
  endif()
  add_compile_options(${IW_SANITIZER_FLAGS} -O1)
  add_link_options(${IW_SANITIZER_FLAGS})
  # Line tables only: the sanitizers' stacks keep file and line, while the
  # objects shrink to a fraction of full debug information. The program's
  # tree of ./scripts/start is built with line tables too (set there).
  set(CMAKE_C_FLAGS_DEBUG "-g1")
  set(CMAKE_CXX_FLAGS_DEBUG "-g1")
endif()

# Warnings are errors in our own code; third-party headers come in as system
# headers and are not checked.
function(iw_own_code target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC's flow-analysis warnings depend on how far the optimiser inlines, so
  # the -O2 build of the start command can see ones the tested -O1 tree never
  # shows, often false. There they stay warnings: the user's first command
  # must not fail on what CI could not see. The test tree keeps them errors.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT IW_SANITIZE)
    target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized -Wno-error=array-bounds
        -Wno-error=stringop-overflow -Wno-error=stringop-overread -Wno-error=dangling-pointer
        -Wno-error=use-after-free -Wno-error=free-nonheap-object -Wno-error=null-dereference)
  endif()
  # Position-independent code lets any exported function be replaced at load
  # time, so GCC will not inline a public function even into its own file
  # (the filer's one-value reads and writes, the path pool's allocation).
  # Nothing replaces our functions that way.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  endif()
  # In a unity batch every source is an included file, and GCC takes a
  # class of one source that holds a type from its anonymous namespace for a
  # header's class that would break the one-definition rule.
  if(IW_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  # GCC 12 at -O2 and above reports overlapping copies inside libstdc++'s
  # own string concatenation ("text" + std::string), where none exist (GCC
  # bug 105329); which sources it hits changes with every new unity batch.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  # Clang's -Wall (the fuzz builds use clang) also reports a member that
  # hides the base class's overloads of its name, which the object classes
  # do on purpose (a subclass's Set, Init or InitAide takes its own
  # arguments), and booleans combined with & instead of &&, which the path
  # geometry does on purpose to avoid branches. GCC's -Wall has neither.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Wno-overloaded-virtual -Wno-bitwise-instead-of-logical)
  endif()
endfunction()

# Test programs, their helpers, benchmark programs and fuzz replay drivers
# (harness code, not the library under test): in the sanitized tree they
# are compiled without optimisation. They are most of that tree's compile
# time (GoogleTest's macros expand every check into a large body that the
# optimiser and the sanitizers' instrumentation both walk), while the time
# the tests take is spent in the library, which keeps -O1. The sanitizers
# stay on in the harness too, so a test's own misuse of a buffer the library
# hands back is still caught. See cmake/README.md.
#
# The harness also goes without line tables (-g0): they took a fifth of a
# test batch's compile time at -O0. GoogleTest's messages and UBSan's reports
# carry their file and line in the code itself; an ASan report names a
# harness frame's function, and a library frame's file and line as before.
#
# Of UBSan's checks the harness leaves out the five that guard every pointer
# use: null, alignment, object-size, pointer-overflow and vptr. At -O0 they
# wrap each member access and call of a test body and were two fifths of a
# test batch's compile time and two thirds of its object. A null or stray
# pointer in test code still ends under ASan (a fault or a bad access, with
# its stack), and the library keeps every check, including vptr on each call
# and downcast it makes; the harness keeps the arithmetic checks (signed
# overflow, shifts, division, array bounds, enum and bool values).
#
# ASan checks the harness's memory accesses through calls into its run-time
# instead of inline code (GCC's call threshold 0): the same checks, a tenth
# less compile time of a test batch; the harness's own run time is small
# (the library keeps its inline checks).
function(iw_harness_code target)
  if(IW_SANITIZE AND NOT IW_FUZZ)
    target_compile_options(${target} PRIVATE -O0 -g0
      -fno-sanitize=null,alignment,object-size,pointer-overflow,vptr)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE --param=asan-instrumentation-with-call-threshold=0)
    endif()
  endif()
endfunction()
