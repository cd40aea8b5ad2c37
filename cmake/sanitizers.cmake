# AddressSanitizer and UndefinedBehaviorSanitizer for the test build.
# CASORU_SANITIZE=ON instruments everything we compile; every program we build
# then carries the runtime options below, so a test, the programs it starts as
# child processes and a program started by hand all stop at the first error
# with its stack, whoever launched them and whatever their environment.
option(CASORU_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(CASORU_SANITIZE)
  # UndefinedBehaviorSanitizer without its null and alignment checks: with
  # them it guarded every pointer use and member access, a third of the
  # compile time of a batch of the layers' code (106 s against 72 s). A null
  # pointer used still stops the program, at AddressSanitizer's fault
  # handler with its stack, and this x86-64 code reads unaligned data without
  # harm. Its check of pointer arithmetic that wraps around the address space
  # goes too: it cost a tenth of a layer batch's compile time (67 s against
  # 75 s), and a wrapped pointer points outside every allocation, where
  # AddressSanitizer stops the program at its first use. Every other check of
  # the sanitizer stays.
  set(CASORU_SANITIZER_FLAGS
    -fsanitize=address,undefined -fno-sanitize=null,alignment,pointer-overflow
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${CASORU_SANITIZER_FLAGS})
  # -Og keeps the instrumented code optimised (values in registers, small
  # functions inlined, so timing and races look like a user's build) and
  # leaves out the -O1 passes that cost the most to compile and change the
  # least here (dead-store elimination, scalar replacement, points-to
  # analysis, if-conversion): four batches of the layers took 243 CPU
  # seconds at -O1 and take 170, a window test program and a calls test
  # program run as fast (150 s against 149 s, 114 s against 118 s on two
  # cores). The layers are most of what the suite costs to build.
  string(REPLACE "-O2" "-Og" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REPLACE "-O2" "-Og" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
  add_link_options(-fsanitize=address,undefined)
endif()

# Called once every target exists: the runtime options go into each program.
function(casoru_add_sanitizer_defaults)
  if(NOT CASORU_SANITIZE)
    return()
  endif()
  set(dirs ${CMAKE_SOURCE_DIR})
  set(programs "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      get_target_property(imported ${t} IMPORTED)
      if(type STREQUAL "EXECUTABLE" AND NOT imported)
        list(APPEND programs ${t})
      endif()
    endforeach()
  endwhile()
  # The JPEG library keeps thread-local data and Qt's image plugin loads it
  # late, so glibc hands its block out of the heap. The leak checker then
  # guesses that block's bounds from a header an older glibc wrote before it,
  # reads nonsense wherever the block happens to sit 16 bytes past a page,
  # and crashes at exit after the test passed. Loaded with the program, the
  # library's block is part of the static one, which the checker knows.
  # Qt's GStreamer media plugin, loaded once a video sink or a media device
  # list is first used, brings thread-local data of its own and of the
  # debugging libraries GStreamer links (libdw, libelf, libunwind): the same
  # crash at exit, so they are loaded with the program too.
  find_library(CASORU_LATE_TLS_JPEG NAMES libjpeg.so.62 jpeg)
  find_library(CASORU_LATE_TLS_DW NAMES libdw.so.1)
  find_library(CASORU_LATE_TLS_ELF NAMES libelf.so.1)
  find_library(CASORU_LATE_TLS_UNWIND NAMES libunwind.so.8)
  find_file(CASORU_LATE_TLS_GST_MEDIA libgstreamermediaplugin.so
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/qt6/plugins/multimedia NO_DEFAULT_PATH)
  set(late_tls "")
  foreach(lib CASORU_LATE_TLS_JPEG CASORU_LATE_TLS_DW CASORU_LATE_TLS_ELF CASORU_LATE_TLS_UNWIND
      CASORU_LATE_TLS_GST_MEDIA)
    if(${lib})
      string(APPEND late_tls ",${${lib}}")
    endif()
  endforeach()
  foreach(t ${programs})
    target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
    if(late_tls)
      target_link_options(${t} PRIVATE "LINKER:--push-state,--no-as-needed${late_tls},--pop-state")
    endif()
  endforeach()
  set_source_files_properties(${CMAKE_SOURCE_DIR}/cmake/sanitizer_defaults.cpp
    TARGET_DIRECTORY ${programs}
    PROPERTIES COMPILE_DEFINITIONS
      "CASORU_LSAN_SUPPRESSIONS=\"${CMAKE_SOURCE_DIR}/cmake/lsan.supp\"")
endfunction()
