# Fails when an object file carries constructor sections (.ctors or .init_array).
execute_process(COMMAND ${OBJDUMP} -h ${FILE} OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${FILE}")
endif()
if(sections MATCHES "\\.ctors|\\.init_array")
  message(FATAL_ERROR "${FILE} has global constructors; kernel code must not")
endif()
