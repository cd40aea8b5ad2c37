# Stand-ins for the functions of shared libraries that a program or library
# loads on their first call instead of at its start (x86-64, System V).
#
# A list file names each library on a line of its own, followed by its
# functions, indented, one a line ('#' starts a comment). For each function
# the generated source defines a hidden symbol of the same name, so the
# calls of the program (or shared library) it is linked into bind to it and
# `--as-needed` leaves the library out of its dependencies. The stand-in
# jumps through a slot; until the slots are filled it saves the argument
# registers, loads the libraries and fills every slot, and then jumps on, so
# the callee sees its arguments as they were passed. A library or function
# that cannot be found then ends the process, saying which: no stand-in can
# report a failure to its caller.
#
#   casoru_generate_deferred_stubs(list.txt ${CMAKE_CURRENT_BINARY_DIR}/stubs.cpp casoru_calls)
#
# The source also defines, with C linkage and hidden,
# `bool <prefix>_load(char* error, std::size_t size)`: loads them all now
# (once per process; later calls answer the first one's outcome), so a caller
# that can report a failure does so instead.
function(casoru_generate_deferred_stubs list_file out_file prefix)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines)
  set(libraries "")
  set(functions "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#" OR line MATCHES "^[ \t]*$")
      continue()
    endif()
    string(STRIP "${line}" name)
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_.+-]*$")
      message(FATAL_ERROR "${list_file}: not a library or function name: '${name}'")
    endif()
    if(line MATCHES "^[ \t]")
      if(NOT libraries)
        message(FATAL_ERROR "${list_file}: function ${name} comes before any library")
      endif()
      list(APPEND functions ${name})
    else()
      list(APPEND libraries ${name})
    endif()
  endforeach()
  list(LENGTH functions count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${list_file}: no functions")
  endif()

  set(stubs "")
  set(names "")
  set(index 0)
  foreach(fn IN LISTS functions)
    math(EXPR offset "${index} * 8")
    string(APPEND stubs
      "    .p2align 4\n"
      "    .globl ${fn}\n"
      "    .hidden ${fn}\n"
      "    .type ${fn}, @function\n"
      "${fn}:\n"
      "    movq ${prefix}_slots+${offset}(%rip), %r11\n"
      "    testq %r11, %r11\n"
      "    jz 1f\n"
      "    jmp *%r11\n"
      "1:  movl $${index}, %r11d\n"
      "    jmp ${prefix}_first_call\n"
      "    .size ${fn}, .-${fn}\n")
    string(APPEND names "    \"${fn}\",\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set(library_names "")
  foreach(lib IN LISTS libraries)
    string(APPEND library_names "    \"${lib}\",\n")
  endforeach()
  math(EXPR slot_bytes "${count} * 8")
  file(RELATIVE_PATH list_name ${CMAKE_SOURCE_DIR} ${list_file})
  # Its private names and its top-level assembly stay out of the unity batches.
  set_source_files_properties(${out_file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

  # The first call comes in with the callee's arguments in rdi, rsi, rdx, rcx,
  # r8, r9 and xmm0-7 (al counts the vector registers of a variadic call) and
  # the stack 8 bytes off a 16-byte boundary; eight pushes keep that, and 136
  # bytes more align it for the call.
  file(CONFIGURE OUTPUT ${out_file} CONTENT "// Generated from ${list_name} by cmake/deferred_libraries.cmake.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern \"C\" {
extern void* ${prefix}_slots[];
}

namespace {

constexpr std::size_t kDeferredCount = ${count};
constexpr const char* kDeferredNames[] = {
${names}};
constexpr const char* kDeferredLibraries[] = {
${library_names}};

struct DeferredLoad {
    std::once_flag once;
    bool ok = false;
    std::string error;
};

// Once per process, like the libraries it loads.
DeferredLoad& deferredLoad()
{
    static DeferredLoad load;
    return load;
}

void loadDeferred(DeferredLoad& load)
{
    std::vector<void*> handles;
    for (const char* lib : kDeferredLibraries) {
        // Local: the calls bind through the slots, and nothing loaded later
        // searches these libraries.
        void* handle = dlopen(lib, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            load.error = std::string(\"the library \") + lib + \" could not be loaded: \" + (why ? why : \"\");
            return;
        }
        handles.push_back(handle);
    }
    std::vector<void*> functions(kDeferredCount, nullptr);
    for (std::size_t i = 0; i < kDeferredCount; ++i) {
        for (void* handle : handles) {
            functions[i] = dlsym(handle, kDeferredNames[i]);
            if (functions[i])
                break;
        }
        if (!functions[i]) {
            load.error = std::string(\"no library of ${list_name} has the function \") + kDeferredNames[i];
            return;
        }
    }
    // A stand-in on another thread may read its slot while it is written:
    // whole words, so it jumps either to the function or to the first-call
    // path, which waits for this load.
    for (std::size_t i = 0; i < kDeferredCount; ++i)
        __atomic_store_n(&${prefix}_slots[i], functions[i], __ATOMIC_RELEASE);
    load.ok = true;
}

}  // namespace

extern \"C\" __attribute__((visibility(\"hidden\"))) bool ${prefix}_load(char* error, std::size_t size)
{
    DeferredLoad& load = deferredLoad();
    std::call_once(load.once, [&load] { loadDeferred(load); });
    if (!load.ok && error && size > 0)
        std::snprintf(error, size, \"%s\", load.error.c_str());
    return load.ok;
}

extern \"C\" __attribute__((visibility(\"hidden\"))) void ${prefix}_load_all()
{
    char error[512];
    if (!${prefix}_load(error, sizeof error)) {
        std::fprintf(stderr, \"%s\\n\", error);
        std::abort();
    }
}

asm(R\"(
    .bss
    .p2align 3
    .globl ${prefix}_slots
    .hidden ${prefix}_slots
${prefix}_slots:
    .zero ${slot_bytes}

    .text
    .p2align 4
    .type ${prefix}_first_call, @function
${prefix}_first_call:
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    pushq %r11
    subq $136, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    call ${prefix}_load_all
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $136, %rsp
    popq %r11
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    leaq ${prefix}_slots(%rip), %r10
    jmp *(%r10,%r11,8)
    .size ${prefix}_first_call, .-${prefix}_first_call

${stubs}
    .text
)\");
" @ONLY)
endfunction()

# Fails the build of `target` when it still depends on one of the libraries of
# `list_file`: one of its functions is missing from the list, and the linker
# took it from the library itself.
function(casoru_check_deferred_libraries target list_file)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DLIST=${list_file} -DREADELF=${CMAKE_READELF}
      -P ${CMAKE_SOURCE_DIR}/cmake/check_deferred_libraries.cmake
    VERBATIM)
endfunction()
