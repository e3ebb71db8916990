# Fails the build unless FILE is a native-subsystem image importing only ntoskrnl.exe and
# hal.dll (anything else would not load as a kernel driver) and exporting nothing, that
# carries unwind data for its code and has no section both writable and executable. With
# SOURCE_DIR (the kernel shell's folder), also that pool and request mappings are taken in
# one place only, where the no-execute forms are chosen.
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${FILE}")
endif()
if(NOT dump MATCHES "Subsystem[ \t]+00000001")
  message(FATAL_ERROR "${FILE}: not a native-subsystem image")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(import ${imports})
  string(REGEX REPLACE "DLL Name: " "" dll "${import}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  if(NOT dll STREQUAL "ntoskrnl.exe" AND NOT dll STREQUAL "hal.dll")
    message(FATAL_ERROR "${FILE} imports ${dll}; a driver may import only ntoskrnl.exe and hal.dll")
  endif()
endforeach()
# A driver exports nothing; entries in the export table are internal functions the linker
# published.
if(dump MATCHES "Number in:[ \t\r\n]+Export Address Table[ \t]+([0-9a-fA-F]+)")
  if(NOT CMAKE_MATCH_1 MATCHES "^0+$")
    message(FATAL_ERROR "${FILE} exports functions; a kernel driver should export nothing")
  endif()
endif()

# Unwind data: without it Windows cannot walk the driver's frames (exceptions, bug check
# analysis, stack traces); -fno-asynchronous-unwind-tables drops it.
if(NOT dump MATCHES "Entry 3 [0-9a-fA-F]+ ([0-9a-fA-F]+) Exception Directory")
  message(FATAL_ERROR "${FILE}: no exception directory entry")
endif()
if(CMAKE_MATCH_1 MATCHES "^0+$")
  message(FATAL_ERROR "${FILE} carries no unwind data (.pdata): build it with unwind tables")
endif()
execute_process(COMMAND ${OBJDUMP} -h ${FILE} OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -h failed on ${FILE}")
endif()
if(NOT headers MATCHES "[ \t]\\.pdata[ \t]+0*[1-9a-fA-F]")
  message(FATAL_ERROR "${FILE} has no .pdata section")
endif()
# Each section is a line with its name and a line of flags; code must not be writable.
string(REGEX MATCHALL "[ \t]+[0-9]+ [^ \t\n]+[^\n]*\n[ \t]+[^\n]+" sections "${headers}")
foreach(section ${sections})
  if(section MATCHES "CODE" AND NOT section MATCHES "READONLY")
    string(REGEX MATCH "[0-9]+ ([^ \t\n]+)" name "${section}")
    message(FATAL_ERROR "${FILE}: section ${CMAKE_MATCH_1} is both writable and executable")
  endif()
endforeach()

if(DEFINED SOURCE_DIR)
  # Data pool and request mappings come only from kernel_port.cpp, which picks the
  # no-execute pool types and mapping flag at run time (Windows 8 and later).
  file(GLOB sources ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME)
    if(name STREQUAL "kernel_port.cpp")
      continue()
    endif()
    file(READ ${source} text)
    # Calls (a name followed by its argument list) and pool type names.
    foreach(use "ExAllocatePool[A-Za-z0-9]*[ \t]*\\(" "MmGetSystemAddressForMdl[A-Za-z]*[ \t]*\\("
                "MmMapLockedPages[A-Za-z]*[ \t]*\\(" "MmAllocate[A-Za-z]*[ \t]*\\(" "NonPagedPool")
      if(text MATCHES "${use}")
        message(FATAL_ERROR "${source}: '${CMAKE_MATCH_0}': take pool through Allocator() and map requests with MapRequestBuffer()")
      endif()
    endforeach()
  endforeach()
  file(READ ${SOURCE_DIR}/kernel_port.cpp port)
  foreach(required "NonPagedPoolNx" "NonPagedPoolNxCacheAligned" "RtlGetVersion" "MdlMappingNoExecute")
    if(NOT port MATCHES "${required}")
      message(FATAL_ERROR "kernel_port.cpp no longer uses ${required}")
    endif()
  endforeach()
  # Outside the runtime choice no pool type of executable non-paged pool is named.
  string(REGEX MATCHALL "NonPagedPool[A-Za-z]*" pool_types "${port}")
  set(executable_count 0)
  foreach(type ${pool_types})
    if(NOT type MATCHES "Nx")
      math(EXPR executable_count "${executable_count}+1")
    endif()
  endforeach()
  # The two fallbacks for Windows 7 (the variables' initial values) and nothing else.
  if(executable_count GREATER 2)
    message(FATAL_ERROR "kernel_port.cpp names executable non-paged pool beyond the Windows 7 fallback")
  endif()
endif()
