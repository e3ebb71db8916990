# Shared build helpers.

# Flags of code that runs in the Windows kernel: freestanding, no exceptions, no RTTI,
# no C++ standard library headers (so a standard container cannot creep in), no stack
# probes or red zone that the kernel does not allow.
set(MEMVAULT_KERNEL_CXX_FLAGS
    -ffreestanding -nostdinc++ -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables -mno-red-zone -fno-stack-protector -fno-builtin-malloc
    -Werror)

# Kernel and core code compiled for the host keeps the same language subset.
set(MEMVAULT_CORE_HOST_CXX_FLAGS -fno-exceptions -fno-rtti)

# A static library built for the kernel must have no global constructors: the kernel
# never runs them. Fail the build when one appears.
function(memvault_forbid_global_constructors target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${MEMVAULT_OBJDUMP} -DFILE=$<TARGET_FILE:${target}>
            -P ${PROJECT_SOURCE_DIR}/cmake/check_no_ctors.cmake
    VERBATIM)
endfunction()
