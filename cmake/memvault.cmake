# Shared build helpers.

# Flags of code that runs in the Windows kernel: freestanding, no exceptions, no RTTI,
# no C++ standard library headers (so a standard container cannot creep in), no stack
# probes or red zone that the kernel does not allow; unwind data (.pdata) kept, since
# Windows walks the stack through it for exceptions, bug checks and stack traces.
set(MEMVAULT_KERNEL_CXX_FLAGS
    -ffreestanding -nostdinc++ -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fasynchronous-unwind-tables -mno-red-zone -fno-stack-protector -fno-builtin-malloc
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

# A Wine suite of the shipped programs: NAME runs the i686 build under WoW64 and is reported
# skipped, with the probe's reason, where this machine cannot run i686 programs; NAME.x86_64
# runs the x86_64 twin only there (skipped as covered otherwise), so each run pays for one
# side. In COMMAND, the word @TREE@ stands for the build tree of the side that runs.
function(memvault_add_i686_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "COMMAND" ${ARGN})
  foreach(side i686 twin)
    if(side STREQUAL "i686")
      set(test_name ${name})
      set(tree ${MEMVAULT_WIN32_DIR})
    else()
      set(test_name ${name}.x86_64)
      set(tree ${MEMVAULT_WIN64_DIR})
    endif()
    string(REPLACE "@TREE@" "${tree}" command "${ARG_COMMAND}")
    add_test(NAME ${test_name}
             COMMAND bash ${PROJECT_SOURCE_DIR}/tools/wine/run-i686.sh ${side} ${MEMVAULT_I686_STATUS}
                     ${MEMVAULT_WIN32_DIR} ${command})
    set_tests_properties(${test_name} PROPERTIES LABELS "wine;${side}" FIXTURES_REQUIRED wine_i686
                         SKIP_RETURN_CODE 77 TIMEOUT ${ARG_TIMEOUT})
  endforeach()
endfunction()

# A version resource (file and product version from the project's one version number,
# company, product, description, copyright), and optionally an application manifest and an
# icon, linked into a Windows binary. windres runs as a custom command: the targets' C++
# compile options would not suit it.
#   memvault_add_version_resource(TARGET TYPE app|dll|driver FILENAME NAME DESCRIPTION TEXT
#                                 [ADMIN_MANIFEST [COMMON_CONTROLS]] [ICON FILE] [DEPENDS FILES...])
# ADMIN_MANIFEST embeds cmake/app.manifest.in: administrator rights, the supported Windows
# versions, DPI awareness; COMMON_CONTROLS adds common controls 6 to it.
function(memvault_add_version_resource target)
  cmake_parse_arguments(MV_RC "ADMIN_MANIFEST;COMMON_CONTROLS" "TYPE;FILENAME;DESCRIPTION;ICON" "DEPENDS" ${ARGN})
  if(MV_RC_TYPE STREQUAL "app")
    set(MV_RC_FILETYPE VFT_APP)
    set(MV_RC_FILESUBTYPE VFT2_UNKNOWN)
  elseif(MV_RC_TYPE STREQUAL "dll")
    set(MV_RC_FILETYPE VFT_DLL)
    set(MV_RC_FILESUBTYPE VFT2_UNKNOWN)
  elseif(MV_RC_TYPE STREQUAL "driver")
    set(MV_RC_FILETYPE VFT_DRV)
    set(MV_RC_FILESUBTYPE VFT2_DRV_SYSTEM)
  else()
    message(FATAL_ERROR "memvault_add_version_resource: TYPE app, dll or driver")
  endif()
  set(MV_RC_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  get_filename_component(MV_RC_INTERNAL ${MV_RC_FILENAME} NAME_WE)
  set(MV_RC_EXTRA "")
  set(depends ${MV_RC_DEPENDS})
  if(MV_RC_ADMIN_MANIFEST)
    set(MV_RC_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
    if(MEMVAULT_WIN32)
      set(MV_RC_ARCH x86)
    else()
      set(MV_RC_ARCH amd64)
    endif()
    set(MV_RC_COMCTL "")
    if(MV_RC_COMMON_CONTROLS)
      set(MV_RC_COMCTL [=[  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
]=])
    endif()
    set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${MV_RC_FILENAME}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/app.manifest.in ${manifest} @ONLY)
    # RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID
    string(APPEND MV_RC_EXTRA "1 24 \"${manifest}\"\n")
    list(APPEND depends ${manifest})
  endif()
  if(MV_RC_ICON)
    string(APPEND MV_RC_EXTRA "1 ICON \"${MV_RC_ICON}\"\n")
    list(APPEND depends ${MV_RC_ICON})
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.res.o)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${object}
    DEPENDS ${rc} ${depends}
    COMMENT "Version resource of ${MV_RC_FILENAME}"
    VERBATIM)
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE ${object})
endfunction()
